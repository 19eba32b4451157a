// The activity and user-activity row writers, column by column.
#include "shared/activity_record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/process.h"
#include "tests/common/test_support.h"
#include "tests/shared/crm_table_fixture.h"

namespace qdx {
namespace {

using ::testing::UnorderedElementsAreArray;

// DESCRIPTION is made a wide column here (NOTES stays narrow) to see that both get their
// text whole; the entity columns get a default to see which ones receive no value.
class ActivityRecordTest : public test::CrmTableTest {
 protected:
  void SetUp() override {
    CrmTableTest::SetUp();
    createTable("ACTIVITY", {{"DESCRIPTION", "NVARCHAR(64)"},
                             {"CONTACTID", "CHAR(12) DEFAULT 'unset'"},
                             {"CONTACTNAME", "VARCHAR(64) DEFAULT 'unset'"},
                             {"LEADID", "CHAR(12) DEFAULT 'unset'"},
                             {"LEADNAME", "VARCHAR(64) DEFAULT 'unset'"}});
    // The ids may be null here, to see what the writer sends for empty ones.
    createTable("USER_ACTIVITY", {{"ACTIVITYID", "CHAR(12)"}, {"USERID", "CHAR(12)"}});
  }
  ado::RecordsetPtr sent(ado::Recordset& rs) { return CrmTableTest::sent(rs, "ACTIVITY", "rowid"); }
};

TEST_F(ActivityRecordTest, WritersHaveTheSchemasColumns) {
  EXPECT_THAT(TActivityRecord::ColumnNames(),
              UnorderedElementsAreArray(test::SchemaTable::read("ACTIVITY").wideColumns()));
  EXPECT_THAT(TUserActivityRecord::ColumnNames(),
              UnorderedElementsAreArray(test::SchemaTable::read("USER_ACTIVITY").wideColumns()));
}

TEST_F(ActivityRecordTest, WritesEveryColumnByItsRule) {
  TActivityRecord w;
  w.ActivityID = "VQDX10000001";
  w.Type = 262147;
  w.AccountID = "AQDX10000001";
  w.EntityID = "CQDX10000001";
  w.AccountName = u"Acme";
  w.EntityName = u"Abbot, Ann";
  w.StartDate = 45306.5;
  w.Alarm = true;
  w.Timeless = true;
  w.UserID = "UQDX10000001";
  w.CreateDate = 45306.25;
  w.LongNotes = {u"a", u"b"};
  w.Description = u"Call \u20AC\u0416 back";  // the euro sign is in Windows-1252, Zhe is not
  w.Notes = u"Call \u20AC\u0416 back";
  auto rs = empty("ACTIVITY");
  std::vector<std::u16string> debug;
  {
    const auto capture = test::replaceUntilExit(
        setDebugOutputHandler, [&](std::u16string_view t) { debug.emplace_back(t); });
    w.AddToRecordset(*rs);
  }
  // The trace says what is done: every text goes whole, narrow columns included.
  EXPECT_THAT(debug, ::testing::Contains(u"Setting as WideString value"));
  EXPECT_THAT(debug, ::testing::Not(::testing::Contains(u"Setting as multibyte string")));
  auto row = sent(*rs);
  EXPECT_EQ(text(*row, u"ACTIVITYID"), u"VQDX10000001");
  EXPECT_EQ(row->field(u"TYPE").Value().toInt32(), 262147);
  EXPECT_EQ(text(*row, u"CONTACTID"), u"CQDX10000001");
  EXPECT_EQ(text(*row, u"CONTACTNAME"), u"Abbot, Ann");
  EXPECT_EQ(text(*row, u"LEADID"), u"unset");  // no value from the writer: the default stays
  EXPECT_EQ(text(*row, u"LEADNAME"), u"unset");
  EXPECT_DOUBLE_EQ(row->field(u"STARTDATE").Value().date, 45306.5);
  EXPECT_EQ(row->field(u"DURATION").Value().toInt32(), 0);  // integers are always written
  EXPECT_EQ(text(*row, u"ALARM"), u"T");
  EXPECT_EQ(text(*row, u"RECURRING"), u"F");
  EXPECT_EQ(text(*row, u"TIMELESS"), u"T");
  EXPECT_EQ(text(*row, u"LONGNOTES"), u"a\r\nb\r\n");
  EXPECT_EQ(text(*row, u"DESCRIPTION"), u"Call \u20AC\u0416 back");
  EXPECT_EQ(text(*row, u"NOTES"), u"Call \u20AC\u0416 back");
  EXPECT_TRUE(isNull(*row, u"ALARMTIME"));   // a date of 0
  EXPECT_TRUE(isNull(*row, u"CREATEUSER"));  // an empty narrow text
  EXPECT_TRUE(isNull(*row, u"PRIORITY"));    // an empty wide text
  EXPECT_TRUE(isNull(*row, u"ACTIVITYBASEDON"));
}

TEST_F(ActivityRecordTest, LeadActivitiesUseTheLeadColumnsAndEmptyUserStaysText) {
  TActivityRecord w;
  w.ActivityID = "VQDX10000002";
  w.EntityTable = "lead";
  w.EntityID = "LQDX10000001";
  w.EntityName = u"Lead, Larry";
  auto rs = empty("ACTIVITY");
  w.AddToRecordset(*rs);
  w.Clear();
  EXPECT_EQ(w.EntityTable, "CONTACT");
  EXPECT_TRUE(w.EntityID.empty());
  auto row = sent(*rs);
  EXPECT_EQ(text(*row, u"LEADID"), u"LQDX10000001");
  EXPECT_EQ(text(*row, u"LEADNAME"), u"Lead, Larry");
  EXPECT_EQ(text(*row, u"CONTACTID"), u"unset");
  EXPECT_EQ(text(*row, u"CONTACTNAME"), u"unset");
  EXPECT_EQ(row->field(u"USERID").Value().vt, VT_BSTR);
  EXPECT_EQ(text(*row, u"USERID"), u"");
}

TEST_F(ActivityRecordTest, RefusesARecordSetThatCannotAddRows) {
  auto rs = ado::Recordset::create();
  rs->Open(u"SELECT * FROM ACTIVITY", m_conn, ado::adOpenStatic, ado::adLockReadOnly);
  TActivityRecord w;
  w.ActivityID = "V1";
  try {
    w.AddToRecordset(*rs);
    FAIL();
  } catch (const EActivityRecordError& e) {
    EXPECT_EQ(e.message(), "The current Recordset does not support adAddNew.");
  }
  EXPECT_EQ(w.ActivityID, "V1");
  TUserActivityRecord u;
  EXPECT_THROW(u.AddToRecordset(*rs), EUserActivityRecordError);
}

TEST_F(ActivityRecordTest, UserActivityConfirmationLetters) {
  auto rs = empty("USER_ACTIVITY");
  TUserActivityRecord w;
  const char* ids[] = {"V0", "V1", "V2"};
  for (std::uint8_t c = 0; c < 3; ++c) {
    w.ActivityID = ids[c];
    w.UserID = "U1";
    w.Confirmed = c;
    w.AddToRecordset(*rs);
    w.Clear();
    EXPECT_EQ(w.Confirmed, 0);
  }
  w.AddToRecordset(*rs);  // empty ids give Null
  rs->UpdateBatch();
  auto row =
      m_conn->Execute(u"SELECT ACTIVITYID, CONFIRMED, USERID FROM USER_ACTIVITY ORDER BY rowid");
  const char16_t* letters[] = {u"T", u"F", u"D", u"T"};
  for (int i = 0; i < 4; ++i, row->MoveNext()) EXPECT_EQ(text(*row, u"CONFIRMED"), letters[i]);
  row->MoveLast();
  EXPECT_TRUE(isNull(*row, u"ACTIVITYID"));
  EXPECT_TRUE(isNull(*row, u"USERID"));
}

}  // namespace
}  // namespace qdx
