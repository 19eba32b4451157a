// The count dialog: its SQL by record source, delivery and do-not-solicit choice, the
// evaluation of the answers, and the figures for a sample group over both transports
// against an independent count of the same database.
#include "ui/dialogs/count.h"

#include <QLabel>
#include <sstream>

#include "platform/base/unicode.h"
#include "platform/win/message.h"
#include "shared/group_info.h"
#include "tests/ui/dialogs/dialogs_fixture.h"
#include "typelibs/qdxdocw.h"
#include "ui/dialogs/lookup_info.h"
#include "ui/framework/owner_window.h"
#include "ui/framework/show_modal_fix.h"

namespace qdx {
namespace {

using test::Transport;

TMainTableInfo contactTable() {
  TMainTableInfo t;
  t.EntityNamePlural = u"Contacts";
  t.MainTableName = u"CONTACT";
  t.MainTableBindField = u"CONTACTID";
  t.EmailField = u"EMAIL";
  t.FaxField = u"FAX";
  t.DoNotEmailField = u"DONOTEMAIL";
  t.DoNotFaxField = u"DONOTFAX";
  t.DoNotMailField = u"DONOTMAIL";
  t.DoNotSolicitField = u"DONOTSOLICIT";
  return t;
}

std::u16string sqlOf(const std::vector<TCountQuery>& queries, const std::string& name) {
  for (const TCountQuery& q : queries)
    if (q.Name == name) return q.SQL;
  return u"(none)";
}

TEST(CountQueries, BySourceDeliveryAndDoNotSolicit) {
  TCountSetup setup;
  setup.MainTable = contactTable();
  setup.GroupSQL = u"SELECT ID FROM G";
  setup.CountFromSQL = u"ACCOUNT A1 INNER JOIN CONTACT A2 ON (A1.ACCOUNTID = A2.ACCOUNTID)";
  setup.CountIDField = u"A1.ACCOUNTID";
  setup.CountTableAlias = u"A2";

  setup.MergeWith = 1;
  setup.DeliveryKind = dkEmail;
  setup.ExcludeDoNotSolicit = true;
  auto q = BuildCountQueries(setup);
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].Name, kQueryContactsExcluded);
  EXPECT_EQ(
      q[0].SQL,
      u"SELECT COUNT(*) AS TOTAL_COUNT\r\nFROM CONTACT\r\nWHERE (CONTACTID IN (SELECT ID FROM "
      u"G)) AND ((UPPER(DONOTSOLICIT) = 'T') OR (DONOTEMAIL = 'T'))");
  EXPECT_TRUE(q[0].BindsGroupParameters);
  EXPECT_FALSE(q[0].BindsRecordID);
  EXPECT_EQ(
      sqlOf(q, kQueryMissingEmail),
      u"SELECT COUNT(*) AS TOTAL_COUNT\r\nFROM CONTACT\r\nWHERE (CONTACTID IN (SELECT ID FROM "
      u"G)) AND ((EMAIL = '') OR (EMAIL IS NULL)) AND NOT ((UPPER(DONOTSOLICIT) = 'T') OR "
      u"(DONOTEMAIL = 'T'))");

  setup.ExcludeDoNotSolicit = false;
  setup.DeliveryKind = dkFax;
  q = BuildCountQueries(setup);
  EXPECT_EQ(
      sqlOf(q, kQueryMissingFax),
      u"SELECT COUNT(*) AS TOTAL_COUNT\r\nFROM CONTACT\r\nWHERE (CONTACTID IN (SELECT ID FROM "
      u"G)) AND ((FAX = '') OR (FAX IS NULL))");
  EXPECT_EQ(sqlOf(q, kQueryMissingEmail), u"(none)");

  // Printed output: no missing query; a table without the do-not-mail field never matches.
  setup.DeliveryKind = dkPrinter;
  setup.MainTable.DoNotMailField.clear();
  setup.MainTable.DoNotSolicitField.clear();
  q = BuildCountQueries(setup);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(
      q[0].SQL,
      u"SELECT COUNT(*) AS TOTAL_COUNT\r\nFROM CONTACT\r\nWHERE (CONTACTID IN (SELECT ID FROM "
      u"G)) AND ((UPPER('X') = 'T') OR (1 = 2))");

  // A related record: the record id is bound, the fields carry the table's alias.
  setup.MainTable = contactTable();
  setup.MergeWith = 3;
  setup.DeliveryKind = dkEmail;
  setup.ExcludeDoNotSolicit = true;
  q = BuildCountQueries(setup);
  ASSERT_EQ(q.size(), 3u);
  for (const TCountQuery& each : q) EXPECT_TRUE(each.BindsRecordID) << each.Name;
  EXPECT_EQ(sqlOf(q, kQueryContactsCount),
            u"SELECT COUNT(*) AS TOTAL_COUNT\r\nFROM ACCOUNT A1 INNER JOIN CONTACT A2 ON "
            u"(A1.ACCOUNTID = A2.ACCOUNTID)\r\nWHERE (A1.ACCOUNTID = ?)");
  EXPECT_EQ(
      sqlOf(q, kQueryContactsExcluded),
      u"SELECT COUNT(*) AS TOTAL_COUNT\r\nFROM ACCOUNT A1 INNER JOIN CONTACT A2 ON "
      u"(A1.ACCOUNTID = A2.ACCOUNTID)\r\nWHERE (A1.ACCOUNTID = ?) AND ((UPPER(A2.DONOTSOLICIT) "
      u"= 'T') OR (A2.DONOTEMAIL = 'T'))");
  EXPECT_EQ(
      sqlOf(q, kQueryMissingEmail),
      u"SELECT COUNT(*) AS TOTAL_COUNT\r\nFROM ACCOUNT A1 INNER JOIN CONTACT A2 ON "
      u"(A1.ACCOUNTID = A2.ACCOUNTID)\r\nWHERE (A1.ACCOUNTID = ?) AND ((A2.EMAIL = '') OR "
      u"(A2.EMAIL IS NULL)) AND NOT ((UPPER(A2.DONOTSOLICIT) = 'T') OR (A2.DONOTEMAIL = 'T'))");
  setup.MainTable.DoNotEmailField.clear();
  EXPECT_TRUE(sqlOf(BuildCountQueries(setup), kQueryContactsExcluded).ends_with(u"OR (1 = 2))"));

  // The current record: its id bound; equivalents named otherwise read as EMAIL and FAX.
  setup.MergeWith = 0;
  setup.MainTable = contactTable();
  setup.MainTable.MainTableName = u"LEAD";
  setup.MainTable.MainTableBindField = u"LEADID";
  setup.MainTable.EmailField = u"LEADEMAIL";
  setup.MainTable.FaxField.clear();
  q = BuildCountQueries(setup);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_TRUE(q[0].BindsRecordID);
  EXPECT_EQ(q[0].SQL,
            u"SELECT '' FAX, LEADEMAIL AS EMAIL, DONOTFAX, DONOTEMAIL, DONOTMAIL, DONOTSOLICIT\r\n"
            u"FROM LEAD\r\nWHERE (LEADID = ?)");
}

TEST(CountEvaluation, CurrentRecord) {
  TCountSetup setup;
  setup.MainTable = contactTable();
  struct Case {
    int kind;
    bool exclude;
    TRecordValues record;
    TCountLine excluded, missing, total;
  };
  const TCountLine none{0, 0}, all{1, 100};
  const Case cases[] = {
      {dkEmail, true, {{u"EMAIL", u"a@b.c"}}, none, none, all},
      // An empty address of a record that is not flagged: missing, no document.
      {dkEmail, true, {{u"EMAIL", u""}}, none, all, none},
      {dkEmail, true, {{u"EMAIL", u"a@b.c"}, {u"DONOTSOLICIT", u"t"}}, all, none, none},
      // Flagged but "Do Not Solicit" unchecked: still a document.
      {dkEmail, false, {{u"EMAIL", u"a@b.c"}, {u"DONOTSOLICIT", u"T"}}, none, none, all},
      {dkEmail, true, {{u"EMAIL", u""}, {u"DONOTEMAIL", u"T"}}, all, none, none},
      {dkFax, true, {{u"FAX", u""}, {u"DONOTEMAIL", u"T"}}, none, all, none},
      {dkPrinter, true, {{u"DONOTMAIL", u"T"}}, all, none, none},
      {dkFile, true, {{u"EMAIL", u""}}, none, none, all},
  };
  for (const Case& c : cases) {
    setup.DeliveryKind = c.kind;
    setup.ExcludeDoNotSolicit = c.exclude;
    const TCountFigures f = EvaluateCurrentRecord(setup, c.record);
    EXPECT_EQ(f.Records, all);
    EXPECT_EQ(f.Excluded, c.excluded);
    EXPECT_EQ(f.Missing, c.missing);
    EXPECT_EQ(f.Total, c.total);
  }
  const TCountFigures noRow = EvaluateCurrentRecord(setup, std::nullopt);
  EXPECT_EQ(noRow.Records, all);
  EXPECT_FALSE(noRow.Excluded || noRow.Missing || noRow.Total);
}

TEST(CountEvaluation, Sets) {
  TCountSetup setup;
  setup.MainTable = contactTable();
  setup.DeliveryKind = dkEmail;
  setup.ExcludeDoNotSolicit = true;
  TCountFigures f = EvaluateSetCounts(setup, 8, 2, 1);
  EXPECT_EQ(f.Records, (TCountLine{8, 100}));
  EXPECT_EQ(f.Excluded, (TCountLine{2, 25}));
  EXPECT_EQ(f.Missing, (TCountLine{1, 12.5}));
  EXPECT_EQ(f.Total, (TCountLine{5, 62.5}));
  EXPECT_EQ(PercentText(12.5), u"12.50%");

  setup.ExcludeDoNotSolicit = false;
  f = EvaluateSetCounts(setup, 8, 2, 0);
  EXPECT_EQ(f.Excluded, (TCountLine{0, 0}));
  EXPECT_EQ(f.Missing, (TCountLine{0, 0}));
  EXPECT_EQ(f.Total, (TCountLine{8, 100}));

  // No records: every share is 0%, whatever the parts say; never a division by zero.
  setup.ExcludeDoNotSolicit = true;
  f = EvaluateSetCounts(setup, 0, 0, 0);
  EXPECT_EQ(f.Records, (TCountLine{0, 0}));
  EXPECT_EQ(f.Total, (TCountLine{0, 0}));
  f = EvaluateSetCounts(setup, 0, 3, 1);
  EXPECT_EQ(f.Excluded, (TCountLine{3, 0}));
  EXPECT_EQ(f.Missing, (TCountLine{1, 0}));
  EXPECT_EQ(f.Total, (TCountLine{0, 0}));

  // Unanswered queries leave their lines; printed output has no missing records.
  setup.DeliveryKind = dkPrinter;
  f = EvaluateSetCounts(setup, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_FALSE(f.Records || f.Excluded);
  EXPECT_EQ(f.Missing, (TCountLine{0, 0}));
  EXPECT_EQ(f.Total, (TCountLine{0, 0}));
}

class CountDialog : public test::DataDialogs {};

// The four figures of "Texas Contacts" for e-mail, counted by python3's sqlite3 in
// its own way: one row per contact with the state of its address.
std::vector<long> independentTexasCounts(const std::filesystem::path& db) {
  const auto script = test::makeTempDir("py") / "count.py";
  test::writeFile(script,
                  "import sqlite3, sys\n"
                  "db = sqlite3.connect(sys.argv[1])\n"
                  "rows = db.execute('SELECT c.CONTACTID, c.EMAIL, c.DONOTSOLICIT, c.DONOTEMAIL, "
                  "a.STATE FROM CONTACT c LEFT JOIN ADDRESS a ON a.ADDRESSID = c.ADDRESSID')"
                  ".fetchall()\n"
                  "texas = {r[0]: r for r in rows if r[4] == 'TX'}.values()\n"
                  "flag = lambda v: (v or '').upper() == 'T'\n"
                  "excluded = [r for r in texas if flag(r[2]) or flag(r[3])]\n"
                  "missing = [r for r in texas if not (flag(r[2]) or flag(r[3])) and not r[1]]\n"
                  "n = len(texas)\n"
                  "print(n, len(excluded), len(missing), n - len(excluded) - len(missing))\n");
  std::string out;
  EXPECT_EQ(test::runCommand("/usr/bin/python3 " + script.string() + " " + db.string(), &out), 0);
  std::istringstream in(out);
  std::vector<long> counts(4, -1);
  for (long& c : counts) in >> c;
  return counts;
}

TEST_F(CountDialog, TexasContactsByEmailEqualAnIndependentCount) {
  auto row = query(
      u"SELECT A2.SELECTSQL, A2.FROMSQL, A2.WHERESQL, A1.PLUGINID FROM PLUGIN A1 INNER JOIN "
      u"QDX_GROUPDEF A2 ON A1.PLUGINID = A2.PLUGINID WHERE A1.NAME = 'Texas Contacts'");
  ASSERT_FALSE(row->atEOF());
  TGroupInfo group;
  group.SelectSQL = row->field(0L).Value().toString();
  group.FromSQL = row->field(1L).Value().toString();
  group.WhereSQL = row->field(2L).Value().toString();
  group.GroupID = row->field(3L).Value().toString();
  group.UseOJSyntax = false;
  const std::u16string groupSQL = group.GetContactsSQL();
  const long records =
      query(u"SELECT COUNT(*) FROM (" + groupSQL + u") AS G")->field(0L).Value().toInt32();
  const std::vector<long> expected = independentTexasCounts(*s_file);
  ASSERT_EQ(expected[0], records);
  ASSERT_GT(expected[1], 0);
  ASSERT_GT(expected[2], 0);

  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(test::nameOf(transport));
    TFormCount form;
    form.RecordID = group.GroupID;
    form.SetGroupSQL(groupSQL);
    form.SetGroupInfo(group);
    form.SetTotalCount(records);
    form.SetMainTable(contactTable());
    connect(form, transport);
    form.SetUserID(utf8ToUtf16(crmdb::kSampleUserId));
    form.SetExcludeDoNotSolicit(true);
    form.SetMergeWith(docw::withSpecificGroup);
    form.SetDeliveryKind(dkEmail);
    form.SetShowMissing(true);
    std::vector<long> shown;
    QString recordLabel, totalPercent;
    PromptAnswer answer;
    answer.workForm = [&](QWidget& f) {
      EXPECT_TRUE(test::serveMessagesUntil([&] { return !form.CountsPending(); }));
      for (const char* name : {"LabelContactsInGroupCount", "LabelExcludedCount",
                               "LabelMissingCount", "LabelTotalCount"})
        shown.push_back(f.findChild<QLabel*>(name)->text().toLong());
      recordLabel = f.findChild<QLabel*>("LabelContactsInGroup")->text();
      totalPercent = f.findChild<QLabel*>("LabelTotalPercent")->text();
      return static_cast<int>(mrCancel);
    };
    prompt_script::pushAnswer(answer);
    EXPECT_EQ(ShowModalFix(form), mrCancel);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(recordLabel, QStringLiteral("Contacts in Group:"));
    EXPECT_EQ(totalPercent.toStdU16String(), PercentText(static_cast<double>(expected[3]) * 100 /
                                                         static_cast<double>(expected[0])));
    EXPECT_TRUE(boxes().empty());
  }
}

TEST_F(CountDialog, CountsAnAccountsContactsByItsBoundId) {
  auto account = query(u"SELECT ACCOUNTID FROM ACCOUNT ORDER BY ACCOUNTID");
  const std::u16string id = account->field(0L).Value().toString();
  const long contacts = query(u"SELECT COUNT(*) FROM CONTACT WHERE ACCOUNTID = '" + id + u"'")
                            ->field(0L)
                            .Value()
                            .toInt32();
  const TLookupInfo info(query(u"SELECT DATA FROM MM_MAINTABLE_REL WHERE TABLENAME = 'ACCOUNT'")
                             ->field(0L)
                             .Value()
                             .toString());
  TFormCount form;
  form.RecordID = id;
  form.SetLookupInfo(info);
  form.SetMainTable(contactTable());
  connect(form, Transport::Native);
  form.SetMergeWith(docw::withAccount);
  form.SetDeliveryKind(dkPrinter);
  PromptAnswer answer;
  long shown = -1;
  answer.workForm = [&](QWidget& f) {
    shown = f.findChild<QLabel*>("LabelContactsInGroupCount")->text().toLong();
    EXPECT_EQ(f.findChild<QLabel*>("LabelContactsInGroup")->text(),
              QStringLiteral("Contacts in Account:"));
    return static_cast<int>(mrCancel);
  };
  prompt_script::pushAnswer(answer);
  ShowModalFix(form);
  EXPECT_EQ(shown, contacts);
}

TEST_F(CountDialog, AFailedCountIsShownAndTheOwnerWindowHearsOfTheShow) {
  bool shown = false;
  MessageWindow owner(u"TOwnerProbe", u"", [&](HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == 0x8002) shown = true;
    return DefWindowProcW(window, message, w, l);
  });
  SetLibraryOwnerWnd(owner.handle());
  TFormCount form;  // no transport was ever bound
  form.SetMainTable(contactTable());
  form.SetMergeWith(docw::withCurrentEntity);
  PromptAnswer answer;
  answer.workForm = [&](QWidget& f) {
    EXPECT_TRUE(test::serveMessagesUntil([&] { return shown && !f.isVisible(); }));
    return static_cast<int>(mrCancel);
  };
  prompt_script::pushAnswer(answer);
  ShowModalFix(form);
  SetLibraryOwnerWnd(nullptr);
  EXPECT_EQ(boxes(),
            std::vector<std::u16string>{u"The data transport type was not correctly configured."});
}

TEST_F(CountDialog, TransportTypesWithoutATransportShowTheirBoxes) {
  TFormCount form;
  form.SetTransportType(ttSockets);
  form.SetConnectionString(u"x");
  form.SetTransportType(ttUndefined);
  form.SetConnectionString(u"y");
  EXPECT_EQ(boxes(), (std::vector<std::u16string>{u"The Sockets transport type is unsupported.",
                                                  u"The transport type has not been defined."}));
}

}  // namespace
}  // namespace qdx
