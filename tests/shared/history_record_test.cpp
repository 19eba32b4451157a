// The HISTORY row writer, column by column.
#include "shared/history_record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/shared/crm_table_fixture.h"

namespace qdx {
namespace {

using ::testing::UnorderedElementsAreArray;

// USERDEF2 and USERDEF3 get a default to see that they receive no value.
class HistoryRecordTest : public test::CrmTableTest {
 protected:
  void SetUp() override {
    CrmTableTest::SetUp();
    createTable("HISTORY", {{"USERDEF2", "VARCHAR(80) DEFAULT 'unset'"},
                            {"USERDEF3", "VARCHAR(80) DEFAULT 'unset'"}});
    m_rs = empty("HISTORY");
  }
  ado::RecordsetPtr sent() { return CrmTableTest::sent(*m_rs, "HISTORY", "HISTORYID"); }

  ado::RecordsetPtr m_rs;
};

TEST_F(HistoryRecordTest, HasTheSchemasColumns) {
  EXPECT_THAT(THistoryRecord::ColumnNames(),
              UnorderedElementsAreArray(test::SchemaTable::read("HISTORY").wideColumns()));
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
  w.Category = u"\u0416enya";    // whole, as every text column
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
  EXPECT_EQ(text(*row, u"CATEGORY"), u"\u0416enya");
  EXPECT_EQ(text(*row, u"USERDEF1"), u"SEC1");
  EXPECT_EQ(text(*row, u"USERDEF2"), u"unset");
  EXPECT_EQ(text(*row, u"USERDEF3"), u"unset");
  EXPECT_DOUBLE_EQ(row->field(u"COMPLETEDDATE").Value().date, 45306.5);
  EXPECT_EQ(text(*row, u"LONGNOTES"), u"one\r\n");
}

}  // namespace
}  // namespace qdx
