// The HISTORY row writer, column by column.
#include "shared/history_record.h"

#include <gtest/gtest.h>

#include "platform/ado/connection.h"
#include "platform/base/unicode.h"
#include "tests/common/test_support.h"

namespace qdx {
namespace {

class HistoryRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_conn = ado::Connection::create();
    m_conn->OpenNew(u"Provider=SQLite;Data Source=" + utf8ToUtf16((qdx::test::makeTempDir("hist") / "crm.db").string()));
    std::u16string sql = u"CREATE TABLE HISTORY (HISTORYID CHAR(12) NOT NULL PRIMARY KEY";
    const THistoryRecord writer;
    for (const auto& c : writer.ColumnNames()) {
      if (c == u"HISTORYID") continue;
      if (c == u"TYPE" || c == u"DURATION" || c == u"ATTACHMENTCOUNT") sql += u", " + c + u" INTEGER";
      else if (c.find(u"DATE") != std::u16string::npos) sql += u", " + c + u" DATETIME";
      else if (c == u"USERDEF2" || c == u"USERDEF3") sql += u", " + c + u" VARCHAR(80) DEFAULT 'unset'";
      else sql += u", " + c + u" VARCHAR(255)";
    }
    m_conn->Execute(sql + u")");
    m_rs = ado::Recordset::create();
    m_rs->Open(u"SELECT * FROM HISTORY WHERE 1=2", m_conn, ado::adOpenStatic, ado::adLockBatchOptimistic);
  }
  ado::RecordsetPtr sent() {
    m_rs->UpdateBatch();
    return m_conn->Execute(u"SELECT * FROM HISTORY");
  }
  static std::u16string text(ado::Recordset& rs, const char16_t* column) { return rs.field(column).Value().toString(); }
  static bool isNull(ado::Recordset& rs, const char16_t* column) { return rs.field(column).Value().vt == VT_NULL; }

  ado::ConnectionPtr m_conn;
  ado::RecordsetPtr m_rs;
};

TEST_F(HistoryRecordTest, HasTheColumnsInOrder) {
  const THistoryRecord writer;
  const auto& c = writer.ColumnNames();
  ASSERT_EQ(c.size(), 41u);
  EXPECT_EQ(c[0], u"HISTORYID");
  EXPECT_EQ(c[12], u"DURATION");
  EXPECT_EQ(c[25], u"CREATEUSER");
  EXPECT_EQ(c[34], u"USERDEF2");
  EXPECT_EQ(c[40], u"ATTACHMENTCOUNT");
}

TEST_F(HistoryRecordTest, RequiresAHistoryIdAndAddsNothingWithout) {
  THistoryRecord w;
  try {
    w.AddToRecordset(*m_rs);
    FAIL();
  } catch (const EHistoryRecordError& e) {
    EXPECT_EQ(e.message(), "The HistoryID cannot be undefined.");
  }
  EXPECT_EQ(m_rs->RecordCount(), 0);
}

TEST_F(HistoryRecordTest, DefaultsWriteNullAndSetValuesWriteThemselves) {
  THistoryRecord w;
  w.HistoryID = "HQDX10000001";
  w.AddToRecordset(*m_rs);
  w.Clear();
  EXPECT_EQ(w.Type, -1);
  w.HistoryID = "HQDX10000002";
  w.Type = 262154;
  w.Duration = 0;
  w.AttachmentCount = 1;
  w.Timeless = true;
  w.Attachment = true;
  w.CreateUser = u"\u0416enya";  // handed over as a wide text even for a narrow column
  w.Category = u"\u0416enya";    // through the column-type rule
  w.UserDef1 = u"SEC1";
  w.CompletedDate = 45306.5;
  w.LongNotes = {u"one"};
  w.AddToRecordset(*m_rs);
  auto row = sent();
  EXPECT_TRUE(isNull(*row, u"TYPE"));
  EXPECT_TRUE(isNull(*row, u"DURATION"));
  EXPECT_TRUE(isNull(*row, u"ATTACHMENTCOUNT"));
  EXPECT_TRUE(isNull(*row, u"CREATEUSER"));
  EXPECT_TRUE(isNull(*row, u"LONGNOTES"));
  EXPECT_EQ(text(*row, u"TIMELESS"), u"F");
  EXPECT_EQ(text(*row, u"USERDEF2"), u"unset");
  row->MoveNext();
  EXPECT_EQ(row->field(u"TYPE").Value().toInt32(), 262154);
  EXPECT_EQ(row->field(u"DURATION").Value().toInt32(), 0);
  EXPECT_EQ(row->field(u"ATTACHMENTCOUNT").Value().toInt32(), 1);
  EXPECT_EQ(text(*row, u"TIMELESS"), u"T");
  EXPECT_EQ(text(*row, u"ATTACHMENT"), u"T");
  EXPECT_EQ(text(*row, u"CREATEUSER"), u"\u0416enya");
  EXPECT_EQ(text(*row, u"CATEGORY"), u"?enya");
  EXPECT_EQ(text(*row, u"USERDEF1"), u"SEC1");
  EXPECT_EQ(text(*row, u"USERDEF2"), u"unset");
  EXPECT_EQ(text(*row, u"USERDEF3"), u"unset");
  EXPECT_DOUBLE_EQ(row->field(u"COMPLETEDDATE").Value().date, 45306.5);
  EXPECT_EQ(text(*row, u"LONGNOTES"), u"one\r\n");
}

}  // namespace
}  // namespace qdx
