// The address-labels window and the loaders it shares with the main mail-merge dialog:
// the pure rules as tables, the lists read from the sample database over both
// transports, and the window driven offscreen through the prompt hook.
#include "ui/dialogs/address_labels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <map>
#include <sstream>

#include "host/crmdb/sample_groups.h"
#include "platform/ado/command.h"
#include "platform/base/unicode.h"
#include "platform/com/event_sink.h"
#include "platform/com/runtime.h"
#include "platform/com/safearray.h"
#include "shared/database_kind.h"
#include "shared/group_info.h"
#include "shared/params_util.h"
#include "shared/report_formula.h"
#include "shared/scrambler.h"
#include "shared/wide_string_util.h"
#include "tests/common/pg_cluster.h"
#include "tests/common/script_names.h"
#include "tests/ui/dialogs/dialogs_fixture.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/dialogs/count.h"
#include "ui/dialogs/lookup.h"
#include "ui/framework/show_modal_fix.h"

namespace qdx {
namespace {

using test::Transport;

// --- The rules ---------------------------------------------------------------------------

TEST(AddressLabelsRules, ARelatedTableGivesItsMergeWithValue) {
  const std::pair<std::u16string, int> cases[] = {
      {u"Account", 3}, {u"ACCOUNT", 3}, {u"opportunity", 4}, {u"Ticket", 6}, {u"", 6}};
  for (const auto& [table, mergeWith] : cases)
    EXPECT_EQ(MergeWithOfLookupTable(table), mergeWith) << utf16ToUtf8(table);
}

TEST(AddressLabelsRules, AChoiceNamesItsMainTable) {
  std::vector<TMainTableInfo> tables(2);
  tables[0].MainTableName = u"CONTACT";
  tables[1].MainTableName = u"LEAD";
  const TRelatedTableMap map = {{u"ACCOUNT", u"CONTACT"}, {u"OPPORTUNITY", u"CONTACT"}};
  // "Accounts": a display name that is not the related table's name.
  const std::pair<std::u16string, int> cases[] = {
      {u"CONTACT", 0},     {u"Contact", 0},   {u"lead", 1},   {u"Account", 0},
      {u"opportunity", 0}, {u"Accounts", -1}, {u"Ticket", -1}};
  for (const auto& [name, index] : cases)
    EXPECT_EQ(FindMainTable(tables, map, name), index) << utf16ToUtf8(name);
}

TEST(AddressLabelsRules, SelectionFormulas) {
  TMainTableInfo table;
  table.MainTableName = u"CONTACT";
  table.MainTableBindField = u"CONTACTID";
  table.DoNotSolicitField = u"DONOTSOLICIT";
  table.DoNotMailField = u"DONOTMAIL";
  const std::u16string current =
      u"({CONTACT.DONOTSOLICIT} = \"F\" or "
      u"IsNull({CONTACT.DONOTSOLICIT})) and ({CONTACT.DONOTMAIL} = "
      u"\"F\" or IsNull({CONTACT.DONOTMAIL}) or {CONTACT.DONOTMAIL} = \"\")";
  const std::u16string related =
      u"(({CONTACT.DONOTSOLICIT} = \"F\" or "
      u"IsNull({CONTACT.DONOTSOLICIT})) and ({CONTACT.DONOTMAIL} = "
      u"\"F\" or IsNull({CONTACT.DONOTMAIL}))) and ";
  struct Case {
    const char* what;
    std::u16string formula;
    std::u16string expected;
  };
  const std::vector<WideString> one = {u"C1"};
  const std::vector<WideString> several = {u"C1", u"C\"2", u"O'B"};
  const Case cases[] = {
      // The current record's comparison has no parentheses of its own.
      {"current", CurrentRecordFormula(table, u"C1", false), u"{CONTACT.CONTACTID} = \"C1\""},
      {"current, quote in id", CurrentRecordFormula(table, u"C\" or \"1\"=\"1", false),
       u"{CONTACT.CONTACTID} = \"C\"\" or \"\"1\"\"=\"\"1\""},
      {"current, do not solicit", CurrentRecordFormula(table, u"C1", true),
       u"({CONTACT.CONTACTID} = \"C1\") and (" + current + u")"},
      {"group, one id", RecordIdsFormula(u"CONTACT", u"CONTACTID", one),
       u"({CONTACT.CONTACTID} = \"C1\")"},
      {"group, several ids", RecordIdsFormula(u"CONTACT", u"CONTACTID", several),
       u"({CONTACT.CONTACTID} in [\"C1\",\"C\"\"2\",\"O'B\"])"},
      {"group, one id with a quote", RecordIdsFormula(u"CONTACT", u"CONTACTID", {u"a\"b"}),
       u"({CONTACT.CONTACTID} = \"a\"\"b\")"},
      {"group, no rows", RecordIdsFormula(u"CONTACT", u"CONTACTID", {}), u""},
      {"related, one id", RelatedRecordFormula(table, one, false),
       u"({CONTACT.CONTACTID} = \"C1\")"},
      {"related, several ids", RelatedRecordFormula(table, several, false),
       u"({CONTACT.CONTACTID} in [\"C1\",\"C\"\"2\",\"O'B\"])"},
      // No empty-text alternative for the do-not-mail field here.
      {"related, one id, do not solicit", RelatedRecordFormula(table, one, true),
       related + u"({CONTACT.CONTACTID} = \"C1\")"},
      {"related, several ids, do not solicit", RelatedRecordFormula(table, several, true),
       related + u"({CONTACT.CONTACTID} in [\"C1\",\"C\"\"2\",\"O'B\"])"},
      {"main-table group WHERE", DoNotSolicitGroupWhere(table, u"A1.STATE = 'TX'"),
       u"A1.STATE = 'TX' AND (((A1.DONOTSOLICIT = 'F') OR (A1.DONOTSOLICIT IS NULL)) AND "
       u"((A1.DONOTMAIL = 'F') OR (A1.DONOTMAIL IS NULL) OR (A1.DONOTMAIL = '')))"},
      {"main-table group without a WHERE", DoNotSolicitGroupWhere(table, u""),
       u"(((A1.DONOTSOLICIT = 'F') OR (A1.DONOTSOLICIT IS NULL)) AND "
       u"((A1.DONOTMAIL = 'F') OR (A1.DONOTMAIL IS NULL) OR (A1.DONOTMAIL = '')))"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.formula, c.expected) << c.what;
}

TEST(MergeWithLoaders, SecurityCodeNamesAndTheOwnerAnswers) {
  const std::pair<std::u16string, std::u16string> names[] = {{u",Sales,", u"Sales"},
                                                             {u"  Hughes, Lee ", u"Hughes, Lee"},
                                                             {u",,Odd,,", u",Odd,"},
                                                             {u",", u""},
                                                             {u"", u""}};
  for (const auto& [text, clean] : names) EXPECT_EQ(CleanSecCodeName(text), clean);

  TSecCodes codes;
  const std::tuple<const char*, const char16_t*, TSecCodeType, const char*> rows[] = {
      {"U1", u"Hughes, Lee", stUser, "F1"},
      {"D1", u"Sales", stDepartment, ""},
      {"G1", u"Midwest", stTeam, ""},
      {"S1", u"Everyone", stSystem, ""}};
  for (const auto& [id, name, type, defaultCode] : rows) {
    TSecCode& code = codes.Add();
    code.Value = id;
    code.Description = name;
    code.Type_ = type;
    code.DefaultSecCodeId = defaultCode;
  }
  TMailMergeKnownPluginHelper helper;
  const std::u16string user = u" U1 ";
  int kind = kDatabaseOther;
  AnswerPluginQuestions(helper, user, kind, codes);
  EXPECT_EQ(helper.GetCurrentUserId(), "U1");
  EXPECT_EQ(helper.GetCurrentUserDefaultSecCodeId(), "F1");
  EXPECT_FALSE(helper.GetIsOracle());
  kind = kDatabaseOracle;  // read when asked
  EXPECT_TRUE(helper.GetIsOracle());
  const std::tuple<const char*, char, const char16_t*> owners[] = {
      {"U1", 'U', u"Hughes, Lee"},
      {"d1", 'D', u"Sales"},
      {"G1", 'G', u"Midwest"},
      {"S1", 'S', u"Everyone"},
      {"NOBODY", 'X', u"Unknown Owner"}};
  for (const auto& [id, letter, name] : owners) {
    char type = 0;
    WideString owner;
    helper.GetOwnerName(id, type, owner);
    EXPECT_EQ(type, letter) << id;
    EXPECT_EQ(owner, name) << id;
  }
}

TEST(MergeWithLoaders, TheGroupsOfAMainTable) {
  const TGroupEntries groups = {{u"Contact: All Contacts", "P1"},
                                {u"Account: All Accounts", "P2"},
                                {u"Contact: Texas", "P3"},
                                {u"Opportunity: Open", "P4"}};
  struct Case {
    const char* name;
    std::vector<TGroupSource> sources;
    bool ignoringCase;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"the main table's own", {{u"Contact", true}}, false, {"P1", "P3"}},
      {"and a related table's",
       {{u"Contact", true}, {u"Account", false}},
       false,
       {"P1", "P3", "P2"}},
      {"a related table named like the entity adds nothing",
       {{u"Contact", true}, {u"Contact", false}},
       false,
       {"P1", "P3"}},
      {"named so but for the case: the labels window adds it again",
       {{u"Contact", true}, {u"CONTACT", false}},
       false,
       {"P1", "P3", "P1", "P3"}},
      {"the main dialog does not", {{u"Contact", true}, {u"CONTACT", false}}, true, {"P1", "P3"}},
      {"prefixes compare ignoring case", {{u"opportunity", true}}, false, {"P4"}},
      {"an empty name matches nothing", {{u"", true}}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMergeWithStyle style;
    style.SkipIgnoringCase = c.ignoringCase;
    std::vector<std::string> ids;
    for (const TGroupEntry& g : FilterSpecificGroups(c.sources, groups, u"Contact", style))
      ids.push_back(g.PluginID);
    EXPECT_EQ(ids, c.ids);
  }
}

TEST(MergeWithLoaders, TheMainDialogsStyleComparesUpperCaseAndReadsNames) {
  TMergeWithStyle labels;
  TMergeWithStyle dialog;
  dialog.UpperCaseNames = true;
  dialog.NameFields = true;
  const TLoaderQuery plain = ContactEquivalentsQuery(u"M'1", labels);
  const TLoaderQuery upper = ContactEquivalentsQuery(u"M'1", dialog);
  EXPECT_NE(plain.SQL.find(u"WHERE A3.MAINTABLE_NAME = 'CONTACT'"), std::u16string::npos);
  EXPECT_EQ(plain.SQL.find(u"FIRSTNAME"), std::u16string::npos);
  EXPECT_NE(upper.SQL.find(u"WHERE UPPER(A3.MAINTABLE_NAME) = 'CONTACT'"), std::u16string::npos);
  EXPECT_NE(upper.SQL.find(u"'FIRSTNAME', 'LASTNAME')"), std::u16string::npos);
  // The id is a bound value, never part of the text.
  for (const TLoaderQuery* q : {&plain, &upper}) {
    EXPECT_EQ(q->SQL.find(u"M'1"), std::u16string::npos);
    EXPECT_EQ(q->Values, std::vector<std::u16string>{u"M'1"});
  }
  EXPECT_NE(SpecificGroupsQuery(u"X", dialog).SQL.find(u"UPPER(MAINTABLE_NAME) = UPPER(?)"),
            std::u16string::npos);
  EXPECT_EQ(SpecificGroupsQuery(u"X", labels).Values.size(), 2u);

  TMainTableInfo table;
  EXPECT_EQ(ContactEquivalentField(table, u"FIRSTNAME", labels), nullptr);
  EXPECT_EQ(ContactEquivalentField(table, u"FIRSTNAME", dialog), &table.FirstNameField);
  EXPECT_EQ(ContactEquivalentField(table, u"DONOTMAIL", labels), &table.DoNotMailField);
  EXPECT_EQ(ContactEquivalentField(table, u"fax", labels), nullptr);  // exactly
}

// --- The sample database -------------------------------------------------------------------

class AddressLabelsData : public test::DataDialogs {
 protected:
  static void execute(const std::u16string& sql) { query(sql); }
  // A window that is never shown, whose query runner the loaders use.
  static std::unique_ptr<TFormAddressLabels> window(Transport transport,
                                                    const char* user = crmdb::kSampleUserId) {
    auto form = std::make_unique<TFormAddressLabels>();
    connect(*form, transport);
    form->UserID = utf8ToUtf16(user);
    return form;
  }
  static TLoaderRunner runner(TFormAddressLabels& form) {
    return [&form](const TLoaderQuery& q) { return form.RunQuery(q); };
  }
};

TEST_F(AddressLabelsData, MainTablesAndTheirContactFieldsOverBothTransports) {
  std::vector<std::vector<std::u16string>> seen;
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(transport == Transport::Native ? "native" : "HTTP");
    auto form = window(transport);
    const std::vector<TMainTableInfo> tables = LoadMainTables(runner(*form));
    ASSERT_EQ(tables.size(), 2u);
    const TMainTableInfo& contact = tables[0];
    EXPECT_EQ(contact.MainTableName, u"CONTACT");
    EXPECT_EQ(contact.EntityNamePlural, u"Contacts");
    EXPECT_EQ(contact.AddressTableName, u"ADDRESS");
    EXPECT_TRUE(contact.AddressTableSuppMultiAddr);
    EXPECT_EQ(contact.DoNotSolicitField, u"DONOTSOLICIT");
    EXPECT_EQ(contact.FirstNameField, u"");
    const TMainTableInfo& lead = tables[1];
    EXPECT_EQ(lead.MainTableName, u"LEAD");
    EXPECT_FALSE(lead.AddressTableSuppMultiAddr);
    std::vector<std::u16string> fields = {
        lead.FaxField,        lead.EmailField,        lead.DoNotFaxField,  lead.DoNotMailField,
        lead.DoNotEmailField, lead.DoNotSolicitField, lead.FirstNameField, lead.LastNameField};
    EXPECT_EQ(fields, (std::vector<std::u16string>{u"FAX", u"EMAIL", u"DONOTFAX", u"DONOTMAIL",
                                                   u"DONOTEMAIL", u"DONOTSOLICIT", u"", u""}));
    // The main dialog's style reads the name fields too.
    TMergeWithStyle dialog;
    dialog.UpperCaseNames = dialog.NameFields = true;
    TMainTableInfo named = lead;
    LoadContactEquivalents(runner(*form), named, dialog);
    EXPECT_EQ(named.FirstNameField, u"FIRSTNAME");
    EXPECT_EQ(named.LastNameField, u"LASTNAME");

    const TRelatedTableMap map = LoadRelatedTableMap(runner(*form));
    EXPECT_EQ(map, (TRelatedTableMap{{u"ACCOUNT", u"CONTACT"}, {u"OPPORTUNITY", u"CONTACT"}}));
    fields.push_back(lead.MainTableID);
    seen.push_back(fields);
  }
  EXPECT_EQ(seen[0], seen[1]);
}

// Groups named in any script are listed whole over both transports.
TEST_F(AddressLabelsData, GroupsNamedInAnyScriptAreListedWhole) {
  int id = 0;
  for (const auto& c : test::kScriptNames)
    execute(
        u"INSERT INTO PLUGIN (PLUGINID, NAME, FAMILY, TYPE, USERID, CREATEDATE, MODIFYDATE, "
        u"LOCKED, VERSION, SYSTEM, ISPUBLIC, DESCRIPTION, TEMPLATE, RELEASED, DEV, READONLY, "
        u"DATACODE) SELECT 'GSCRIPT0000" +
        utf8ToUtf16(std::to_string(++id)) + u"', '" + std::u16string(c.name) +
        u"', FAMILY, TYPE, USERID, CREATEDATE, MODIFYDATE, LOCKED, VERSION, SYSTEM, ISPUBLIC, "
        u"DESCRIPTION, TEMPLATE, RELEASED, DEV, READONLY, DATACODE FROM PLUGIN WHERE PLUGINID = "
        u"(SELECT MIN(PLUGINID) FROM PLUGIN WHERE TYPE = 8 AND NAME = 'Texas Contacts')");
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(transport == Transport::Native ? "native" : "HTTP");
    auto form = window(transport);
    TSecCodes codes;
    LoadSecurityCodes(runner(*form), codes);
    TMailMergeKnownPluginHelper helper;
    int kind = kDatabaseOther;
    const WideString user = utf8ToUtf16(crmdb::kSampleUserId);
    AnswerPluginQuestions(helper, user, kind, codes);
    std::vector<std::u16string> list;
    for (const TGroupEntry& g : LoadGroups(runner(*form), helper, u"Contact"))
      list.push_back(g.Text);
    for (const auto& c : test::kScriptNames)
      EXPECT_NE(std::find(list.begin(), list.end(), u"Contact: " + std::u16string(c.name)),
                list.end())
          << c.script;
  }
  execute(u"DELETE FROM PLUGIN WHERE PLUGINID LIKE 'GSCRIPT%'");
}

TEST_F(AddressLabelsData, KindCodesGroupsAndLayoutsAreTheSameOverBothTransports) {
  execute(u"INSERT INTO SECCODE VALUES ('GODD00000001', ',Odd Team,', 'g')");
  std::vector<std::vector<std::u16string>> lists;
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(transport == Transport::Native ? "native" : "HTTP");
    auto form = window(transport);
    EXPECT_EQ(DetectDatabaseKind(runner(*form), transport == Transport::Http, 0), kDatabaseOther);

    TSecCodes codes;
    LoadSecurityCodes(runner(*form), codes);
    const TSecCode* odd = codes.FindByValue("GODD00000001");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->Description, u"Odd Team");
    EXPECT_EQ(odd->Type_, stTeam);
    const TSecCode* user = codes.FindByValue(crmdb::kSampleUserId);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->Description, u"Hughes, Lee");
    EXPECT_FALSE(user->DefaultSecCodeId.empty());
    EXPECT_EQ(codes.GetItem(codes.Count() - 1).Value, "PROCESS");

    std::vector<std::u16string> list;
    const std::u16string userID = utf8ToUtf16(crmdb::kSampleUserId);
    for (const char16_t* type : {u"Contact", u"lead"}) {
      TMailMergeKnownPluginHelper helper;
      int kind = kDatabaseOther;
      AnswerPluginQuestions(helper, userID, kind, codes);
      for (const TGroupEntry& g : LoadGroups(runner(*form), helper, type)) list.push_back(g.Text);
      for (const TLabelLayout& l : LoadLabelLayouts(runner(*form), helper, type))
        list.push_back(l.Text);
    }
    EXPECT_EQ(
        list,
        (std::vector<std::u16string>{
            u"Account: All Accounts", u"Contact: All Contacts", u"Contact: Contacts Without E-mail",
            u"Contact: Do Not Solicit", u"Contact: My Accounts' Contacts",
            u"Contact: My Accounts' Contacts (Moreno, Pat)", u"Opportunity: Open Opportunities",
            u"Contact: Texas Contacts", u"Address Labels (3 x 10)", u"Large Address Labels (2 x 7)",
            u"Shipping Labels (2 x 5)", u"Lead: All Leads", u"Lead Address Labels (3 x 10)"}));
    lists.push_back(list);
  }
  EXPECT_EQ(lists[0], lists[1]);
  execute(u"DELETE FROM SECCODE WHERE SECCODEID = 'GODD00000001'");

  // An Oracle provider, natively from the connection information, over HTTP its name.
  const std::u16string before =
      query(u"SELECT VALUE FROM QDX_SETTINGS WHERE NAME = 'NativeConnInfo'")
          ->field(0L)
          .Value()
          .toString();
  const std::string oracle = "Provider=OraOLEDB.Oracle;User ID=crm;Password=s3cret";
  execute(u"UPDATE QDX_SETTINGS SET VALUE = '" +
          AnsiToWide(scrambleWithSeed(oracle, defaultScramblerKey(), 3)) +
          u"' WHERE NAME = 'NativeConnInfo'");
  for (Transport transport : test::kBothTransports) {
    auto form = window(transport);
    EXPECT_EQ(DetectDatabaseKind(runner(*form), transport == Transport::Http, 0), kDatabaseOracle);
  }
  // No provider leaves the kind as it was.
  execute(u"DELETE FROM QDX_SETTINGS WHERE NAME = 'NativeConnInfo'");
  for (Transport transport : test::kBothTransports) {
    auto form = window(transport);
    EXPECT_EQ(DetectDatabaseKind(runner(*form), transport == Transport::Http, kDatabaseOracle),
              kDatabaseOracle);
  }
  execute(u"INSERT INTO QDX_SETTINGS VALUES ('NativeConnInfo', '" + before + u"')");
  EXPECT_TRUE(boxes().empty());
}

// Label layouts named with a quote, format text, a NUL or at the column's full width are
// listed whole with their IDs, over both transports, on the embedded database and on
// PostgreSQL (whose text cannot hold a NUL, so that name is left out there).
TEST_F(AddressLabelsData, LayoutsWithHostileNamesAreListedWholeOnEveryDatabase) {
  const std::u16string nul(u"Nul\0Label", 9);
  const std::vector<std::u16string> names = {u"O'Brien's Labels", u"Labels %s %d %n", nul,
                                             std::u16string(64, u'W')};
  const std::u16string pg = test::createPostgresDatabase();
  crmdb::loadSampleDatabase(pg);
  test::WebServerProcess pgServer;
  pgServer.start(pg, "gzip");
  struct Backend {
    const char* label;
    bool postgres;
    Transport via;
  } backends[] = {{"embedded, native", false, Transport::Native},
                  {"embedded, HTTP", false, Transport::Http},
                  {"PostgreSQL, native", true, Transport::Native},
                  {"PostgreSQL, HTTP", true, Transport::Http}};
  for (const bool postgres : {false, true}) {
    auto connection = ado::Connection::create();
    connection->Open(postgres ? pg : crmdb::connectionStringFor(*s_file));
    ado::Command insert;
    insert.ActiveConnection = connection;
    insert.CommandText =
        u"INSERT INTO PLUGIN (PLUGINID, NAME, FAMILY, TYPE, USERID, CREATEDATE, MODIFYDATE, "
        u"LOCKED, VERSION, SYSTEM, ISPUBLIC, DESCRIPTION, TEMPLATE, RELEASED, DEV, READONLY, "
        u"DATACODE) SELECT ?, ?, FAMILY, TYPE, USERID, CREATEDATE, MODIFYDATE, LOCKED, VERSION, "
        u"SYSTEM, ISPUBLIC, DESCRIPTION, TEMPLATE, RELEASED, DEV, READONLY, DATACODE FROM PLUGIN "
        u"WHERE NAME = 'Address Labels (3 x 10)'";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (postgres && names[i] == nul) continue;
      std::vector<Variant> values{Variant(u"LHOSTILE000" + utf8ToUtf16(std::to_string(i))),
                                  Variant(names[i])};
      insert.Execute(nullptr, &values);
    }
  }
  for (const Backend& b : backends) {
    SCOPED_TRACE(b.label);
    TFormAddressLabels form;
    connect(form, b.via);
    if (b.postgres) form.SetConnectionString(b.via == Transport::Native ? pg : pgServer.url());
    form.UserID = utf8ToUtf16(crmdb::kSampleUserId);
    TSecCodes codes;
    LoadSecurityCodes(runner(form), codes);
    TMailMergeKnownPluginHelper helper;
    int kind = kDatabaseOther;
    AnswerPluginQuestions(helper, form.UserID, kind, codes);
    std::map<std::string, std::u16string> listed;
    for (const TLabelLayout& l : LoadLabelLayouts(runner(form), helper, u"Contact"))
      listed[l.PluginID] = l.Text;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (b.postgres && names[i] == nul) continue;
      EXPECT_EQ(listed["LHOSTILE000" + std::to_string(i)], names[i]) << i;
    }
  }
  execute(u"DELETE FROM PLUGIN WHERE PLUGINID LIKE 'LHOSTILE%'");
  EXPECT_TRUE(boxes().empty());
}

// --- The window ----------------------------------------------------------------------------

class AddressLabelsWindow : public AddressLabelsData {
 protected:
  // No printer scheduler answers unless a test starts its own.
  AddressLabelsWindow() : m_noScheduler("CUPS_SERVER", "127.0.0.1:1") {}

  // Shows the window as a modal form through the prompt hook; work acts as the user.
  static int show(TFormAddressLabels& form, const std::function<int(TFormAddressLabels&)>& work) {
    PromptAnswer answer;
    answer.workForm = [&form, work](QWidget&) { return work(form); };
    prompt_script::pushAnswer(answer);
    return ShowModalFix(form);
  }
  static int cancel(TFormAddressLabels&) { return mrCancel; }
  template <class T>
  static T* child(TFormAddressLabels& form, const char* name) {
    T* found = form.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  static std::vector<std::u16string> items(TFormAddressLabels& form, const char* name) {
    std::vector<std::u16string> texts;
    auto* box = child<QComboBox>(form, name);
    for (int i = 0; i < box->count(); ++i) texts.push_back(box->itemText(i).toStdU16String());
    return texts;
  }
  static void pick(TFormAddressLabels& form, const char* name, int index) {
    auto* box = child<QComboBox>(form, name);
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  static void press(TFormAddressLabels& form, const char* name) {
    child<QAbstractButton>(form, name)->click();
  }
  static std::string regValue(const std::string& user, const char* value) {
    std::string out;
    test::runProgram(
        "qdxreg",
        "query 'HKCU\\Software\\Quendrel\\MailMerge\\Users\\" + user + "\\Options' /v " + value,
        &out);
    return out;
  }
  static std::u16string layoutID(const std::u16string& name) {
    return query(u"SELECT PLUGINID FROM PLUGIN WHERE NAME = '" + name + u"'")
        ->field(0L)
        .Value()
        .toString();
  }

  test::ScopedEnv m_noScheduler;
};

TEST_F(AddressLabelsWindow, SettersRewordTheCurrentChoices) {
  struct Case {
    const char* name;
    std::function<void(TFormAddressLabels&)> set;
    const char* control;
    std::u16string caption;
  };
  const Case cases[] = {
      {"a name without a type is a contact's",
       [](auto& f) { f.SetCurrentEntityName(u"Ann Abbot"); }, "RadioButtonCurrentContact",
       u"Current record (Contact: Ann Abbot)"},
      {"the type reworded, first letter upper case",
       [](auto& f) {
         f.SetCurrentEntityName(u"Ann Abbot");
         f.SetCurrentEntityType(u"LEAD");
       },
       "RadioButtonCurrentContact", u"Current record (Lead: Ann Abbot)"},
      {"a group name without a type has a blank",
       [](auto& f) { f.SetCurrentGroupName(u"Texas Contacts"); }, "RadioButtonCurrentGroup",
       u"Current Group ( : Texas Contacts)"},
      {"a group type",
       [](auto& f) {
         f.SetCurrentGroupType(u"account");
         f.SetCurrentGroupName(u"All Accounts");
       },
       "RadioButtonCurrentGroup", u"Current Group (Account: All Accounts)"},
      {"nothing set", [](auto&) {}, "RadioButtonCurrentGroup", u"Current Group (All Contacts)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFormAddressLabels form;
    c.set(form);
    EXPECT_EQ(child<QRadioButton>(form, c.control)->text().toStdU16String(), c.caption);
  }
  TFormAddressLabels form;
  form.SetCurrentEntityName(u"Ann");
  EXPECT_EQ(form.CurrentEntityType(), u"Contact");
  form.SetCurrentGroupName(u"G");
  EXPECT_EQ(form.CurrentGroupType(), u" ");
}

TEST_F(AddressLabelsWindow, ShowingChoosesTheCurrentRecordTheGroupOrASpecificGroup) {
  const std::u16string contact =
      query(u"SELECT MIN(CONTACTID) FROM CONTACT")->field(0L).Value().toString();
  const std::u16string lead = query(u"SELECT MIN(LEADID) FROM LEAD")->field(0L).Value().toString();
  const std::u16string group =
      query(u"SELECT MIN(PLUGINID) FROM PLUGIN WHERE NAME = 'All Contacts'")
          ->field(0L)
          .Value()
          .toString();
  struct Case {
    const char* name;
    std::u16string entityID, entityType, groupID, groupType;
    const char* checked;
    int mergeWith;
    bool recordEnabled, groupEnabled, specificEnabled;
    std::u16string mainTable;
  };
  const Case cases[] = {
      {"a current record", contact, u"CONTACT", group, u"Contact", "RadioButtonCurrentContact", 0,
       true, true, true, u"CONTACT"},
      {"a current group only", u"", u"", group, u"Contact", "RadioButtonCurrentGroup", 1, false,
       true, true, u"CONTACT"},
      // A type that names no main table keeps the one in force.
      {"a group of an unknown type", u"", u"", group, u"Ticket", "RadioButtonCurrentGroup", 1,
       false, true, true, u"LEAD"},
      {"neither", u"", u"", u"", u"Contact", "RadioButtonSpecificGroup", 2, false, false, true,
       u"CONTACT"},
      {"a lead", lead, u"LEAD", u"", u"Contact", "RadioButtonCurrentContact", 0, true, false, false,
       u"LEAD"},
  };
  for (Transport transport : test::kBothTransports) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (transport == Transport::Native ? " native" : " HTTP"));
      TFormAddressLabels form;
      connect(form, transport);
      form.UserID = utf8ToUtf16(crmdb::kSampleUserId);
      form.SetCurrentEntityType(c.entityType);
      form.SetCurrentEntityID(c.entityID);
      form.CurrentGroupID = c.groupID;
      form.SetCurrentGroupType(c.groupType);
      TMainTableInfo inForce;
      inForce.MainTableName = u"LEAD";
      form.SetMainTableInfo(inForce);
      form.LoadUsersAndGroups();
      show(form, [&](TFormAddressLabels& f) {
        EXPECT_TRUE(child<QRadioButton>(f, c.checked)->isChecked());
        EXPECT_EQ(f.MergeWith(), c.mergeWith);
        EXPECT_EQ(child<QRadioButton>(f, "RadioButtonCurrentContact")->isEnabled(),
                  c.recordEnabled);
        EXPECT_EQ(child<QRadioButton>(f, "RadioButtonCurrentGroup")->isEnabled(), c.groupEnabled);
        EXPECT_EQ(child<QRadioButton>(f, "RadioButtonSpecific")->isEnabled(), c.specificEnabled);
        EXPECT_TRUE(child<QPushButton>(f, "BTN_COUNT")->isEnabled());
        EXPECT_FALSE(child<QPushButton>(f, "BTN_PRINT")->isEnabled());
        EXPECT_TRUE(child<QWidget>(f, "GroupBoxSelectPrinter")->isHidden());
        EXPECT_EQ(f.GetMainTableInfo().MainTableName, c.mainTable);
        EXPECT_EQ(items(f, "ComboBoxLabels").front(), u"No Labels");
        return mrCancel;
      });
      EXPECT_TRUE(boxes().empty()) << utf16ToUtf8(boxes().front());
    }
  }
}

TEST_F(AddressLabelsWindow, EachChoiceSetsMergeWithCountAndMainTable) {
  TFormAddressLabels form;
  connect(form, Transport::Native);
  form.UserID = utf8ToUtf16(crmdb::kSampleUserId);
  form.LoadUsersAndGroups();
  show(form, [&](TFormAddressLabels& f) {
    EXPECT_EQ(items(f, "ComboBoxLookupTable"),
              (std::vector<std::u16string>{u"Account", u"Opportunity"}));
    // A group of the main table, by its family.
    EXPECT_EQ(items(f, "ComboBoxSpecificGroup").size(), 8u);
    pick(f, "ComboBoxSpecificGroup", 4);
    EXPECT_EQ(f.GetMainTableInfo().MainTableName, u"CONTACT");
    press(f, "RadioButtonSpecific");
    EXPECT_EQ(f.MergeWith(), 3);
    EXPECT_FALSE(child<QPushButton>(f, "BTN_COUNT")->isEnabled());  // no record chosen yet
    EXPECT_TRUE(child<QComboBox>(f, "ComboBoxLookupTable")->isEnabled());
    EXPECT_FALSE(child<QComboBox>(f, "ComboBoxSpecificGroup")->isEnabled());
    pick(f, "ComboBoxLookupTable", 1);
    EXPECT_EQ(f.MergeWith(), 4);
    EXPECT_EQ(f.GetMainTableInfo().MainTableName, u"CONTACT");
    press(f, "RadioButtonSpecificGroup");
    EXPECT_EQ(f.MergeWith(), 2);
    EXPECT_TRUE(child<QPushButton>(f, "BTN_COUNT")->isEnabled());
    return mrCancel;
  });

  // A lead's groups are the lead groups, its layouts the lead layouts.
  TFormAddressLabels leads;
  connect(leads, Transport::Native);
  leads.UserID = utf8ToUtf16(crmdb::kSampleUserId);
  leads.SetCurrentEntityType(u"Lead");
  leads.SetCurrentEntityID(query(u"SELECT MIN(LEADID) FROM LEAD")->field(0L).Value().toString());
  leads.LoadUsersAndGroups();
  show(leads, [&](TFormAddressLabels& f) {
    EXPECT_EQ(items(f, "ComboBoxSpecificGroup"), std::vector<std::u16string>{u"Lead: All Leads"});
    EXPECT_EQ(items(f, "ComboBoxLabels"),
              (std::vector<std::u16string>{u"No Labels", u"Lead Address Labels (3 x 10)"}));
    EXPECT_EQ(f.GetMainTableInfo().MainTableName, u"LEAD");
    EXPECT_TRUE(items(f, "ComboBoxLookupTable").empty());
    return mrCancel;
  });
}

TEST_F(AddressLabelsWindow, ShowingTwiceListsEachGroupOnce) {
  TFormAddressLabels form;
  connect(form, Transport::Http);
  form.UserID = utf8ToUtf16(crmdb::kSampleUserId);
  std::vector<std::vector<std::u16string>> lists;
  for (int i = 0; i < 2; ++i) {
    form.LoadUsersAndGroups();
    show(form, [&](TFormAddressLabels& f) {
      lists.push_back(items(f, "ComboBoxSpecificGroup"));
      return mrCancel;
    });
  }
  EXPECT_EQ(lists[0].size(), 8u);
  EXPECT_EQ(lists[0], lists[1]);
  EXPECT_EQ(form.GroupEntries().size(), 8u);
}

TEST_F(AddressLabelsWindow, ARelatedTableWithoutShowLookupIsNotOffered) {
  execute(
      u"UPDATE MM_MAINTABLE_REL SET DATA = REPLACE(DATA, '<showlookup>true', "
      u"'<showlookup>false') WHERE TABLENAME = 'OPPORTUNITY'");
  TFormAddressLabels form;
  connect(form, Transport::Native);
  form.UserID = utf8ToUtf16(crmdb::kSampleUserId);
  show(form, [&](TFormAddressLabels& f) {
    EXPECT_EQ(items(f, "ComboBoxLookupTable"), std::vector<std::u16string>{u"Account"});
    return mrCancel;
  });
  execute(
      u"UPDATE MM_MAINTABLE_REL SET DATA = REPLACE(DATA, '<showlookup>false', "
      u"'<showlookup>true') WHERE TABLENAME = 'OPPORTUNITY'");
}

TEST_F(AddressLabelsWindow, NormalModeNeedsALayoutAndKeepsThePrintedPair) {
  const std::u16string shipping = layoutID(u"Shipping Labels (2 x 5)");
  TFormAddressLabels form;
  connect(form, Transport::Native);
  form.UserID = u"PRINTER1";
  show(form, [&](TFormAddressLabels& f) {
    // Without a scheduler the list says so, and that entry passes the printer check.
    EXPECT_EQ(items(f, "ComboBoxPrinters"),
              std::vector<std::u16string>{u"<<No_Printers_Available>>"});
    EXPECT_FALSE(child<QPushButton>(f, "BTN_PRINT")->isEnabled());
    pick(f, "ComboBoxLabels", 3);
    EXPECT_TRUE(child<QPushButton>(f, "BTN_PRINT")->isEnabled());
    EXPECT_EQ(f.GetSelectedLabelPluginID(), shipping);
    pick(f, "ComboBoxLabels", 0);
    EXPECT_FALSE(child<QPushButton>(f, "BTN_PRINT")->isEnabled());
    press(f, "BTN_PRINT");  // disabled: nothing happens
    child<QComboBox>(f, "ComboBoxLabels")->setCurrentIndex(0);
    child<QPushButton>(f, "BTN_PRINT")->setEnabled(true);
    press(f, "BTN_PRINT");
    EXPECT_TRUE(f.isVisible());
    child<QComboBox>(f, "ComboBoxPrinters")->clear();
    pick(f, "ComboBoxLabels", 3);
    press(f, "BTN_PRINT");
    EXPECT_EQ(boxes(), (std::vector<std::u16string>{u"An address label has not been selected.",
                                                    u"A printer has not been selected."}));
    EXPECT_TRUE(f.isVisible());
    child<QComboBox>(f, "ComboBoxPrinters")->addItem("Label_Queue");
    press(f, "BTN_PRINT");
    EXPECT_FALSE(f.isVisible());
    return f.result();
  });
  EXPECT_NE(regValue("PRINTER1", "PrintLabelPluginID").find(utf16ToUtf8(shipping)),
            std::string::npos);
  EXPECT_NE(regValue("PRINTER1", "PrintLabelPrinter").find("Label_Queue"), std::string::npos);
  EXPECT_NE(regValue("PRINTER1", "LabelPluginID").find("ERROR"), std::string::npos);

  // A saved layout is not chosen for the user in normal mode.
  TFormAddressLabels again;
  connect(again, Transport::Native);
  again.UserID = u"PRINTER1";
  show(again, [&](TFormAddressLabels& f) {
    EXPECT_EQ(child<QComboBox>(f, "ComboBoxLabels")->currentIndex(), 0);
    return mrCancel;
  });
}

TEST_F(AddressLabelsWindow, TheMainDialogsConfigurationKeepsTheMergePairAndPreselectsIt) {
  const std::u16string second = layoutID(u"Large Address Labels (2 x 7)");
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(transport == Transport::Native ? "native" : "HTTP");
    const std::string user = transport == Transport::Native ? "ADMIN" : "UQDX10000003";
    auto configure = [&](TFormAddressLabels& form) {
      // As the main dialog sets it up.
      form.ConfigureMode = true;
      form.UseOKButton();
      form.SetShowMergeWith(false);
      connect(form, transport);
      form.DeliveryKind = 2;
      form.SetCurrentEntityID(u"");
      TMainTableInfo contact;
      contact.MainTableName = u"CONTACT";
      form.SetMainTableInfo(contact);
      form.SetExcludeDoNotSolicit(false);
      form.UserName = u"Admin";
      form.Password = u"";
      form.UserID = utf8ToUtf16(user);
    };
    TFormAddressLabels form;
    configure(form);
    const int result = show(form, [&](TFormAddressLabels& f) {
      EXPECT_TRUE(child<QWidget>(f, "PanelMergeWith")->isHidden());
      EXPECT_EQ(child<QComboBox>(f, "ComboBoxLabels")->currentIndex(), 0);
      pick(f, "ComboBoxLabels", 2);
      press(f, "BTN_PRINT");
      return f.result();
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(form.GetSelectedLabelPluginID(), second);
    EXPECT_EQ(form.GetSelectedPrinter(), u"<<No_Printers_Available>>");
    EXPECT_EQ(form.DatabaseKind(), 0);  // no owners asked for in this mode
    EXPECT_NE(
        regValue(user, "LabelPluginID").find("LabelPluginID    REG_SZ    " + utf16ToUtf8(second)),
        std::string::npos)
        << regValue(user, "LabelPluginID");
    EXPECT_NE(regValue(user, "PrintLabelPluginID").find("ERROR"), std::string::npos);

    TFormAddressLabels again;
    configure(again);
    show(again, [&](TFormAddressLabels& f) {
      EXPECT_EQ(child<QComboBox>(f, "ComboBoxLabels")->currentIndex(), 2);
      EXPECT_TRUE(child<QPushButton>(f, "BTN_PRINT")->isEnabled());
      return mrCancel;
    });
    EXPECT_TRUE(boxes().empty());
  }
}

// A host's sink for the window's group requests, answering from the sample groups.
class AddressLabelsGroups : public AddressLabelsWindow {
 protected:
  void SetUp() override {
    AddressLabelsWindow::SetUp();
    // The request's bag is the engine's class.
    ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXMMEngineW.so"), S_OK);
    m_db = ado::Connection::create();
    m_db->Open(crmdb::connectionStringFor(*s_file));
    m_sink = makeObject<EventSink>(guiw::DIID_IAddressLabelsEvents, [this](const DispatchEvent& e) {
      if (e.id == guiw::kOnPrint) return print(e);
      if (e.id != guiw::kOnRequestGroupInfoEx) return DISP_E_MEMBERNOTFOUND;
      requests.push_back(e.args[0].toString());
      aliases.push_back(e.args[1].toBool());
      const Variant& bag = e.args[2];
      const auto set = [&bag](const char16_t* name, const Variant& value) {
        uParamsUtil::SetParamValue(bag, name, value, true);
      };
      if (!error.isEmpty() || failing) {
        set(u"Error", error);
        return S_OK;
      }
      const auto parts = crmdb::readGroupQueryParts(*m_db, e.args[0].toString());
      if (!parts) {
        set(u"Error", Variant(u"No such group"));
        return S_OK;
      }
      std::u16string where = parts->WhereSQL;
      if (whereFromRequest > 0 && requests.size() >= whereFromRequest) where = whereAnswer;
      // A host names the sort columns without aliases when asked to.
      std::u16string orderBy = parts->OrderBySQL;
      if (!e.args[1].toBool() && orderBy.starts_with(u"A1.")) orderBy.erase(0, 3);
      set(u"Family", Variant(static_cast<int>(parts->Family)));
      set(u"FromSQL", Variant(parts->FromSQL));
      set(u"SelectSQL", Variant(parts->SelectSQL));
      set(u"WhereSQL", Variant(where));
      set(u"OrderBySQL", Variant(orderBy));
      set(u"Parameters", Variant(parametersAnswer.empty() ? parts->Parameters : parametersAnswer));
      set(u"Empty", Variant(false));
      set(u"Success", Variant(true));
      return S_OK;
    });
  }
  void connectSink(TFormAddressLabels& form) {
    form.EventSinkProvider = [this](std::u16string_view) {
      return ComPtr<IDispatch>(m_sink.get());
    };
  }
  static std::u16string groupID(const char16_t* name) {
    return query(u"SELECT PLUGINID FROM PLUGIN WHERE TYPE = 8 AND NAME = '" + std::u16string(name) +
                 u"'")
        ->field(0L)
        .Value()
        .toString();
  }

  // The host's report engine: records what it is handed and answers as told.
  HRESULT print(const DispatchEvent& e) {
    prints.push_back(e.args);
    const Variant& bag = e.args[4];
    if (printError.vt != VT_EMPTY || !printSucceeds)
      uParamsUtil::SetParamValue(bag, u"Error", printError, true);
    else
      uParamsUtil::SetParamValue(bag, u"Success", Variant(true), true);
    return S_OK;
  }

  ComApartment m_sta;
  std::vector<std::u16string> requests;
  std::vector<bool> aliases;
  // From the request of this number (1 the first) on, WhereSQL is whereAnswer.
  size_t whereFromRequest = 0;
  std::u16string whereAnswer;
  std::u16string parametersAnswer;  // in place of the group's own when set
  std::vector<std::vector<Variant>> prints;
  bool printSucceeds = true;
  Variant printError;
  Variant error;
  bool failing = false;
  ado::ConnectionPtr m_db;
  ComPtr<EventSink> m_sink;
};

TEST_F(AddressLabelsGroups, TheHostAnswersAGroupsQueryParts) {
  prompt_script::clear();
  auto form = window(Transport::Native);
  connectSink(*form);
  const std::u16string texas = groupID(u"Texas Contacts");
  TGroupInfo group;
  ASSERT_TRUE(form->RequestGroupInfo(texas, true, group));
  EXPECT_EQ(requests, std::vector<std::u16string>{texas});
  EXPECT_EQ(group.GroupID, texas);
  EXPECT_EQ(group.UserID(), utf8ToUtf16(crmdb::kSampleUserId));
  EXPECT_EQ(group.Family, 0);
  EXPECT_FALSE(group.Empty);
  EXPECT_EQ(group.SelectSQL, u"A1.CONTACTID");
  // The window's database is not Oracle: the outer-join escape goes.
  EXPECT_EQ(group.FromSQL,
            u"CONTACT A1  LEFT OUTER JOIN ADDRESS A2 ON (A1.ADDRESSID = A2.ADDRESSID)");
  EXPECT_EQ(group.WhereSQL, u"A2.STATE = 'TX'");
  EXPECT_EQ(group.OrderBySQL, u"A1.LASTNAME");
  EXPECT_TRUE(boxes().empty());

  struct Case {
    const char* what;
    bool connected;
    Variant error;
    std::u16string box;
  };
  const Case cases[] = {
      {"no sink", false, Variant(),
       u"Unable to display the Group info. The Mail Merge events are currently disconnected."},
      {"no answer", true, Variant(),
       u"Unable to get Group info. The OnRequestGroupInfo event handler may not have been "
       u"assigned."},
      {"an empty error", true, Variant(u""),
       u"Unable to get Group info. The OnRequestGroupInfo event handler may not have been "
       u"assigned."},
      {"the host's error", true, Variant(u"Group is private"), u"Group is private"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prompt_script::clear();
    requests.clear();
    failing = true;
    error = c.error;
    auto other = window(Transport::Native);
    if (c.connected) connectSink(*other);
    TGroupInfo failed;
    EXPECT_FALSE(other->RequestGroupInfo(texas, true, failed));
    EXPECT_EQ(requests.size(), c.connected ? 1u : 0u);
    EXPECT_EQ(boxes(), std::vector<std::u16string>{c.box});
  }
}

TEST(AddressLabelsRules, TheEntityIdSqlBindsTheRecordsId) {
  struct Case {
    std::u16string entityIDSQL;
    std::u16string sql;
    size_t values;
  };
  const Case cases[] = {
      {u"SELECT A1.CONTACTID FROM CONTACT A1 WHERE A1.ACCOUNTID = '%s'",
       u"SELECT A1.CONTACTID FROM CONTACT A1 WHERE A1.ACCOUNTID = ?", 1},
      {u"SELECT C FROM T WHERE N = %s", u"SELECT C FROM T WHERE N = ?", 1},
      {u"SELECT C FROM T", u"SELECT C FROM T", 0},
  };
  for (const Case& c : cases) {
    const TLoaderQuery query = EntityIDQuery(c.entityIDSQL, u"A'1");
    EXPECT_EQ(query.SQL, c.sql) << utf16ToUtf8(c.entityIDSQL);
    EXPECT_EQ(query.Values, std::vector<std::u16string>(c.values, u"A'1"));
  }
}

// The contacts of "Texas Contacts" as python3's sqlite3 reads them: all, those that
// are neither do-not-solicit nor do-not-mail, and how many the count leaves out.
struct TexasContacts {
  std::vector<std::u16string> all, kept;
  long excluded = -1;
};

TexasContacts independentTexasContacts(const std::filesystem::path& db) {
  const auto script = test::makeTempDir("py") / "texas.py";
  test::writeFile(
      script,
      "import sqlite3, sys\n"
      "db = sqlite3.connect(sys.argv[1])\n"
      "rows = db.execute('SELECT c.CONTACTID, c.DONOTSOLICIT, c.DONOTMAIL, a.STATE "
      "FROM CONTACT c LEFT JOIN ADDRESS a ON a.ADDRESSID = c.ADDRESSID').fetchall()\n"
      "texas = sorted({r[0]: r for r in rows if r[3] == 'TX'}.values())\n"
      "kept = [r[0] for r in texas if r[1] in (None, 'F') and r[2] in (None, 'F', '')]\n"
      "flag = lambda v: (v or '').upper() == 'T'\n"
      "print(' '.join(r[0] for r in texas))\n"
      "print(' '.join(kept))\n"
      "print(len([r for r in texas if flag(r[1]) or flag(r[2])]))\n");
  std::string out;
  EXPECT_EQ(test::runCommand("/usr/bin/python3 " + script.string() + " " + db.string(), &out), 0);
  std::istringstream in(out);
  TexasContacts contacts;
  std::string line, id;
  for (auto* list : {&contacts.all, &contacts.kept}) {
    std::getline(in, line);
    std::istringstream ids(line);
    while (ids >> id) list->push_back(utf8ToUtf16(id));
  }
  in >> contacts.excluded;
  return contacts;
}

// The quoted ids of a selection formula, sorted.
std::vector<std::u16string> formulaIds(const std::u16string& formula) {
  std::vector<std::u16string> ids;
  for (size_t at = formula.find(u'"'); at != std::u16string::npos;) {
    const size_t end = formula.find(u'"', at + 1);
    ids.push_back(formula.substr(at + 1, end - at - 1));
    at = formula.find(u'"', end + 1);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The rows of a sort-field array: field, then "1" descending or "0" ascending.
std::vector<std::u16string> sortRows(const Variant& sorts) {
  std::vector<std::u16string> cells;
  if (sorts.vt != (VT_ARRAY | VT_VARIANT)) return cells;
  SafeArray view = SafeArray::attach(sorts.parray);
  EXPECT_EQ(view.dims(), 2u);
  for (LONG row = view.lowerBound(1); row <= view.upperBound(1); ++row)
    for (LONG column = 0; column < 2; ++column)
      cells.push_back(view.getVariant({row, column}).toString());
  view.detach();
  return cells;
}

class AddressLabelsPrinting : public AddressLabelsGroups {
 protected:
  // The window as the host's object sets it up, its sink connected or not.
  std::unique_ptr<TFormAddressLabels> labels(Transport transport, bool connected = true) {
    auto form = window(transport);
    if (connected) connectSink(*form);
    form->LoadUsersAndGroups();
    return form;
  }
  // The window for the sample user with a specific group and the first layout chosen.
  void choose(TFormAddressLabels& f, const std::u16string& group) {
    auto* groups = child<QComboBox>(f, "ComboBoxSpecificGroup");
    const int index = groups->findText(QString::fromStdU16String(group));
    ASSERT_GE(index, 0) << utf16ToUtf8(group);
    child<QRadioButton>(f, "RadioButtonSpecificGroup")->click();
    pick(f, "ComboBoxSpecificGroup", index);
    pick(f, "ComboBoxLabels", 1);
  }
};

TEST_F(AddressLabelsPrinting, TexasContactsPrintExactlyTheContactsThatMayBeMailed) {
  const TexasContacts texas = independentTexasContacts(*s_file);
  ASSERT_FALSE(texas.kept.empty());
  ASSERT_LT(texas.kept.size(), texas.all.size());
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(test::nameOf(transport));
    prompt_script::clear();
    requests.clear();
    aliases.clear();
    prints.clear();
    auto form = labels(transport);
    std::u16string layout;
    show(*form, [&](TFormAddressLabels& f) {
      choose(f, u"Contact: Texas Contacts");
      EXPECT_TRUE(child<QCheckBox>(f, "CheckBoxDoNotSolicit")->isChecked());
      layout = f.GetSelectedLabelPluginID();
      press(f, "BTN_PRINT");
      EXPECT_FALSE(f.isVisible());  // closed after printing
      return f.result();
    });
    EXPECT_TRUE(boxes().empty());
    // Asked with aliases for the records, without for the report's sort order.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], requests[1]);
    EXPECT_EQ(aliases, (std::vector<bool>{true, false}));
    ASSERT_EQ(prints.size(), 1u);
    const std::vector<Variant>& args = prints[0];
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[0].vt, VT_BSTR);
    EXPECT_EQ(args[0].toString(), layout);
    EXPECT_EQ(args[1].vt, VT_BSTR);
    const std::u16string formula = args[1].toString();
    EXPECT_TRUE(formula.starts_with(u"({CONTACT.CONTACTID} in [")) << utf16ToUtf8(formula);
    EXPECT_EQ(formulaIds(formula), texas.kept);
    EXPECT_EQ(sortRows(args[2]), (std::vector<std::u16string>{u"LASTNAME", u"0"}));
    EXPECT_EQ(args[3].vt, VT_EMPTY);
    EXPECT_EQ(args[4].vt, VT_DISPATCH);
  }
}

TEST_F(AddressLabelsPrinting, TheHostsRefusalNoSinkAndAnEmptyGroupAreReported) {
  struct Case {
    const char* what;
    bool connected;
    std::u16string group;
    bool succeeds;
    Variant error;
    size_t requests, prints;
    std::u16string box;
    std::u16string parameters = {};
  };
  const Case cases[] = {
      {"refused without a reason", true, u"Contact: Texas Contacts", false, Variant(), 2, 1,
       u"Unable to get report for printing."},
      {"refused with an empty reason", true, u"Contact: Texas Contacts", false, Variant(u""), 2, 1,
       u"Unable to get report for printing."},
      {"refused with a reason", true, u"Contact: Texas Contacts", false, Variant(u"Out of paper"),
       2, 1, u"Out of paper"},
      // Selection is not even built: the host hears nothing.
      {"no sink", false, u"Contact: Texas Contacts", true, Variant(), 0, 0,
       u"Unable to Print. The Address Labels events are currently disconnected."},
      // Every member is do-not-solicit: an empty formula would print every record.
      {"no records", true, u"Contact: Do Not Solicit", true, Variant(), 2, 0,
       u"There are no records in the selected Contact: Do Not Solicit"},
      // An answer that cannot be read ends the request with its reason.
      {"unreadable parameters", true, u"Contact: Texas Contacts", true, Variant(), 1, 0,
       u"Unable to print labels. The parameter data |State|TX| has the wrong number of "
       u"expected values.",
       u"|State|TX|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prompt_script::clear();
    requests.clear();
    prints.clear();
    printSucceeds = c.succeeds;
    printError = c.error;
    parametersAnswer = c.parameters;
    auto form = labels(Transport::Native, c.connected);
    show(*form, [&](TFormAddressLabels& f) {
      choose(f, c.group);
      press(f, "BTN_PRINT");
      EXPECT_FALSE(f.isVisible());  // closed whatever the outcome
      return f.result();
    });
    EXPECT_EQ(requests.size(), c.requests);
    EXPECT_EQ(prints.size(), c.prints);
    EXPECT_EQ(boxes(), std::vector<std::u16string>{c.box});
  }
}

TEST_F(AddressLabelsPrinting, TheOtherChoicesSelectTheirRecords) {
  const std::u16string contact =
      query(u"SELECT CONTACTID FROM CONTACT ORDER BY CONTACTID")->field(0L).Value().toString();
  auto form = labels(Transport::Native);
  form->SetCurrentEntityID(contact);
  show(*form, [&](TFormAddressLabels& f) {
    EXPECT_EQ(f.MergeWith(), 0);
    f.SetExcludeDoNotSolicit(false);
    TFormAddressLabels::TSelection selection;
    EXPECT_TRUE(f.BuildSelection(selection));
    EXPECT_EQ(selection.Formula, u"{CONTACT.CONTACTID} = \"" + contact + u"\"");
    EXPECT_EQ(selection.SortFields.vt, VT_EMPTY);
    EXPECT_EQ(f.GetFirstRecordID(), contact);

    // A related table without a chosen record says so, with two blanks.
    child<QRadioButton>(f, "RadioButtonSpecific")->click();
    EXPECT_FALSE(f.BuildSelection(selection));
    EXPECT_EQ(f.GetFirstRecordID(), u"");
    return mrCancel;
  });
  EXPECT_EQ(boxes(), std::vector<std::u16string>{
                         u"Unable to print labels.  A specific Account has not been selected."});
  EXPECT_TRUE(requests.empty());
}

class AddressLabelsCounting : public AddressLabelsPrinting {
 protected:
  // Presses Count; errors error boxes (each after its beep) are answered first, then
  // the count dialog, when shown, hands its figures to seen.
  void count(TFormAddressLabels& f, std::map<std::string, QString>& seen, int errors = 0,
             bool shown = true) {
    for (int i = 0; i < 2 * errors; ++i) prompt_script::pushAnswer(IDOK);
    if (!shown) {
      press(f, "BTN_COUNT");
      return;
    }
    PromptAnswer answer;
    answer.workForm = [&seen](QWidget& dialog) {
      auto& c = static_cast<TFormCount&>(dialog);
      EXPECT_TRUE(test::serveMessagesUntil([&] { return !c.CountsPending(); }));
      for (const char* name :
           {"LabelContactsInGroupCount", "LabelExcludedCount", "LabelTotalCount"})
        seen[name] = dialog.findChild<QLabel*>(name)->text();
      return static_cast<int>(mrCancel);
    };
    prompt_script::pushAnswer(answer);
    press(f, "BTN_COUNT");
  }
};

TEST_F(AddressLabelsCounting, AGroupsCountIsTheIndependentCount) {
  const TexasContacts texas = independentTexasContacts(*s_file);
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(test::nameOf(transport));
    prompt_script::clear();
    requests.clear();
    auto form = labels(transport);
    std::map<std::string, QString> seen;
    show(*form, [&](TFormAddressLabels& f) {
      choose(f, u"Contact: Texas Contacts");
      count(f, seen);
      return mrCancel;
    });
    EXPECT_TRUE(boxes().empty());
    // Once for the first record, once for the group's SQL.
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_EQ(seen["LabelContactsInGroupCount"].toLong(), static_cast<long>(texas.all.size()));
    EXPECT_EQ(seen["LabelExcludedCount"].toLong(), texas.excluded);
    EXPECT_EQ(seen["LabelTotalCount"].toLong(),
              static_cast<long>(texas.all.size()) - texas.excluded);
  }
}

TEST_F(AddressLabelsCounting, TheRecordAndTheGroupsFailures) {
  // The current record: the host is never asked.
  const std::u16string contact =
      query(u"SELECT CONTACTID FROM CONTACT ORDER BY CONTACTID")->field(0L).Value().toString();
  {
    auto form = labels(Transport::Native);
    form->SetCurrentEntityID(contact);
    std::map<std::string, QString> seen;
    show(*form, [&](TFormAddressLabels& f) {
      count(f, seen);
      return mrCancel;
    });
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(seen["LabelContactsInGroupCount"], QStringLiteral("1"));
    EXPECT_TRUE(boxes().empty());
  }
  struct Case {
    const char* what;
    size_t whereFrom;
    std::u16string where;
    bool shown;
    std::vector<std::u16string> boxes;
  };
  const Case cases[] = {
      {"a group without records",
       1,
       u"1 = 2",
       false,
       {u"Unable to run Mail Merge Count. No Contacts exist in selected Group."}},
      // The dialog opens all the same, and its own counts meet the same fault.
      {"a total that cannot be read",
       2,
       u"A1.NOSUCHFIELD = 1",
       true,
       {u"Unable to display the Group count. Error retrieving count.",
        u"no such column: A1.NOSUCHFIELD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prompt_script::clear();
    requests.clear();
    whereFromRequest = c.whereFrom;
    whereAnswer = c.where;
    auto form = labels(Transport::Native);
    std::map<std::string, QString> seen;
    show(*form, [&](TFormAddressLabels& f) {
      choose(f, u"Contact: Texas Contacts");
      count(f, seen, 1, c.shown);
      return mrCancel;
    });
    EXPECT_EQ(boxes(), c.boxes);
    EXPECT_EQ(requests.size(), c.shown ? 2u : 1u);
    EXPECT_EQ(!seen.empty(), c.shown);
    if (c.shown) {
      EXPECT_EQ(seen["LabelContactsInGroupCount"], QStringLiteral("0"));
    }
  }
  whereFromRequest = 0;
}

}  // namespace
}  // namespace qdx
