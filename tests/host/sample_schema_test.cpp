// The schema file of the sample database: what qdxhost db init stores as PLUGIN row
// 'XMLSCHEMA', read back by an independent XML parser, and qdxhost db schema, which
// stores it anew and clears a rebuild request.
#include "host/crmdb/sample_schema.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/crmdb/crm_database.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/com/safearray.h"
#include "tests/common/pg_cluster.h"
#include "tests/common/test_support.h"

namespace qdx::crmdb {
namespace {

using qdx::test::runCommand;
using qdx::test::runProgram;

// Reads the stored schema with Debian's Python and lists, per line, CONTACT's joins
// (type, hidden, from field, to table, to field) and the row's DATACODE and MODIFYDATE.
std::string describeStoredSchema(const std::filesystem::path& db) {
  const std::string script = db.parent_path() / "read_schema.py";
  const std::string text =
      "import sqlite3, sys, xml.etree.ElementTree as ET\n"
      "row = sqlite3.connect(sys.argv[1]).execute(\n"
      "    \"SELECT DATA, DATACODE, MODIFYDATE FROM PLUGIN WHERE PLUGINID = "
      "'XMLSCHEMA'\").fetchone()\n"
      "root = ET.fromstring(row[0])\n"
      "tables = {t.get('name'): t for t in root}\n"
      "contact = tables['CONTACT']\n"
      "print(contact.get('displayname'), len(contact.find('Fields')),"
      " [f.get('name') for f in contact.find('CalcFields')])\n"
      "for j in contact.find('JoinData').findall('Join'):\n"
      "    to = j.find('To')\n"
      "    assert to.get('table') in tables, to.get('table')\n"
      "    print(j.get('type'), j.get('hidden'), j.find('From').get('field'), to.get('table'),"
      " to.get('field'), to.get('tabledisplayname'))\n"
      "print('DATACODE', row[1])\n"
      "print('MODIFYDATE', row[2])\n";
  std::ofstream(script) << text;
  std::string out;
  EXPECT_EQ(runCommand("/usr/bin/python3 '" + script + "' '" + db.string() + "'", &out), 0) << out;
  return out;
}

TEST(SampleSchema, DbInitStoresItAndPythonReadsContactWithItsJoins) {
  const auto db = qdx::test::makeTempDir("schema") / "crm.db";
  std::string log;
  ASSERT_EQ(runProgram("qdxhost", "db init '" + db.string() + "' --contacts 3", &log), 0) << log;
  const std::string described = describeStoredSchema(db);
  EXPECT_NE(described.find("Contact 23 ['FULLNAME']\n"), std::string::npos) << described;
  // CONTACT joins ACCOUNT, which joins CONTACT back; the creator's join is hidden.
  EXPECT_NE(described.find("left FALSE ACCOUNTID ACCOUNT ACCOUNTID Account\n"), std::string::npos)
      << described;
  EXPECT_NE(described.find("left TRUE CREATEUSER USERINFO USERID User\n"), std::string::npos)
      << described;
  EXPECT_NE(described.find("DATACODE None\n"), std::string::npos) << described;
}

TEST(SampleSchema, DbSchemaStoresItAnewAndClearsTheRebuildRequest) {
  const auto db = qdx::test::makeTempDir("schema") / "crm.db";
  std::string log;
  ASSERT_EQ(runProgram("qdxhost", "db init '" + db.string() + "' --contacts 3", &log), 0) << log;
  runCommand("sqlite3 '" + db.string() +
                 "' \"UPDATE PLUGIN SET DATA = 'stale', DATACODE = 'rebuild_schema' WHERE "
                 "PLUGINID = 'XMLSCHEMA'\"",
             &log);
  ASSERT_EQ(runProgram("qdxhost", "db schema '" + db.string() + "'", &log), 0) << log;
  const std::string described = describeStoredSchema(db);
  EXPECT_NE(described.find("DATACODE None\n"), std::string::npos) << described;
  // Stored now, so later than the sample data's dates.
  EXPECT_EQ(described.find("MODIFYDATE 2023"), std::string::npos) << described;

  // A missing row is made again.
  runCommand("sqlite3 '" + db.string() + "' \"DELETE FROM PLUGIN WHERE PLUGINID = 'XMLSCHEMA'\"",
             &log);
  ASSERT_EQ(runProgram("qdxhost", "db schema '" + db.string() + "'", &log), 0) << log;
  EXPECT_NE(describeStoredSchema(db).find("Contact 23"), std::string::npos);

  EXPECT_NE(runProgram("qdxhost", "db schema '" + (db.parent_path() / "none.db").string() + "'"),
            0);
  EXPECT_EQ(runProgram("qdxhost", "db schema --all"), 2);
}

TEST(SampleSchema, AServerDatabaseStoresItAnewToo) {
  const std::u16string server = qdx::test::createPostgresDatabase();
  loadSampleDatabase(server, SampleOptions{3});
  auto connection = ado::Connection::create();
  connection->Open(server);
  connection->Execute(
      u"UPDATE PLUGIN SET DATA = NULL, DATACODE = 'REBUILD_SCHEMA' WHERE PLUGINID = 'XMLSCHEMA'");
  storeSchema(server);
  auto rs = connection->Execute(u"SELECT DATA, DATACODE FROM PLUGIN WHERE PLUGINID = 'XMLSCHEMA'");
  ASSERT_FALSE(rs->atEOF());
  EXPECT_TRUE(rs->field(1L).Value().isNull());
  const Variant data = rs->field(0L).Value();
  ASSERT_EQ(data.vt, VT_ARRAY | VT_UI1);
  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(data.parray, &copy), S_OK);
  const std::vector<BYTE> stored = SafeArray::attach(copy).bytes();
  EXPECT_EQ(std::string(stored.begin(), stored.end()), sampleSchemaXml());
}

}  // namespace
}  // namespace qdx::crmdb
