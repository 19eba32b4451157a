// The main mail-merge dialog's Merge button on the sample database: the checks that keep
// the dialog open, the schema brought up to date before the template is edited, and
// the hand-off of the job to a host, which runs the registered engine on it and gets
// the contact's letter in a Word document that python3-docx reads.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

#include "platform/base/unicode.h"
#include "platform/com/connection.h"
#include "platform/com/event_sink.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/win/window.h"
#include "shared/params_util.h"
#include "shared/path_mgr.h"
#include "tests/engine/data_request_host.h"
#include "tests/ui/dialogs/dialogs_fixture.h"
#include "typelibs/qdxmmenginew.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/mail_merge_ui_options.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/frontend/form_mail_merge.h"
#include "ui/templates/schema_cache.h"

namespace qdx {
namespace {

namespace fs = std::filesystem;
using test::Transport;

constexpr char16_t kNoContacts[] =
    u"Unable to run Mail Merge. No contacts exist in selected Group.";
constexpr char16_t kNoLeads[] = u"Unable to run Mail Merge. No leads exist in selected Group.";
constexpr char16_t kNoLabelType[] =
    u"You have chosen to print address labels but have not selected the label type to print. "
    u"Please select the label type you want to print.";

// A contact that takes letters.
constexpr char16_t kMailableContact[] =
    u"SELECT MIN(CONTACTID) FROM CONTACT WHERE COALESCE(DONOTMAIL, 'F') <> 'T' AND "
    u"COALESCE(DONOTSOLICIT, 'F') <> 'T'";

class MailMergeMerge : public test::DataDialogs {
 protected:
  void SetUp() override {
    DataDialogs::SetUp();
    for (const char* library :
         {"qdxword.so", "QDXDocW.so", "QDXMMEngineW.so", "QDXMMGUIW.so", "qdxfax.so"}) {
      std::string out;
      ASSERT_EQ(test::registerServer(test::libDir() / library, &out), 0) << out;
    }
    m_sink = makeObject<EventSink>(guiw::DIID_IMailMergeEvents, [this](const DispatchEvent& e) {
      m_events.push_back(e.id);
      if (e.id == guiw::kOnMerge) {
        m_qmdAtMerge = qmdFiles();
        return m_onMerge ? m_onMerge(e) : S_OK;
      }
      if (e.id == guiw::kOnRequestRebuildSchema) {
        uParamsUtil::SetParamValue(e.args[0], u"Error", Variant(u"the disk is full"), true);
        return S_OK;
      }
      return S_OK;
    });
  }
  void TearDown() override {
    test::removeClassRegistrations();
    DataDialogs::TearDown();
  }

  static std::u16string firstID(const std::u16string& sql) {
    return query(sql)->field(0L).Value().toString();
  }

  // The dialog shown for a sample record with the contact letter chosen, output to a
  // folder, and bound to this host's events.
  std::unique_ptr<TFormMailMerge> dialog(const char16_t* table = u"CONTACT") {
    auto form = std::make_unique<TFormMailMerge>();
    connect(*form, Transport::Native);
    form->UserID = u"ADMIN";
    form->UserName = u"Administrator";
    form->AttachmentPath = wideFromPath(test::makeTempDir("attachments"));
    form->LibraryPath = wideFromPath(test::makeTempDir("library"));
    form->SiteCode = u"SAMPLE";
    const bool lead = std::u16string_view(table) == u"LEAD";
    form->SetCurrentEntityType(lead ? u"Lead" : u"Contact");
    form->SetCurrentEntityID(firstID(lead ? u"SELECT MIN(LEADID) FROM LEAD" : kMailableContact));
    form->SetCurrentEntityName(u"Sample Record");
    form->EventSinkProvider = [this](std::u16string_view) {
      return ComPtr<IDispatch>(static_cast<IDispatch*>(m_sink.get()));
    };
    form->InitializeWindow();
    form->show();
    form->ApplyMainTable(table);
    form->EnableMergeControls();
    form->TemplatePluginID =
        firstID(u"SELECT PLUGINID FROM PLUGIN WHERE TYPE = 25 AND NAME = 'Contact Letter'");
    child<QLineEdit>(*form, "EditTemplate")->setText(u"Contact Letter"_qs);
    output(*form, TFormMailMerge::outFile);
    child<QLineEdit>(*form, "EditFileDirectory")->setText(QString::fromStdString(m_out.string()));
    prompt_script::clear();
    return form;
  }
  static void output(TFormMailMerge& form, int index) {
    auto* box = child<QComboBox>(form, "ComboBoxOutputTo");
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  template <class T>
  static T* child(const QWidget& form, const char* name) {
    T* found = form.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // Presses Merge in a modal run, as a user would; the run's result.
  static int mergeModally(TFormMailMerge& form) {
    PromptAnswer answer;
    answer.workForm = [](QWidget& shown) {
      shown.findChild<QPushButton*>(u"BTN_MERGE"_qs)->click();
      return static_cast<QDialog&>(shown).result();
    };
    prompt_script::pushAnswer(answer);
    return ShowModalFix(form);
  }
  static int qmdFiles() {
    int count = 0;
    std::error_code ignored;
    for (const auto& e :
         fs::directory_iterator(pathFromWide(GetMailMergeTempPath(u"ADMIN")), ignored))
      count += e.path().extension() == ".qmd";
    return count;
  }
  bool merged() const {
    return std::find(m_events.begin(), m_events.end(), guiw::kOnMerge) != m_events.end();
  }

  ComApartment m_sta;
  ComPtr<EventSink> m_sink;
  std::vector<DISPID> m_events;
  std::function<HRESULT(const DispatchEvent&)> m_onMerge;
  int m_qmdAtMerge = -1;
  fs::path m_out = test::makeTempDir("merged");
};

TEST_F(MailMergeMerge, FailedChecksKeepTheDialogOpenWithMergeEnabled) {
  // No record to merge: the main table's plural, whatever Merge With says.
  for (const auto& [table, text] :
       {std::pair{u"CONTACT", kNoContacts}, std::pair{u"LEAD", kNoLeads}}) {
    auto form = dialog(table);
    form->SetCurrentEntityID(u"");
    child<QPushButton>(*form, "BTN_MERGE")->click();
    EXPECT_EQ(boxes(), std::vector<std::u16string>{text});
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(child<QPushButton>(*form, "BTN_MERGE")->isEnabled());
  }

  // Labels without a layout: the error, then the label configuration.
  auto form = dialog();
  auto* printers = child<QComboBox>(*form, "ComboBoxOutputTo");
  printers->setCurrentIndex(TFormMailMerge::outPrinter);
  child<QCheckBox>(*form, "CheckBoxAddressLabels")->setChecked(true);
  prompt_script::clear();
  child<QPushButton>(*form, "BTN_MERGE")->click();
  std::vector<std::u16string> seen;  // the boxes and the forms' captions, in turn
  for (const Prompt& p : prompt_script::recorded())
    if (p.kind == PromptKind::MessageBox)
      seen.push_back(p.text);
    else if (p.kind == PromptKind::ModalForm)
      seen.push_back(p.caption);
  EXPECT_EQ(seen, (std::vector<std::u16string>{kNoLabelType, u"Address Labels"}));
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(child<QPushButton>(*form, "BTN_MERGE")->isEnabled());

  // A Word window: Retry asks again, Cancel gives up.
  output(*form, TFormMailMerge::outFile);
  MessageWindow word(u"OpusApp", u"Document1 - Word", {});
  ShowWindow(word.handle(), SW_SHOW);
  prompt_script::clear();
  prompt_script::pushAnswer(IDRETRY);
  prompt_script::pushAnswer(IDCANCEL);
  child<QPushButton>(*form, "BTN_MERGE")->click();
  EXPECT_EQ(boxes(), (std::vector<std::u16string>{u"You must quit Word before proceeding.",
                                                  u"You must quit Word before proceeding."}));
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(child<QPushButton>(*form, "BTN_MERGE")->isEnabled());
  EXPECT_FALSE(merged());
  EXPECT_EQ(qmdFiles(), 0);
}

TEST_F(MailMergeMerge, TheHostGetsTheDocumentAndItsEngineMergesTheContactsLetter) {
  const std::u16string contact = firstID(kMailableContact);
  const std::u16string lastName =
      firstID(u"SELECT LASTNAME FROM CONTACT WHERE CONTACTID = '" + contact + u"'");
  // The host runs the engine on the document with the connection and user it gave
  // the dialog, as a CRM client does.
  m_onMerge = [&](const DispatchEvent& e) -> HRESULT {
    Variant document = e.args.at(0);
    if (document.vt == (VT_BYREF | VT_VARIANT)) document = Variant(*document.pvarVal);
    const LateBound engine(
        createInstanceByName(u"QDXMMEngineW.MailMergeEngine").query<IDispatch>());
    engine.put(u"MergeSilently", Variant(true));
    engine.put(u"ConnectionString", Variant(crmdb::connectionStringFor(*s_file)));
    engine.put(u"TransportType", Variant(1));
    engine.put(u"UserID", Variant(u"ADMIN"));
    ComPtr<EventSink> sink = makeObject<EventSink>(
        enginew::DIID_IMailMergeEngineEvents, [](const DispatchEvent& event) -> HRESULT {
          if (event.args.empty() || event.args.back().vt != VT_DISPATCH) return S_OK;
          ComPtr<enginew::IParams> bag = uParamsUtil::ParamsFromVariant(event.args.back());
          if (event.id == enginew::kOnRequestData)
            return engine::test::AnswerDataRequest(event.args, bag.get());
          uParamsUtil::SetParamValue(event.args.back(), u"Success", Variant(true), false);
          return S_OK;
        });
    ComPtr<IConnectionPointContainer> container;
    throwIfFailed(
        engine.dispatch()->QueryInterface(IConnectionPointContainer::iid, container.putVoid()));
    ComPtr<IConnectionPoint> point;
    throwIfFailed(
        container->FindConnectionPoint(enginew::DIID_IMailMergeEngineEvents, point.put()));
    DWORD cookie = 0;
    throwIfFailed(point->Advise(static_cast<IDispatch*>(sink.get()), &cookie));
    const bool ok = engine.call(u"Merge", {document}).toBool();
    point->Unadvise(cookie);
    const LateBound errors(engine.get(u"Errors"));
    for (LONG i = 0; i < errors.get(u"Count").toInt32(); ++i)
      ADD_FAILURE() << utf16ToUtf8(
          LateBound(errors.call(u"GetItem", {Variant(static_cast<int>(i))}))
              .get(u"Message")
              .toString());
    return ok ? S_OK : E_FAIL;
  };
  auto form = dialog();
  ASSERT_EQ(form->MergeWith(), 0);
  EXPECT_EQ(mergeModally(*form), mrOk);
  EXPECT_TRUE(boxes().empty()) << utf16ToUtf8(boxes().front());
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(child<QPushButton>(*form, "BTN_MERGE")->isEnabled());
  EXPECT_EQ(m_qmdAtMerge, 1);
  EXPECT_EQ(qmdFiles(), 0) << "the engine cleans up the document it was handed";
  EXPECT_EQ(TMailMergeUIOptions(u"ADMIN").GetFileDirectory(), wideFromPath(m_out));

  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(m_out))
    if (e.is_regular_file()) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  std::string text;
  ASSERT_EQ(test::runCommand("/usr/bin/python3 -c \"import docx,sys; print('\\n'.join(p.text for "
                             "p in docx.Document(sys.argv[1]).paragraphs))\" '" +
                                 files[0].string() + "'",
                             &text),
            0)
      << text;
  EXPECT_NE(text.find(utf16ToUtf8(lastName)), std::string::npos) << text;
}

TEST_F(MailMergeMerge, AFailedHandOffEndsTheRunWithAbortAndLeavesNoDocument) {
  // The host's handler fails: the error is shown, the run does not read as done.
  m_onMerge = [](const DispatchEvent&) { return E_FAIL; };
  auto form = dialog();
  EXPECT_EQ(mergeModally(*form), mrAbort);
  EXPECT_EQ(boxes().size(), 1u);
  EXPECT_EQ(m_qmdAtMerge, 1);
  EXPECT_EQ(qmdFiles(), 0);
  EXPECT_FALSE(form->isVisible());

  // Without a host bound the options are saved and the run ends without a document.
  m_events.clear();
  auto unbound = dialog();
  unbound->EventSinkProvider = nullptr;
  EXPECT_EQ(mergeModally(*unbound), mrOk);
  EXPECT_FALSE(merged());
  EXPECT_EQ(qmdFiles(), 0);

  // Two merges in a row: two documents of their own (no engine takes them here).
  std::vector<int> present;
  m_onMerge = [&](const DispatchEvent&) {
    present.push_back(qmdFiles());
    return S_OK;
  };
  for (int i = 0; i < 2; ++i) {
    auto again = dialog();
    EXPECT_EQ(mergeModally(*again), mrOk);
  }
  EXPECT_EQ(present, (std::vector<int>{1, 2}));
  for (const auto& e : fs::directory_iterator(pathFromWide(GetMailMergeTempPath(u"ADMIN"))))
    fs::remove(e.path());
}

TEST_F(MailMergeMerge, TheSchemaIsBroughtUpToDateOnlyForEditing) {
  const fs::path file = pathFromWide(SchemaCacheFileName(u"ADMIN"));
  const auto rebuildAsked = [this] {
    return std::count(m_events.begin(), m_events.end(), guiw::kOnRequestRebuildSchema);
  };
  auto form = dialog();
  auto* editBefore = child<QCheckBox>(*form, "CheckBoxEditBefore");
  query(u"UPDATE PLUGIN SET DATACODE = 'REBUILD_SCHEMA' WHERE PLUGINID = 'XMLSCHEMA'");
  fs::remove(file);

  // Not ticked: nothing is asked or written.
  editBefore->setChecked(false);
  form->PrepareSchemaForEditBefore();
  EXPECT_EQ(rebuildAsked(), 0);
  EXPECT_FALSE(fs::exists(file));

  // A requested rebuild goes to the host; its failure is reported, nothing more.
  editBefore->setChecked(true);
  form->PrepareSchemaForEditBefore();
  EXPECT_EQ(rebuildAsked(), 1);
  EXPECT_EQ(boxes(), std::vector<std::u16string>{
                         u"There was an error rebuilding the XML schema. the disk is full."});

  // Without the row the host is asked too.
  query(u"UPDATE PLUGIN SET PLUGINID = 'XMLSCHEMA-AWAY' WHERE PLUGINID = 'XMLSCHEMA'");
  form->PrepareSchemaForEditBefore();
  EXPECT_EQ(rebuildAsked(), 2);
  query(
      u"UPDATE PLUGIN SET PLUGINID = 'XMLSCHEMA', DATACODE = NULL WHERE PLUGINID = "
      u"'XMLSCHEMA-AWAY'");

  // A stale copy is fetched anew; a fresh one is kept.
  test::writeFile(file, "<old/>");
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(24 * 3650));
  form->PrepareSchemaForEditBefore();
  std::string text;
  test::runCommand("head -c 200 '" + file.string() + "'", &text);
  EXPECT_NE(text.find("QDDBSchema"), std::string::npos) << text;
  test::writeFile(file, "<kept/>");
  fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::hours(24));
  form->PrepareSchemaForEditBefore();
  text.clear();
  test::runCommand("cat '" + file.string() + "'", &text);
  EXPECT_EQ(text, "<kept/>");
  EXPECT_EQ(rebuildAsked(), 2);
  fs::remove(file);
}

}  // namespace
}  // namespace qdx
