// The main mail-merge dialog's Merge button on the sample database: the checks that keep
// the dialog open, the schema brought up to date before the template is edited, and
// the hand-off of the job to a host, which runs the registered engine on it. Opened
// for one contact as a CRM client opens it, the dialog gets the contact's letter into
// a Word document that python3-docx reads, and its history record and follow-up call
// into the database that python3's sqlite3 reads.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <array>
#include <functional>
#include <set>
#include <sstream>

#include "host/crmdb/sample_groups.h"
#include "platform/base/unicode.h"
#include "platform/com/connection.h"
#include "platform/com/event_connection.h"
#include "platform/com/event_sink.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/win/window.h"
#include "shared/params_util.h"
#include "shared/path_mgr.h"
#include "tests/engine/data_request_host.h"
#include "tests/ui/dialogs/dialogs_fixture.h"
#include "tests/ui/frontend/in_process_object.h"
#include "typelibs/qdxmmenginew.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/button_edit.h"
#include "ui/framework/com_serv_ex.h"
#include "ui/framework/mail_merge_ui_options.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/frontend/dialog/form_mail_merge.h"
#include "ui/frontend/doors/mail_merge.h"
#include "ui/templates/fields/schema_cache.h"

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
    for (const char* library : {"qdxword.so", "QDXDocW.so", "QDXMMEngineW.so", "QDXMMGUIW.so",
                                "qdxfax.so", "QDXFaxW.so"}) {
      std::string out;
      ASSERT_EQ(test::registerServer(test::libDir() / library, &out), 0) << out;
    }
    // The MailMerge object of this process, so that its dialog answers the prompts here.
    declareModuleTypeLib(guiw::typeLibrary(), utf16ToUtf8(QuendrelComServer().GetServerFileName()));
    RegisterMailMergeFactory();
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
      const Variant& bag = e.args.back();
      const auto set = [&bag](const char16_t* name, const Variant& value) {
        uParamsUtil::SetParamValue(bag, name, value, true);
      };
      if (e.id == guiw::kOnRequestLeaders) {
        // The CRM's users, as its client lists them.
        const auto rs = query(u"SELECT UNAMELF, TITLE, USERID FROM USERINFO ORDER BY UNAMELF");
        std::vector<std::array<std::u16string, 3>> rows;
        for (; !rs->atEOF(); rs->MoveNext())
          rows.push_back({rs->field(0L).Value().toString(), rs->field(1L).Value().toString(),
                          rs->field(2L).Value().toString()});
        const LateBound table(e.args[1]);
        table.call(u"Resize", {Variant(static_cast<int>(rows.size())), Variant(3)});
        for (std::size_t r = 0; r < rows.size(); ++r)
          for (int c = 0; c < 3; ++c)
            table.call(u"SetValue", {Variant(static_cast<int>(r)), Variant(c),
                                     Variant(rows[r][static_cast<std::size_t>(c)])});
        set(u"Success", Variant(true));
      } else if (e.id == guiw::kOnRequestAlarmLeadInfo) {
        set(u"Alarm", Variant(true));
        set(u"Lead", Variant(1));
        set(u"Duration", Variant(2));
        set(u"Success", Variant(true));
      } else if (e.id == guiw::kOnRequestGroupInfoEx) {
        if (m_groupRequestFails) return E_FAIL;
        auto db = ado::Connection::create();
        db->Open(crmdb::connectionStringFor(*s_file));
        if (const auto parts = crmdb::readGroupQueryParts(*db, e.args[0].toString())) {
          set(u"FromSQL", Variant(parts->FromSQL));
          set(u"SelectSQL", Variant(parts->SelectSQL));
          set(u"WhereSQL", Variant(parts->WhereSQL));
          set(u"Success", Variant(true));
        }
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
  // The host's answer to OnMerge: the engine runs on the document with the connection
  // and user the host gave the dialog, as a CRM client does; its errors fail the test.
  HRESULT runEngine(const DispatchEvent& e) {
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
    EventConnection events;
    throwIfFailed(events.advise(engine.dispatch(), enginew::DIID_IMailMergeEngineEvents,
                                static_cast<IDispatch*>(sink.get())));
    const bool ok = engine.call(u"Merge", {document}).toBool();
    events.disconnect();
    const LateBound errors(engine.get(u"Errors"));
    for (LONG i = 0; i < errors.get(u"Count").toInt32(); ++i)
      ADD_FAILURE() << utf16ToUtf8(
          LateBound(errors.call(u"GetItem", {Variant(static_cast<int>(i))}))
              .get(u"Message")
              .toString());
    return ok ? S_OK : E_FAIL;
  }

  // CreateDocument for one contact's letter on a MailMerge object set up as the CRM
  // client sets it up; while the dialog runs, `user` does what the user does and the
  // dialog's result is the one `user` returns. CreateDocument's answer.
  bool createDocument(const std::u16string& contact, bool recordHistory,
                      const std::function<int(QWidget&)>& user) {
    const LateBound mm = test::createInProcess(guiw::CLSID_MailMerge);
    mm.call(u"CreateWindow");
    mm.put(u"TransportType", Variant(1));
    mm.put(u"ConnectionString", Variant(crmdb::connectionStringFor(*s_file)));
    mm.put(u"UserID", Variant(u"ADMIN"));
    mm.put(u"UserName", Variant(u"Administrator"));
    mm.put(u"UserNameLF", Variant(firstID(u"SELECT UNAMELF FROM USERINFO WHERE USERID = 'ADMIN'")));
    mm.put(u"SiteCode", Variant(u"SAMPLE"));
    mm.put(u"AttachmentPath", Variant(wideFromPath(test::makeTempDir("attachments"))));
    mm.put(u"LibraryPath", Variant(wideFromPath(test::makeTempDir("library"))));
    EventConnection events;
    EXPECT_EQ(events.advise(mm.dispatch(), guiw::DIID_IMailMergeEvents,
                            static_cast<IDispatch*>(m_sink.get())),
              S_OK);
    PromptAnswer answer;
    answer.workForm = user;
    prompt_script::clear();
    prompt_script::pushAnswer(answer);
    const bool created =
        mm.call(u"CreateDocument", {Variant(u"PRINTER"), Variant(contact), Variant(u"CONTACT"),
                                    Variant(u"Contact:Contact Letter"), Variant(u"Letter sent"),
                                    Variant(recordHistory)})
            .toBool();
    events.disconnect();
    mm.call(u"DestroyWindow");
    return created;
  }
  // The user's part of a letter to a folder: File, the folder, Merge.
  int mergeToFolder(QWidget& form) {
    output(static_cast<TFormMailMerge&>(form), TFormMailMerge::outFile);
    child<QLineEdit>(form, "EditFileDirectory")->setText(QString::fromStdString(m_out.string()));
    child<QPushButton>(form, "BTN_MERGE")->click();
    return static_cast<QDialog&>(form).result();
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
  bool m_groupRequestFails = false;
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

  // The host's group request raising: one error box, and Merge is there to try again.
  {
    auto grouped = dialog();
    child<QRadioButton>(*grouped, "RadioButtonSpecificGroup")->click();
    ASSERT_EQ(grouped->MergeWith(), 2);
    m_groupRequestFails = true;
    prompt_script::clear();
    child<QPushButton>(*grouped, "BTN_MERGE")->click();
    m_groupRequestFails = false;
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_TRUE(grouped->isVisible());
    EXPECT_TRUE(child<QPushButton>(*grouped, "BTN_MERGE")->isEnabled());
  }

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

// One contact's HISTORY rows ("history" and the regarding) and ACTIVITY rows
// ("activity", type, duration and user) as python3's sqlite3 reads them, sorted.
std::multiset<std::string> crmRowsOf(const fs::path& db, const std::u16string& contact) {
  const auto script = test::makeTempDir("py") / "rows.py";
  test::writeFile(script,
                  "import sqlite3, sys\n"
                  "db = sqlite3.connect(sys.argv[1])\n"
                  "c = (sys.argv[2],)\n"
                  "for (d,) in db.execute('SELECT DESCRIPTION FROM HISTORY WHERE CONTACTID = ?', "
                  "c):\n"
                  "    print('history', d)\n"
                  "for t, d, u in db.execute('SELECT TYPE, DURATION, USERID FROM ACTIVITY "
                  "WHERE CONTACTID = ?', c):\n"
                  "    print('activity', t, d, u.strip())\n");
  std::string out;
  EXPECT_EQ(test::runCommand("/usr/bin/python3 '" + script.string() + "' '" + db.string() + "' '" +
                                 utf16ToUtf8(contact) + "'",
                             &out),
            0)
      << out;
  std::multiset<std::string> rows;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) rows.insert(line);
  return rows;
}

TEST_F(MailMergeMerge, OneContactsLetterCreatedByTheHostIsMergedIntoTheFolder) {
  const std::u16string contact = firstID(kMailableContact);
  const std::u16string lastName =
      firstID(u"SELECT LASTNAME FROM CONTACT WHERE CONTACTID = '" + contact + u"'");
  m_onMerge = [this](const DispatchEvent& e) { return runEngine(e); };
  EXPECT_TRUE(createDocument(contact, false, [this](QWidget& form) {
    EXPECT_TRUE(boxes().empty());
    const int result = mergeToFolder(form);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(child<QPushButton>(form, "BTN_MERGE")->isEnabled());
    return result;
  }));
  EXPECT_TRUE(boxes().empty()) << utf16ToUtf8(boxes().front());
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

  // Cancelled, or failed in the host: CreateDocument says no and no document is left.
  struct Case {
    const char* what;
    bool press;
    HRESULT host;
  };
  for (const Case& c : {Case{"cancelled", false, S_OK}, Case{"failed", true, E_FAIL}}) {
    SCOPED_TRACE(c.what);
    m_events.clear();
    m_onMerge = [&c](const DispatchEvent&) { return c.host; };
    EXPECT_FALSE(createDocument(contact, false, [&](QWidget& form) {
      return c.press ? mergeToFolder(form) : static_cast<int>(mrCancel);
    }));
    EXPECT_EQ(merged(), c.press);
    EXPECT_EQ(qmdFiles(), 0);
  }
}

TEST_F(MailMergeMerge, TheHistoryRowAndTheFollowUpCallReachTheDatabaseForTheChosenLeader) {
  // The last contact that takes letters: one no other case merges.
  const std::u16string contact = firstID(
      u"SELECT MAX(CONTACTID) FROM CONTACT WHERE COALESCE(DONOTMAIL, 'F') <> 'T' AND "
      u"COALESCE(DONOTSOLICIT, 'F') <> 'T'");
  const std::u16string leaderID =
      firstID(u"SELECT MIN(USERID) FROM USERINFO WHERE USERID <> 'ADMIN'");
  const QString leaderName = QString::fromStdU16String(
      firstID(u"SELECT UNAMELF FROM USERINFO WHERE USERID = '" + leaderID + u"'"));
  const std::multiset<std::string> before = crmRowsOf(*s_file, contact);

  m_onMerge = [this](const DispatchEvent& e) { return runEngine(e); };
  const bool created = createDocument(contact, false, [&](QWidget& form) {
    // The History tab: the record, and a follow-up call of two hours for another user.
    child<QTabWidget>(form, "PageControlMain")->setCurrentIndex(1);
    child<QCheckBox>(form, "CheckBoxHistoryRecord")->click();
    EXPECT_TRUE(child<QCheckBox>(form, "CheckBoxHistoryRecord")->isChecked());
    prompt_script::pushAnswer(IDOK);  // the confirmation's beep
    prompt_script::pushAnswer(IDOK);  // and the confirmation
    child<QCheckBox>(form, "CheckBoxFollowUp")->click();
    auto* types = child<QComboBox>(form, "ComboBoxFollowUpType");
    types->setCurrentIndex(1);
    emit types->activated(1);
    EXPECT_EQ(types->currentText(), QStringLiteral("Phone Call"));
    auto* timeless = child<QCheckBox>(form, "CheckBoxActivityTimeless");
    if (timeless->isChecked()) timeless->click();
    child<QSpinBox>(form, "EditDuration")->setValue(2);
    auto* units = child<QComboBox>(form, "ComboBoxDuration");
    units->setCurrentIndex(1);
    emit units->activated(1);
    EXPECT_EQ(units->currentText(), QStringLiteral("hour(s)"));
    PromptAnswer choose;
    choose.workForm = [&](QWidget& chooser) {
      auto* list = chooser.findChild<QTreeWidget*>("ListViewUsers");
      for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == leaderName)
          list->setCurrentItem(list->topLevelItem(i));
      chooser.findChild<QPushButton*>("BTN_OK")->click();
      return static_cast<int>(mrOk);
    };
    prompt_script::pushAnswer(choose);
    child<TButtonEdit>(form, "EditFollowUpLeader")->OnButtonClick(nullptr);
    EXPECT_EQ(child<QLineEdit>(form, "EditFollowUpLeader")->text(), leaderName);
    return mergeToFolder(form);
  });
  EXPECT_TRUE(created);
  EXPECT_EQ(boxes(), std::vector<std::u16string>{
                         u"This will create an activity for every contact included in the merge."});

  // One HISTORY row more, regarding the host's text, and one phone call of 120 minutes
  // for the leader.
  std::multiset<std::string> added = crmRowsOf(*s_file, contact);
  for (const std::string& row : before) {
    const auto kept = added.find(row);
    if (kept == added.end())
      ADD_FAILURE() << "gone: " << row;
    else
      added.erase(kept);
  }
  EXPECT_EQ(added, (std::multiset<std::string>{"activity 262146 120 " + utf16ToUtf8(leaderID),
                                               "history Letter sent"}));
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
