// A scratch SQLite database with a small CRM-like table for the data-access tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/base/unicode.h"
#include "tests/common/test_support.h"

namespace qdx::ado::test {

class AdoFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    m_path = (qdx::test::makeTempDir("ado") / "crm.db").string();
    m_conn = Connection::create();
    m_conn->OpenNew(connectionString());
    run("CREATE TABLE PERSON (PERSONID CHAR(12) NOT NULL PRIMARY KEY, LASTNAME VARCHAR(32) NOT "
        "NULL, "
        "FIRSTNAME NVARCHAR(32), AGE INTEGER, BORN DATETIME, PHOTO BLOB, NOTES TEXT)");
    run("INSERT INTO PERSON VALUES ('P1', 'Abbot', 'Ann', 41, '1983-04-05 06:07:08', NULL, 'n1')");
    run("INSERT INTO PERSON VALUES ('P2', 'Baker', NULL, 35, NULL, x'010203', NULL)");
    run("INSERT INTO PERSON VALUES ('P3', 'Cole', 'Cid', NULL, NULL, NULL, NULL)");
  }

  std::u16string connectionString() const {
    return u"Provider=SQLite;Data Source=" + utf8ToUtf16(m_path);
  }
  void run(const char* sql) {
    m_conn->Execute(utf8ToUtf16(sql), nullptr, adCmdText | adExecuteNoRecords);
  }
  RecordsetPtr query(const char* sql, LockTypeEnum lock = adLockBatchOptimistic) {
    auto rs = Recordset::create();
    rs->Open(utf8ToUtf16(sql), m_conn, adOpenStatic, lock, adCmdText);
    return rs;
  }
  long count(const char* sql) {
    auto rs = m_conn->Execute(utf8ToUtf16(sql));
    return rs->field(0).Value().toInt32();
  }
  std::u16string text(Recordset& rs, const char16_t* field) {
    return rs.field(field).Value().toString();
  }

  std::string m_path;
  ConnectionPtr m_conn;
};

}  // namespace qdx::ado::test
