// The ATTACHMENT row writer, column by column.
#include "shared/attachment_record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/com/safearray.h"
#include "tests/shared/crm_table_fixture.h"

namespace qdx {
namespace {

using ::testing::UnorderedElementsAreArray;

// FILENAME is made a wide column here (DESCRIPTION stays narrow) to see that both get their
// text whole.
class AttachmentRecordTest : public test::CrmTableTest {
 protected:
  void SetUp() override {
    CrmTableTest::SetUp();
    createTable("ATTACHMENT", {{"FILENAME", "NVARCHAR(255)"}});
    m_rs = empty("ATTACHMENT");
  }
  ado::RecordsetPtr sent() { return CrmTableTest::sent(*m_rs, "ATTACHMENT", "ATTACHID"); }

  ado::RecordsetPtr m_rs;
};

TEST_F(AttachmentRecordTest, HasTheSchemasColumns) {
  EXPECT_THAT(TAttachmentRecord::ColumnNames(),
              UnorderedElementsAreArray(test::SchemaTable::read("ATTACHMENT").wideColumns()));
}

TEST_F(AttachmentRecordTest, RequiresAnAttachId) {
  TAttachmentRecord w;
  try {
    w.AddToRecordset(*m_rs);
    FAIL();
  } catch (const EAttachmentRecordError& e) {
    EXPECT_EQ(e.message(), "The AttachID cannot be undefined.");
  }
  EXPECT_EQ(m_rs->RecordCount(), 0);
}

TEST_F(AttachmentRecordTest, WritesDataTypeSizeAndContent) {
  TAttachmentRecord w;
  w.AttachID = "XQDX10000001";
  w.AddToRecordset(*m_rs);  // the defaults
  w.Clear();
  w.AttachID = "XQDX10000002";
  w.DataType = true;
  w.FileSize = 0;
  w.FileName = u"Letter \u0416.docx";
  w.Description = u"Letter \u0416";
  w.HistoryID = "HQDX10000001";
  w.AttachDate = 45306.5;
  w.Data() = {1, 2, 3};
  w.AddToRecordset(*m_rs);
  w.Clear();
  EXPECT_TRUE(w.Data().empty());
  auto row = sent();
  EXPECT_EQ(text(*row, u"DATATYPE"), u"R");
  EXPECT_TRUE(isNull(*row, u"FILESIZE"));
  EXPECT_TRUE(isNull(*row, u"DATA"));
  EXPECT_TRUE(isNull(*row, u"ATTACHDATE"));
  EXPECT_TRUE(isNull(*row, u"FILENAME"));
  row->MoveNext();
  EXPECT_EQ(text(*row, u"DATATYPE"), u"D");
  EXPECT_EQ(row->field(u"FILESIZE").Value().toInt32(), 0);
  EXPECT_EQ(text(*row, u"FILENAME"), u"Letter \u0416.docx");
  EXPECT_EQ(text(*row, u"DESCRIPTION"), u"Letter \u0416");
  EXPECT_EQ(text(*row, u"HISTORYID"), u"HQDX10000001");
  EXPECT_DOUBLE_EQ(row->field(u"ATTACHDATE").Value().date, 45306.5);
  Variant data = row->field(u"DATA").Value();
  ASSERT_EQ(data.vt, VT_ARRAY | VT_UI1);
  SafeArray bytes = SafeArray::attach(data.parray);
  EXPECT_EQ(bytes.bytes(), (std::vector<BYTE>{1, 2, 3}));
  bytes.detach();
}

}  // namespace
}  // namespace qdx
