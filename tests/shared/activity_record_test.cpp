// The activity and user-activity row writers, column by column.
#include "shared/activity_record.h"

#include <gtest/gtest.h>

#include "platform/ado/connection.h"
#include "platform/base/unicode.h"
#include "tests/common/test_support.h"

namespace qdx {
namespace {

class ActivityRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_conn = ado::Connection::create();
    m_conn->OpenNew(u"Provider=SQLite;Data Source=" + utf8ToUtf16((qdx::test::makeTempDir("act") / "crm.db").string()));
    // DESCRIPTION is a wide column here, NOTES a narrow one, to see the column-type rule at work.
    m_conn->Execute(u"CREATE TABLE ACTIVITY (ACTIVITYID CHAR(12) NOT NULL PRIMARY KEY, TYPE INTEGER, ACCOUNTID CHAR(12), "
                    u"CONTACTID CHAR(12) DEFAULT 'unset', OPPORTUNITYID CHAR(12), PROJECTID CHAR(12), ACCOUNTNAME VARCHAR(128), "
                    u"CONTACTNAME VARCHAR(64) DEFAULT 'unset', OPPORTUNITYNAME VARCHAR(64), PHONENUMBER VARCHAR(32), "
                    u"PRIORITY VARCHAR(64), CATEGORY VARCHAR(64), STARTDATE DATETIME, DURATION INTEGER, "
                    u"DESCRIPTION NVARCHAR(64), ALARM CHAR(1), ALARMTIME DATETIME, ACTIVITYBASEDON CHAR(12), PROCESSID CHAR(12), "
                    u"PROCESSNODE VARCHAR(64), RECURRING CHAR(1), RECURITERATIONS INTEGER, RECURPERIOD INTEGER, "
                    u"RECURPERIODSPEC INTEGER, RECURSKIP VARCHAR(255), TIMELESS CHAR(1), ROLLOVER CHAR(1), USERID CHAR(12), "
                    u"ORIGINALDATE DATETIME, CREATEDATE DATETIME, CREATEUSER CHAR(12), MODIFYDATE DATETIME, "
                    u"MODIFYUSER CHAR(12), NOTES VARCHAR(255), LONGNOTES NTEXT, ATTACHMENT CHAR(1), FOREIGNID1 VARCHAR(64), "
                    u"FOREIGNID2 VARCHAR(64), FOREIGNID3 VARCHAR(64), FOREIGNID4 VARCHAR(64), LEADID CHAR(12) DEFAULT 'unset', "
                    u"LEADNAME VARCHAR(64) DEFAULT 'unset')");
    m_conn->Execute(u"CREATE TABLE USER_ACTIVITY (ACTIVITYID CHAR(12), USERID CHAR(12), CONFIRMED CHAR(1))");
  }

  ado::RecordsetPtr empty(const char16_t* table) {
    auto rs = ado::Recordset::create();
    rs->Open(std::u16string(u"SELECT * FROM ") + table + u" WHERE 1=2", m_conn, ado::adOpenStatic, ado::adLockBatchOptimistic);
    return rs;
  }
  // The row as the database holds it after the batch went out.
  ado::RecordsetPtr sent(ado::Recordset& rs, const char16_t* table) {
    rs.UpdateBatch();
    return m_conn->Execute(std::u16string(u"SELECT * FROM ") + table);
  }
  static std::u16string text(ado::Recordset& rs, const char16_t* column) { return rs.field(column).Value().toString(); }
  static bool isNull(ado::Recordset& rs, const char16_t* column) { return rs.field(column).Value().vt == VT_NULL; }

  ado::ConnectionPtr m_conn;
};

TEST_F(ActivityRecordTest, WritesEveryColumnByItsRule) {
  TActivityRecord w;
  ASSERT_EQ(w.ColumnNames().size(), 42u);
  EXPECT_EQ(w.ColumnNames()[0], u"ACTIVITYID");
  EXPECT_EQ(w.ColumnNames()[41], u"LEADNAME");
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
  auto rs = empty(u"ACTIVITY");
  w.AddToRecordset(*rs);
  auto row = sent(*rs, u"ACTIVITY");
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
  EXPECT_EQ(text(*row, u"NOTES"), u"Call \u20AC? back");
  EXPECT_TRUE(isNull(*row, u"ALARMTIME"));  // a date of 0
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
  auto rs = empty(u"ACTIVITY");
  w.AddToRecordset(*rs);
  w.Clear();
  EXPECT_EQ(w.EntityTable, "CONTACT");
  EXPECT_TRUE(w.EntityID.empty());
  auto row = sent(*rs, u"ACTIVITY");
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
  auto rs = empty(u"USER_ACTIVITY");
  TUserActivityRecord w;
  ASSERT_EQ(w.ColumnNames(), (std::vector<std::u16string>{u"ACTIVITYID", u"CONFIRMED", u"USERID"}));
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
  auto row = m_conn->Execute(u"SELECT 1");
  rs->UpdateBatch();
  row = m_conn->Execute(u"SELECT ACTIVITYID, CONFIRMED, USERID FROM USER_ACTIVITY ORDER BY rowid");
  const char16_t* letters[] = {u"T", u"F", u"D", u"T"};
  for (int i = 0; i < 4; ++i, row->MoveNext()) EXPECT_EQ(text(*row, u"CONFIRMED"), letters[i]);
  row->MoveLast();
  EXPECT_TRUE(isNull(*row, u"ACTIVITYID"));
  EXPECT_TRUE(isNull(*row, u"USERID"));
}

}  // namespace
}  // namespace qdx
