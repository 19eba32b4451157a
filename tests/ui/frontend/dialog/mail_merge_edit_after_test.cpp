// The main dialog with a host that answers as qdxhost does: the template picked in
// the template window is previewed for the contact through the engine's
// MergePreview, and a merge of the current group with "Edit individual files prior to
// saving" ticked shows the library's "Edit Merged Documents" over the engine's edit
// infos; a document changed in the template editor there is delivered with the change,
// the other recipients' documents without it.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "host/client/gui_merged_docs.h"
#include "host/client/sample_groups.h"
#include "host/crmdb/crm_database.h"
#include "platform/base/unicode.h"
#include "platform/com/event_sink.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "shared/params_util.h"
#include "shared/word_install.h"
#include "tests/engine/data_request_host.h"
#include "tests/ui/dialogs/dialogs_fixture.h"
#include "typelibs/qdxmmenginew.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/frontend/dialog/form_mail_merge.h"

namespace qdx {
namespace {

namespace fs = std::filesystem;

constexpr char kMarker[] = "Edited before delivery";

class MailMergeEditAfter : public test::DataDialogs {
 protected:
  void SetUp() override {
    DataDialogs::SetUp();
    for (const char* library :
         {"qdxword.so", "QDXDocW.so", "QDXMMEngineW.so", "QDXMMGUIW.so", "QDXFramer.so"}) {
      std::string out;
      ASSERT_EQ(test::registerServer(test::libDir() / library, &out), 0) << out;
    }
    m_db = ado::Connection::create();
    m_db->Open(crmdb::connectionStringFor(*s_file));
    m_contact = scalar(
        u"SELECT MIN(CONTACTID) FROM CONTACT WHERE COALESCE(DONOTMAIL, 'F') <> 'T' AND "
        u"COALESCE(DONOTSOLICIT, 'F') <> 'T'");
    m_login.connection = m_login.database = crmdb::connectionStringFor(*s_file);
    m_login.user = u"ADMIN";
    m_login.libraryPath = wideFromPath(test::makeTempDir("library"));
    m_login.attachmentPath = wideFromPath(test::makeTempDir("attachments"));
    m_sink = makeObject<EventSink>(guiw::DIID_IMailMergeEvents,
                                   [this](const DispatchEvent& e) { return dialogEvent(e); });
  }
  void TearDown() override {
    test::removeClassRegistrations();
    DataDialogs::TearDown();
  }

  // The dialog's requests, answered as qdxhost gui mailmerge answers them.
  HRESULT dialogEvent(const DispatchEvent& e) {
    try {
      if (e.id == guiw::kOnRequestGroupInfoEx) {
        host::answerGroupRequest(*m_db, e);
      } else if (e.id == guiw::kOnMergePreview) {
        host::AnswerMergePreview(m_login, e,
                                 [this](const DispatchEvent& q) { return engineEvent(q); });
        m_previewFile = uParamsUtil::GetParamValue(
                            uParamsUtil::ParamsFromVariant(e.args.back()).get(), u"MergedFileName")
                            .toString();
        // Read at once: the window keeps the file only while it shows it.
        m_previewText = docxText(pathFromWide(m_previewFile));
      } else if (e.id == guiw::kOnMerge) {
        Variant document = e.args.at(0);
        if (document.vt == (VT_BYREF | VT_VARIANT)) document = Variant(*document.pvarVal);
        const host::EngineOnLogin engine(m_login,
                                         [this](const DispatchEvent& q) { return engineEvent(q); });
        m_merged = engine.engine().call(u"Merge", {document}).toBool();
        const LateBound errors(engine.engine().get(u"Errors"));
        for (int i = 0; i < errors.get(u"Count").toInt32(); ++i)
          m_errors.push_back(
              LateBound(errors.call(u"GetItem", {Variant(i)})).get(u"Message").toString());
      }
      return S_OK;
    } catch (const std::exception& error) {
      ADD_FAILURE() << "event " << e.id << ": " << error.what();
      return E_FAIL;
    }
  }

  // The engine's questions: the data from the sample database, the edit requests
  // through the library's windows, the group's query from the sample groups, every
  // other one with success.
  HRESULT engineEvent(const DispatchEvent& e) {
    try {
      m_engineEvents.push_back(e.id);
      if (e.id == enginew::kOnRequestData)
        return engine::test::AnswerDataRequest(e.args,
                                               uParamsUtil::ParamsFromVariant(e.args.back()).get());
      std::optional<host::BagAnswers> answers = host::answerEditRequest(m_login, e);
      if (!answers && e.id == enginew::kOnRequestGroupInfoEx)
        answers = host::GroupInfoAnswers(*m_db, e.args[0].toString(),
                                         e.args.size() < 2 || e.args[1].toBool());
      if (e.args.empty() || e.args.back().vt != VT_DISPATCH) return S_OK;
      bool failed = false;
      if (answers)
        for (const auto& [name, value] : *answers) {
          uParamsUtil::SetParamValue(e.args.back(), name, value, true);
          failed = failed || std::u16string_view(name) == u"Error";
        }
      if (!failed) uParamsUtil::SetParamValue(e.args.back(), u"Success", Variant(true), true);
      return S_OK;
    } catch (const std::exception& error) {
      ADD_FAILURE() << "engine event " << e.id << ": " << error.what();
      return E_FAIL;
    }
  }

  std::u16string scalar(const std::u16string& sql) const {
    const auto rs = m_db->Execute(sql);
    return rs->atEOF() ? std::u16string() : rs->field(0L).Value().toString();
  }

  // The dialog for a contact with "Texas Contacts" as the host's current group.
  std::unique_ptr<TFormMailMerge> dialog() {
    auto form = std::make_unique<TFormMailMerge>();
    connect(*form, test::Transport::Native);
    form->UserID = u"ADMIN";
    form->UserName = u"Administrator";
    form->AttachmentPath = m_login.attachmentPath;
    form->LibraryPath = m_login.libraryPath;
    form->SiteCode = u"SAMPLE";
    form->SetCurrentEntityType(u"Contact");
    form->SetCurrentEntityID(m_contact);
    form->SetCurrentEntityName(u"Sample Contact");
    form->CurrentGroupID = scalar(
        u"SELECT MIN(P.PLUGINID) FROM PLUGIN P INNER JOIN QDX_GROUPDEF G ON G.PLUGINID = "
        u"P.PLUGINID WHERE P.NAME = 'Texas Contacts'");
    form->SetCurrentGroupType(u"Contact");
    form->SetCurrentGroupName(u"Texas Contacts");
    form->EventSinkProvider = [this](std::u16string_view) {
      return ComPtr<IDispatch>(static_cast<IDispatch*>(m_sink.get()));
    };
    form->InitializeWindow();
    form->show();
    return form;
  }

  template <class T>
  static T* child(const QObject& form, const char* name) {
    T* found = form.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  // The next window works the form it is shown with.
  static void onNextForm(std::function<int(QWidget&)> work) {
    PromptAnswer answer;
    answer.workForm = std::move(work);
    prompt_script::pushAnswer(answer);
  }

  std::vector<fs::path> outputFiles() const {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(m_out))
      if (e.is_regular_file()) files.push_back(e.path());
    return files;
  }
  static std::string docxText(const fs::path& file) {
    std::string text;
    EXPECT_EQ(test::runCommand("/usr/bin/python3 -c \"import docx,sys; print('\\n'.join(p.text "
                               "for p in docx.Document(sys.argv[1]).paragraphs))\" '" +
                                   file.string() + "'",
                               &text),
              0)
        << text;
    return text;
  }

  ComApartment m_sta;
  std::shared_ptr<ado::Connection> m_db;
  host::EngineLogin m_login;
  ComPtr<EventSink> m_sink;
  std::u16string m_contact;
  std::u16string m_previewFile;
  std::string m_previewText;
  bool m_merged = false;
  std::vector<std::u16string> m_errors;
  std::vector<DISPID> m_engineEvents;
  fs::path m_out = test::makeTempDir("merged");
};

TEST_F(MailMergeEditAfter, AMergedDocumentEditedBeforeDeliveryReachesOnlyItsRecipientsFile) {
  // Word's installation and version are read once a process: where an earlier case
  // read them missing or old, the preview is made in a process of its own.
  if ((GetWordMajorVersion() < 9 || !IsWordInstalled()) && test::ranInFreshProcess()) return;
  auto form = dialog();

  // The template window: "Contact Letter" picked, previewed with merged data, OK.
  onNextForm([](QWidget& shown) {
    auto* tree = shown.findChild<QTreeWidget*>(u"tvTemplates"_qs);
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
      if ((*it)->text(0).startsWith(u"Contact Letter"_qs) && (*it)->childCount() == 0)
        tree->setCurrentItem(*it);
    child<QCheckBox>(shown, "chkMergedData")->setChecked(true);
    auto* preview = child<QPushButton>(shown, "btnPreview");
    EXPECT_TRUE(preview->isEnabled() && tree->currentItem() && shown.isVisible());
    preview->click();
    return static_cast<int>(mrOk);
  });
  form->EditTemplateButtonClick();
  ASSERT_EQ(child<QLineEdit>(*form, "EditTemplate")->text(), u"Contact Letter"_qs);
  ASSERT_FALSE(m_previewFile.empty()) << "no preview asked";
  const std::u16string contactName =
      scalar(u"SELECT LASTNAME FROM CONTACT WHERE CONTACTID = '" + m_contact + u"'");
  EXPECT_NE(m_previewText.find(utf16ToUtf8(contactName)), std::string::npos) << m_previewText;

  // The current group, to files, each edited before it is saved.
  child<QRadioButton>(*form, "RadioButtonCurrentGroup")->click();
  auto* outputTo = child<QComboBox>(*form, "ComboBoxOutputTo");
  outputTo->setCurrentIndex(TFormMailMerge::outFile);
  emit outputTo->activated(TFormMailMerge::outFile);
  child<QLineEdit>(*form, "EditFileDirectory")->setText(QString::fromStdString(m_out.string()));
  auto* editAfter = child<QCheckBox>(*form, "CheckBoxEditAfter");
  EXPECT_EQ(editAfter->text(), u"Edit individual files prior to saving"_qs);
  editAfter->setChecked(true);

  onNextForm([](QWidget& shown) {
    shown.findChild<QPushButton*>(u"BTN_MERGE"_qs)->click();
    return static_cast<QDialog&>(shown).result();
  });
  // "Edit Merged Documents": every recipient listed; the first one opened, then Done.
  std::vector<std::u16string> listed;
  std::u16string editedID;
  onNextForm([&](QWidget& shown) {
    EXPECT_EQ(shown.windowTitle(), u"Edit Merged Documents"_qs);
    auto* docs = child<QTreeWidget>(shown, "lvDocs");
    for (int i = 0; i < docs->topLevelItemCount(); ++i)
      listed.push_back(
          docs->topLevelItem(i)->data(0, Qt::UserRole + 1).toString().toStdU16String());
    docs->setCurrentItem(docs->topLevelItem(0));
    editedID = listed.front();
    child<QPushButton>(shown, "cmdOpen")->click();
    child<QPushButton>(shown, "cmdDone")->click();
    return static_cast<QDialog&>(shown).result();
  });
  // The template editor: the change typed at the end of the document and saved.
  onNextForm([](QWidget& shown) {
    auto* view = child<QAbstractScrollArea>(shown, "WordDocumentView");
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(view, QString::fromLatin1(kMarker));
    child<QToolButton>(shown, "cmdSaveAndClose")->click();
    return static_cast<QDialog&>(shown).result();
  });
  EXPECT_EQ(ShowModalFix(*form), mrOk);
  for (const std::u16string& error : m_errors) ADD_FAILURE() << utf16ToUtf8(error);
  EXPECT_TRUE(m_merged);
  EXPECT_EQ(std::count(m_engineEvents.begin(), m_engineEvents.end(), enginew::kOnRequestEditAfter),
            1);

  const std::u16string members =
      host::groupContacts(*m_db, u"Texas Contacts", utf8ToUtf16(crmdb::kAdminUserId));
  ASSERT_GE(listed.size(), 2u);
  for (const std::u16string& id : listed)
    EXPECT_NE(members.find(id), std::u16string::npos) << utf16ToUtf8(id);

  // The change is in the edited recipient's file and in no other.
  const std::u16string editedName =
      scalar(u"SELECT LASTNAME FROM CONTACT WHERE CONTACTID = '" + editedID + u"'");
  const std::vector<fs::path> files = outputFiles();
  EXPECT_EQ(files.size(), listed.size());
  int withChange = 0;
  for (const fs::path& file : files) {
    const std::string text = docxText(file);
    if (text.find(kMarker) == std::string::npos) continue;
    ++withChange;
    EXPECT_NE(text.find(utf16ToUtf8(editedName)), std::string::npos) << text;
  }
  EXPECT_EQ(withChange, 1);
}

}  // namespace
}  // namespace qdx
