// The ATTACHMENT row writer, column by column.
#include "shared/attachment_record.h"

#include <gtest/gtest.h>

#include "platform/ado/connection.h"
#include "platform/base/unicode.h"
#include "platform/com/safearray.h"
#include "tests/common/test_support.h"

namespace qdx {
namespace {

class AttachmentRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_conn = ado::Connection::create();
    m_conn->OpenNew(u"Provider=SQLite;Data Source=" + utf8ToUtf16((qdx::test::makeTempDir("att") / "crm.db").string()));
    m_conn->Execute(u"CREATE TABLE ATTACHMENT (ATTACHID CHAR(12) NOT NULL PRIMARY KEY, ATTACHDATE DATETIME, "
                    u"ACCOUNTID CHAR(12), CONTACTID CHAR(12), OPPORTUNITYID CHAR(12), DESCRIPTION VARCHAR(255), "
                    u"DATATYPE CHAR(1), FILESIZE INTEGER, FILENAME NVARCHAR(255), USERID CHAR(12), DATA BLOB, "
                    u"CONTRACTID CHAR(12), DEFECTID CHAR(12), DOCUMENTTYPE VARCHAR(64), PROCEDUREID CHAR(12), "
                    u"PRODUCTID CHAR(12), RMAID CHAR(12), TICKETID CHAR(12), HISTORYID CHAR(12), MODIFYDATE DATETIME, "
                    u"MODIFYUSER CHAR(12), CREATEDATE DATETIME, CREATEUSER CHAR(12), LEADID CHAR(12))");
    m_rs = ado::Recordset::create();
    m_rs->Open(u"SELECT * FROM ATTACHMENT WHERE 1=2", m_conn, ado::adOpenStatic, ado::adLockBatchOptimistic);
  }
  ado::RecordsetPtr sent() {
    m_rs->UpdateBatch();
    return m_conn->Execute(u"SELECT * FROM ATTACHMENT ORDER BY ATTACHID");
  }
  static std::u16string text(ado::Recordset& rs, const char16_t* column) { return rs.field(column).Value().toString(); }
  static bool isNull(ado::Recordset& rs, const char16_t* column) { return rs.field(column).Value().vt == VT_NULL; }

  ado::ConnectionPtr m_conn;
  ado::RecordsetPtr m_rs;
};

TEST_F(AttachmentRecordTest, RequiresAnAttachId) {
  TAttachmentRecord w;
  ASSERT_EQ(w.ColumnNames().size(), 24u);
  EXPECT_EQ(w.ColumnNames()[10], u"DATA");
  EXPECT_EQ(w.ColumnNames()[23], u"LEADID");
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
  EXPECT_EQ(text(*row, u"DESCRIPTION"), u"Letter ?");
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
