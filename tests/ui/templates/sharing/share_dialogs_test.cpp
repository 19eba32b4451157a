// The share dialog and the owner-assignment picker; sharing runs against qdxwebserver
// on the sample database.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "host/crmdb/crm_database.h"
#include "platform/ado/recordset.h"
#include "shared/wide_string_util.h"
#include "tests/common/pg_cluster.h"
#include "tests/common/raw_http_server.h"
#include "tests/common/script_names.h"
#include "tests/common/test_support.h"
#include "tests/ui/form_script.h"
#include "tests/ui/templates/templates_fixture.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/templates/sharing/web_release_plugin.h"
#include "ui/templates/sharing/web_team_assign.h"

namespace qdx::test {
namespace {

class ShareDialogs : public TemplatesData {
 protected:
  static void SetUpTestSuite() {
    TemplatesData::SetUpTestSuite();
    s_admin = new WebServerProcess;
    s_admin->start(crmdb::connectionStringFor(*s_file), "none", {"--session-user", "ADMIN"});
  }
  static void TearDownTestSuite() {
    delete s_admin;
    s_admin = nullptr;
    TemplatesData::TearDownTestSuite();
  }

  static std::string templateId(const char* name) {
    return utf16ToUtf8(scalar(u"SELECT PLUGINID FROM PLUGIN WHERE TYPE = 25 AND NAME = '" +
                              utf8ToUtf16(name) + u"'"));
  }
  static int count(const std::u16string& sql) { return std::stoi(utf16ToUtf8(scalar(sql))); }
  static int copiesOf(const std::string& id) {
    return count(u"SELECT COUNT(*) FROM QDX_RELEASEDPLUGINS WHERE BASEDON = '" + utf8ToUtf16(id) +
                 u"'");
  }

  // A share dialog on a server, not yet shown.
  static void prepare(TdlgWebReleasePlugin& dialog, const std::string& pluginId,
                      const std::u16string& url) {
    dialog.Binding().WaitSleep = test::quickWaitSleep();
    dialog.PluginId = pluginId;
    dialog.SetTemplateName(u"Contact E-mail");
    dialog.SetConnectionString(url);
    dialog.SetCookies(sessionCookies());
    dialog.UserID = u"ADMIN";
  }

  static inline WebServerProcess* s_admin = nullptr;
};

// ---- sharing

TEST(FormEncode, KeepsTheSafeCharactersAndEscapesTheRest) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"AZaz09", "AZaz09"},
      {"@!$'()*-._", "@!$'()*-._"},
      {"a b", "a+b"},
      {"x,y&z=1", "x%2cy%26z%3d1"},
      {"+%/\n", "%2b%25%2f%0a"},
      {"\xe9\xff", "%e9%ff"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FormEncode(c.in), c.out) << c.in;
  EXPECT_EQ(ReleaseRequestBody("PQDX1", "SYST00000001,FQDX 2"),
            "PluginId=PQDX1&SecCodeIds=SYST00000001%2cFQDX+2");
}

TEST_F(ShareDialogs, EveryoneAndRemoveFollowTheList) {
  TdlgWebReleasePlugin dialog;
  auto* everyone = dialog.findChild<QPushButton*>("btnEveryone");
  auto* remove = dialog.findChild<QPushButton*>("btnRemove");
  auto* list = dialog.findChild<QListWidget*>("lbReleases");
  EXPECT_TRUE(everyone->isEnabled());
  EXPECT_FALSE(remove->isEnabled());
  dialog.btnEveryoneClick();
  EXPECT_FALSE(everyone->isEnabled());
  EXPECT_TRUE(remove->isEnabled());
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("Everyone"));
  dialog.btnRemoveClick();
  EXPECT_TRUE(everyone->isEnabled());
  EXPECT_FALSE(remove->isEnabled());
  EXPECT_EQ(dialog.Releases().Count(), 0);
}

TEST_F(ShareDialogs, ServerFailuresAreShownAndTheDialogStillCloses) {
  struct Case {
    std::string statusLine;
    std::u16string shown;
    std::string folder;  // of the server's page
    std::string sent;    // as the request line names it
  };
  const Case cases[] = {
      {"500 Boom", u"There was an error attempting to modify the template releases. Boom", "/crm",
       "/crm"},
      {"500 ", u"There was an unknown error attempting to modify the template releases.", "/crm",
       "/crm"},
      // Outside the system's code page, kept whole.
      {"500 Boom", u"There was an error attempting to modify the template releases. Boom", "/Żółw",
       "/%c5%bb%c3%b3%c5%82w"},
  };
  for (const Case& c : cases) {
    prompt_script::clear();
    RawHttpServer server({RawHttpServer::answer(c.statusLine, "", "")});
    TdlgWebReleasePlugin dialog;
    prepare(dialog, "PQDX10000001",
            utf8ToUtf16(server.url(c.folder + "/QDXMailMergeServer.ashx?method=GetRecords")));
    dialog.btnOKClick();  // an empty release list
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(boxes(), std::vector<std::u16string>{c.shown});
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(
        seen[0].rfind("POST " + c.sent + "/QDXMailMergeServer.ashx?method=ReleaseTemplate ", 0), 0u)
        << seen[0].substr(0, seen[0].find('\r'));
    EXPECT_NE(seen[0].find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);
    EXPECT_EQ(RawHttpServer::bodyOf(seen[0]), "PluginId=PQDX10000001&SecCodeIds=");
  }
}

TEST_F(ShareDialogs, CancelAbortsTheSharingRequest) {
  WebServerProcess slow;
  slow.start(crmdb::connectionStringFor(*s_file), "none",
             {"--session-user", "ADMIN", "--test-delay-first", "3000"});
  const std::size_t idle = slow.openSockets();
  const std::string id = templateId("Contact Letter");
  TdlgWebReleasePlugin dialog;
  prepare(dialog, id, slow.url());
  TSecCode& team = dialog.Releases().Add();
  team.Value = "SYST00000003";
  // Cancelled while the server holds the request unanswered.
  QTimer arrived;
  QObject::connect(&arrived, &QTimer::timeout, &dialog, [&] {
    if (slow.openSockets() == idle) return;
    arrived.stop();
    click(dialog, "btnCancel");
  });
  arrived.start(5);
  dialog.btnOKClick();
  arrived.stop();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(boxes().empty());
  // Past its delay the server reads a request whose client has gone, and lets it go.
  EXPECT_TRUE(waitUntil([&] { return slow.openSockets() == idle; }))
      << "the server to let the cancelled request go";
  EXPECT_EQ(copiesOf(id), 0);
}

TEST_F(ShareDialogs, OnlyTheOwnerMayRelease) {
  WebServerProcess other;
  other.start(crmdb::connectionStringFor(*s_file), "none", {"--session-user", "UQDX10000001"});
  const std::string id = templateId("Contact Fax");
  TdlgWebReleasePlugin dialog;
  prepare(dialog, id, other.url());
  dialog.btnEveryoneClick();
  dialog.btnOKClick();
  EXPECT_EQ(boxes(),
            std::vector<std::u16string>{
                u"There was an error attempting to modify the template releases. Forbidden"});
  EXPECT_EQ(copiesOf(id), 0);
}

// A template and the teams it went to, named in any script: the window shows them whole.
TEST_F(ShareDialogs, NamesInAnyScriptAreShownWhole) {
  const std::u16string id = utf8ToUtf16(templateId("Contact E-mail"));
  const test::RestoreOnExit cleanup([] {
    execute(u"DELETE FROM PLUGIN WHERE PLUGINID LIKE 'RSCRIPT%'");
    execute(u"DELETE FROM SECCODE WHERE SECCODEID LIKE 'GSCRIPT%'");
  });
  int n = 0;
  for (const auto& c : kScriptNames) {
    const std::u16string key = utf8ToUtf16("SCRIPT00000" + std::to_string(++n));
    execute(u"INSERT INTO SECCODE VALUES ('G" + key + u"', '" + std::u16string(c.name) +
            u"', 'G')");
    execute(u"INSERT INTO PLUGIN (PLUGINID, NAME, TYPE, USERID, BASEDON, RELEASED) VALUES ('R" +
            key + u"', 'Released copy', 25, 'G" + key + u"', '" + id + u"', 'T')");
  }
  const std::u16string templateName(kScriptNames[3].name);
  TdlgWebReleasePlugin dialog;
  prepare(dialog, utf16ToUtf8(id), s_admin->url());
  dialog.SetTemplateName(templateName);
  dialog.LoadReleases();
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(dialog.windowTitle().contains(qs(templateName)));
  EXPECT_TRUE(child<QLabel>(dialog, "lblShare")->text().contains(qs(templateName)));
  std::vector<std::u16string> shown;
  auto* list = child<QListWidget>(dialog, "lbReleases");
  for (int i = 0; i < list->count(); ++i) shown.push_back(ws(list->item(i)->text()));
  for (const auto& c : kScriptNames)
    EXPECT_NE(std::find(shown.begin(), shown.end(), c.name), shown.end()) << c.script;
}

// A template whose name a statement or a format could take for its own (quotes and
// SQL, format directives, the widest PLUGIN.NAME holds, characters outside the basic
// plane) is shown whole and shared to everyone, on SQLite and on PostgreSQL behind the
// server: its released copy carries the name as stored.
TEST_F(ShareDialogs, HostileNamesAreShownWholeAndTheirCopiesKeepThem) {
  const std::u16string names[] = {
      u"O'Brien's \"offer\"; DROP TABLE PLUGIN; --",
      u"100% %s %d %n {0} %1",
      std::u16string(63, u'\u0416') + u"'",
      u"\U0001F600 \u4E2D' OR '1' = '1",
  };
  struct Backend {
    const char* label;
    bool postgres;
  };
  for (const Backend backend : {Backend{"SQLite", false}, Backend{"PostgreSQL", true}}) {
    SCOPED_TRACE(backend.label);
    std::u16string database = crmdb::connectionStringFor(*s_file);
    if (backend.postgres) {
      database = createPostgresDatabase();
      crmdb::loadSampleDatabase(database);
    }
    const auto query = [&database](const std::u16string& sql) {
      auto connection = ado::Connection::create();
      connection->Open(database);
      const auto rs = connection->Execute(sql);
      return rs && rs->State() == ado::adStateOpen && !rs->atEOF() ? GetFieldAsWide(rs->field(0L))
                                                                   : std::u16string();
    };
    struct Cleanup {
      std::function<std::u16string(const std::u16string&)> run;
      ~Cleanup() {
        run(u"DELETE FROM PLUGINATTACHMENT WHERE PLUGINID IN (SELECT PLUGINID FROM PLUGIN "
            u"WHERE BASEDON LIKE 'HOSTILE%')");
        run(u"DELETE FROM PLUGIN WHERE BASEDON LIKE 'HOSTILE%' OR PLUGINID LIKE 'HOSTILE%'");
      }
    } cleanup{query};
    WebServerProcess server;
    server.start(database, "none", {"--session-user", "ADMIN"});
    const std::u16string base =
        query(u"SELECT PLUGINID FROM PLUGIN WHERE TYPE = 25 AND NAME = 'Contact E-mail'");
    int n = 0;
    for (const std::u16string& name : names) {
      SCOPED_TRACE(utf16ToUtf8(name));
      prompt_script::clear();
      const std::u16string id = utf8ToUtf16("HOSTILE0000" + std::to_string(++n));
      query(
          u"INSERT INTO PLUGIN (PLUGINID, NAME, FAMILY, TYPE, USERID, VERSION, TEMPLATE, "
          u"DATACODE, DATA, RELEASED) SELECT '" +
          id + u"', " + test::sqlText(name) +
          u", FAMILY, TYPE, USERID, VERSION, TEMPLATE, DATACODE, DATA, 'F' FROM PLUGIN WHERE "
          u"PLUGINID = '" +
          base + u"'");
      ASSERT_EQ(query(u"SELECT NAME FROM PLUGIN WHERE PLUGINID = '" + id + u"'"), name);
      TdlgWebReleasePlugin dialog;
      prepare(dialog, utf16ToUtf8(id), server.url());
      dialog.SetTemplateName(name);
      EXPECT_TRUE(dialog.windowTitle().contains(qs(name)));
      EXPECT_TRUE(child<QLabel>(dialog, "lblShare")->text().contains(qs(name)));
      dialog.btnEveryoneClick();
      dialog.btnOKClick();
      EXPECT_EQ(boxes(), std::vector<std::u16string>{});
      EXPECT_EQ(
          query(u"SELECT COUNT(*) FROM PLUGIN WHERE BASEDON = '" + id + u"' AND RELEASED = 'T'"),
          u"1");
      EXPECT_EQ(query(u"SELECT NAME FROM PLUGIN WHERE BASEDON = '" + id + u"'"), name);
    }
  }
}

TEST_F(ShareDialogs, SharingMakesAndRemovesReleasedCopies) {
  const std::string id = templateId("Contact E-mail");
  ASSERT_EQ(copiesOf(id), 0);
  {
    TdlgWebReleasePlugin dialog;
    prepare(dialog, id, s_admin->url());
    work([](QWidget& form) {
      EXPECT_EQ(child<QListWidget>(form, "lbReleases")->count(), 0);
      // The picker: the team and one user.
      work([](QWidget& picker) {
        auto* tabs = child<QTabWidget>(picker, "PageControl1");
        tabs->setCurrentIndex(2);
        auto* teams = child<QListWidget>(picker, "lbTeams");
        EXPECT_EQ(teams->count(), 1);
        teams->item(0)->setSelected(true);
        tabs->setCurrentIndex(0);
        auto* users = child<QTreeWidget>(picker, "grdUsers");
        for (int i = 0; i < users->topLevelItemCount(); ++i)
          users->topLevelItem(i)->setSelected(users->topLevelItem(i)->text(0) ==
                                              QStringLiteral("Moreno, Pat"));
        click(picker, "btnOK");
        return static_cast<QDialog&>(picker).result();
      });
      click(form, "btnAdd");
      EXPECT_EQ(child<QListWidget>(form, "lbReleases")->count(), 2);
      click(form, "btnOK");
      return static_cast<QDialog&>(form).result();
    });
    EXPECT_EQ(ShowModalFix(dialog), QDialog::Accepted);
  }
  EXPECT_TRUE(boxes().empty());
  ASSERT_EQ(copiesOf(id), 2);
  const std::u16string wid = utf8ToUtf16(id);
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM QDX_RELEASEDPLUGINS WHERE BASEDON = '" + wid +
                  u"' AND USERID IN ('SYST00000003', 'FQDX10000003')"),
            2);
  EXPECT_EQ(scalar(u"SELECT RELEASED FROM PLUGIN WHERE PLUGINID = '" + wid + u"'"), u"T");
  // Data and attachments travel with each copy.
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM PLUGIN C INNER JOIN PLUGIN T ON T.PLUGINID = C.BASEDON "
                  u"WHERE C.BASEDON = '" +
                  wid + u"' AND C.DATA = T.DATA AND C.NAME = T.NAME"),
            2);
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM PLUGINATTACHMENT A INNER JOIN PLUGIN C ON "
                  u"C.PLUGINID = A.PLUGINID WHERE C.BASEDON = '" +
                  wid + u"'"),
            2);

  // The id is a literal of the query, never a part of its text.
  {
    TdlgWebReleasePlugin dialog;
    prepare(dialog, "X' OR '1'='1", s_admin->url());
    dialog.LoadReleases();
    EXPECT_EQ(dialog.Releases().Count(), 0);
    EXPECT_TRUE(boxes().empty());
  }

  // Shown again, the list comes from the server; removing the team leaves the user.
  {
    TdlgWebReleasePlugin dialog;
    prepare(dialog, id, s_admin->url());
    work([](QWidget& form) {
      auto* list = child<QListWidget>(form, "lbReleases");
      EXPECT_EQ(list->count(), 2);
      for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == QStringLiteral("Midwest")) list->setCurrentRow(i);
      click(form, "btnRemove");
      click(form, "btnOK");
      return static_cast<QDialog&>(form).result();
    });
    ShowModalFix(dialog);
  }
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM QDX_RELEASEDPLUGINS WHERE BASEDON = '" + wid +
                  u"' AND USERID = 'FQDX10000003'"),
            1);
  EXPECT_EQ(copiesOf(id), 1);
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM PLUGINATTACHMENT A INNER JOIN PLUGIN C ON "
                  u"C.PLUGINID = A.PLUGINID WHERE C.BASEDON = '" +
                  wid + u"'"),
            1);

  // An empty list removes the last copy and the template is no longer released.
  {
    TdlgWebReleasePlugin dialog;
    prepare(dialog, id, s_admin->url());
    work([](QWidget& form) {
      click(form, "btnRemove");
      click(form, "btnOK");
      return static_cast<QDialog&>(form).result();
    });
    ShowModalFix(dialog);
  }
  EXPECT_EQ(copiesOf(id), 0);
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM PLUGINATTACHMENT A INNER JOIN PLUGIN C ON "
                  u"C.PLUGINID = A.PLUGINID WHERE C.BASEDON = '" +
                  wid + u"'"),
            0);
  EXPECT_EQ(scalar(u"SELECT RELEASED FROM PLUGIN WHERE PLUGINID = '" + wid + u"'"), u"F");
}

// ---- the picker

TEST(UserType, ComesFromTheFirstLetter) {
  const std::pair<std::u16string, TUserType> cases[] = {
      {u"W", utAdmin},     {u"n", utWorkgroup},  {u"Mx", utRemote}, {u"T", utWebOnly},
      {u"v", utWebViewer}, {u"C", utConcurrent}, {u"R", utRetired}, {u"p", utTemplate},
      {u"A", utAddOn},     {u"Z", utUnknown},    {u"", utUnknown}};
  for (const auto& [text, type] : cases)
    EXPECT_EQ(UserTypeFromText(text), type) << utf16ToUtf8(text);
}

TEST_F(ShareDialogs, PickerListsFollowTheUserAndTheFilters) {
  struct Case {
    const char* user;
    bool myTeams;  // "My Teams" checked
    int teams;     // teams listed
    bool filterEnabled;
  };
  // The sample team "Midwest" holds UQDX10000001 and UQDX10000003.
  const Case cases[] = {{"ADMIN", true, 1, false},
                        {"UQDX10000001", true, 1, true},
                        {"UQDX10000002", true, 0, true},
                        {"UQDX10000002", false, 1, true},
                        {"UQDX10000002' OR 'a'='a", true, 0, true}};
  for (const Case& c : cases) {
    TdlgWebTeamAssign picker;
    picker.Binding().WaitSleep = test::quickWaitSleep();
    picker.SetConnectionString(s_admin->url());
    picker.SetCookies(sessionCookies());
    picker.UserID = utf8ToUtf16(c.user);
    auto* filter = picker.findChild<QCheckBox*>("chkFilter");
    filter->setChecked(c.myTeams);
    picker.LoadLists();
    EXPECT_EQ(filter->isEnabled(), c.filterEnabled) << c.user;
    picker.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(2);
    EXPECT_EQ(picker.findChild<QListWidget*>("lbTeams")->count(), c.teams) << c.user;
  }

  TdlgWebTeamAssign picker;
  picker.Binding().WaitSleep = test::quickWaitSleep();
  picker.SetConnectionString(s_admin->url());
  picker.SetCookies(sessionCookies());
  picker.UserID = u"UQDX10000001";
  picker.LoadLists();
  EXPECT_EQ(picker.Departments().Count(), 1);
  auto* users = picker.findChild<QTreeWidget*>("grdUsers");
  EXPECT_EQ(users->topLevelItemCount(), 3);  // the add-on administrator is not offered
  auto* types = picker.findChild<QComboBox*>("cmbUserTypes");
  types->setCurrentIndex(1);  // "Remote"
  picker.cmbUserTypesChange();
  ASSERT_EQ(users->topLevelItemCount(), 1);
  EXPECT_EQ(users->topLevelItem(0)->text(0), QStringLiteral("Okafor, Sam"));
  users->topLevelItem(0)->setSelected(true);
  const TSecCodes& codes = picker.GetSelectedCodes();
  ASSERT_EQ(codes.Count(), 1);
  EXPECT_EQ(const_cast<TSecCodes&>(codes).GetItem(0).Value, "FQDX10000004");
  EXPECT_EQ(const_cast<TSecCodes&>(codes).GetItem(0).Type_, stUser);
}

}  // namespace
}  // namespace qdx::test
