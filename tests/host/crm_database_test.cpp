// The sample CRM database: its tables, its data and qdxhost db init.
#include "host/crmdb/crm_database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/crmdb/sample_groups.h"
#include "platform/ado/ado_error.h"
#include "platform/ado/connection.h"
#include "platform/ado/provider.h"
#include "platform/ado/recordset.h"
#include "platform/base/unicode.h"
#include "platform/com/safearray.h"
#include "shared/scrambler.h"
#include "tests/common/pg_cluster.h"
#include "tests/common/test_support.h"

namespace qdx::crmdb {
namespace {

class CrmDatabaseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_file = new std::filesystem::path(qdx::test::makeTempDir("crm") / "crm.db");
    createSampleDatabase(*s_file, SampleOptions{200});
  }
  static void TearDownTestSuite() { delete s_file; }
  void SetUp() override {
    m_conn = ado::Connection::create();
    m_conn->Open(connectionStringFor(*s_file));
  }
  long count(const std::u16string& sql) {
    return m_conn->Execute(sql)->field(0L).Value().toInt32();
  }
  std::u16string first(const std::u16string& sql) {
    return m_conn->Execute(sql)->field(0L).Value().toString();
  }

  static std::filesystem::path* s_file;
  ado::ConnectionPtr m_conn;
};
std::filesystem::path* CrmDatabaseTest::s_file = nullptr;

TEST_F(CrmDatabaseTest, HoldsEveryTableTheSystemReadsOrWrites) {
  const char* tables[] = {"PLUGIN",
                          "PLUGINATTACHMENT",
                          "LIBRARYDOCS",
                          "LIBRARYDIRS",
                          "QDX_RELEASEDPLUGINS",
                          "USEROPTIONS",
                          "USEROPTIONDEF",
                          "SECCODE",
                          "SECRIGHTS",
                          "USERINFO",
                          "USERSECURITY",
                          "PICKLIST",
                          "MM_MAINTABLE",
                          "MM_MAINTABLE_FIELD",
                          "MM_MAINTABLE_REL",
                          "CONTACT",
                          "ACCOUNT",
                          "ADDRESS",
                          "LEAD",
                          "LEAD_ADDRESS",
                          "OPPORTUNITY",
                          "OPPORTUNITY_CONTACT",
                          "OPPORTUNITY_PRODUCT",
                          "PRODUCT",
                          "EXCHANGERATE",
                          "ACTIVITY",
                          "USER_ACTIVITY",
                          "HISTORY",
                          "ATTACHMENT",
                          "SITEKEYS"};
  auto names = m_conn->session().tableNames();
  for (const char* t : tables)
    EXPECT_NE(std::find(names.begin(), names.end(), t), names.end()) << t;
  // The writers' tables have exactly the columns of their row writers.
  EXPECT_EQ(m_conn->session().tableColumns("ACTIVITY").size(), 42u);
  EXPECT_EQ(m_conn->session().tableColumns("HISTORY").size(), 41u);
  EXPECT_EQ(m_conn->session().tableColumns("ATTACHMENT").size(), 24u);
  EXPECT_EQ(m_conn->session().tableColumns("USER_ACTIVITY").size(), 3u);
}

TEST_F(CrmDatabaseTest, SampleDataCoversWhatMergesNeed) {
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM CONTACT"), 200);
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM CONTACT A1 LEFT JOIN ADDRESS A2 ON A1.ADDRESSID = "
                  u"A2.ADDRESSID WHERE A2.ADDRESSID IS NULL"),
            0);
  EXPECT_GT(count(u"SELECT COUNT(*) FROM CONTACT WHERE DONOTSOLICIT = 'T'"), 0);
  EXPECT_GT(count(u"SELECT COUNT(*) FROM CONTACT WHERE EMAIL IS NULL"), 0);
  EXPECT_GT(count(u"SELECT COUNT(*) FROM ADDRESS WHERE ISMAILING = 'T' AND ISPRIMARY = 'F'"), 0);
  EXPECT_GT(count(u"SELECT COUNT(*) FROM LEAD"), 0);
  EXPECT_GT(count(u"SELECT COUNT(*) FROM OPPORTUNITY_PRODUCT A1 INNER JOIN PRODUCT A2 ON "
                  u"A1.PRODUCTID = A2.PRODUCTID"),
            0);
  EXPECT_GT(count(u"SELECT COUNT(*) FROM OPPORTUNITY_CONTACT"), 0);
  // The engine's user query finds the sample user with an address.
  EXPECT_EQ(first(u"SELECT A1.USERNAME FROM USERINFO A1 INNER JOIN ADDRESS A2 ON A1.ADDRESSID = "
                  u"A2.ADDRESSID WHERE A1.USERID = 'UQDX10000001'"),
            u"Lee Hughes");
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM PICKLIST WHERE PICKLISTID = (SELECT ITEMID FROM PICKLIST "
                  u"WHERE TEXT = 'Template Types')"),
            4);
  EXPECT_EQ(first(u"SELECT ADDRESSTABLE_NAME FROM MM_MAINTABLE WHERE MAINTABLE_NAME = 'LEAD'"),
            u"LEAD_ADDRESS");
  EXPECT_EQ(first(u"SELECT RATE FROM EXCHANGERATE WHERE CURRENCYCODE = 'EUR'"), u"0.92");
  // Each sample e-mail template carries one file of its own.
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM PLUGINATTACHMENT A1 INNER JOIN PLUGIN A2 ON A1.PLUGINID = "
                  u"A2.PLUGINID WHERE A1.TYPE = 0 AND A2.NAME LIKE '% E-mail' AND A1.DATA IS NOT "
                  u"NULL"),
            2);
}

TEST_F(CrmDatabaseTest, EveryGroupDefinitionRuns) {
  auto groups = m_conn->Execute(
      u"SELECT A1.NAME, A2.SELECTSQL, A2.FROMSQL, A2.WHERESQL FROM PLUGIN A1 "
      u"INNER JOIN QDX_GROUPDEF A2 ON A1.PLUGINID = A2.PLUGINID WHERE A1.TYPE IN (8, 23)");
  ASSERT_GE(groups->RecordCount(), 5);
  for (; !groups->atEOF(); groups->MoveNext()) {
    std::u16string sql = u"SELECT " + groups->field(1L).Value().toString() + u" FROM " +
                         groups->field(2L).Value().toString();
    if (groups->field(3L).Value().vt != VT_NULL)
      sql += u" WHERE " + groups->field(3L).Value().toString();
    EXPECT_NO_THROW(m_conn->Execute(sql)) << utf16ToUtf8(sql);
  }
  EXPECT_GT(count(u"SELECT COUNT(A1.CONTACTID) FROM CONTACT A1 {oj LEFT OUTER JOIN ADDRESS A2 ON "
                  u"(A1.ADDRESSID = A2.ADDRESSID)} WHERE A2.STATE = 'TX'"),
            0);
}

TEST_F(CrmDatabaseTest, AGroupsQueryPartsAreReadByItsId) {
  const std::u16string texas =
      first(u"SELECT PLUGINID FROM PLUGIN WHERE NAME = 'Texas Contacts' AND TYPE = 8");
  const auto parts = readGroupQueryParts(*m_conn, texas);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->PluginID, texas);
  EXPECT_EQ(parts->Family, 0);
  EXPECT_EQ(parts->MainTable, u"CONTACT");
  EXPECT_EQ(parts->SelectSQL, u"A1.CONTACTID");
  EXPECT_EQ(parts->FromSQL,
            u"CONTACT A1 {oj LEFT OUTER JOIN ADDRESS A2 ON (A1.ADDRESSID = A2.ADDRESSID)}");
  EXPECT_EQ(parts->WhereSQL, u"A2.STATE = 'TX'");
  EXPECT_EQ(parts->OrderBySQL, u"A1.LASTNAME");
  EXPECT_EQ(parts->Parameters, u"");
  const std::u16string accounts =
      first(u"SELECT PLUGINID FROM PLUGIN WHERE NAME = 'All Accounts' AND TYPE = 8");
  EXPECT_EQ(readGroupQueryParts(*m_conn, accounts)->Family, 1);
  // The id is a bound value: a quote in it finds nothing rather than changing the query.
  EXPECT_FALSE(readGroupQueryParts(*m_conn, u"X' OR '1'='1"));
  EXPECT_FALSE(readGroupQueryParts(*m_conn, u""));
}

TEST_F(CrmDatabaseTest, NativeConnectionInfoNamesTheProvider) {
  const std::string scrambled = utf16ToUtf8(first(u"call qdx_GetNativeConnInfo"));
  const std::string plain = CryptString(scrambled, "", false);
  EXPECT_EQ(plain.rfind("Provider=SQLite;Data Source=/", 0), 0u) << plain;
}

TEST_F(CrmDatabaseTest, NewKeysFollowTheSampleKeys) {
  const std::u16string key = first(u"call qdx_DBIDs('CONTACT', 1)");
  EXPECT_EQ(count(u"SELECT COUNT(*) FROM CONTACT WHERE CONTACTID = '" + key + u"'"), 0);
  EXPECT_EQ(key.size(), 12u);
}

// The same seed gives the same rows in PostgreSQL, and its PL/pgSQL procedures
// answer as the embedded provider's do.
TEST(CrmDatabasePostgresTest, HoldsTheSameRowsAndAnswersTheProceduresAlike) {
  const SampleOptions options{40, 7};
  const auto file = qdx::test::makeTempDir("pg") / "crm.db";
  createSampleDatabase(file, options);
  const std::u16string server = qdx::test::createPostgresDatabase();
  loadSampleDatabase(server, options);
  auto sqlite = ado::Connection::create();
  sqlite->Open(connectionStringFor(file));
  auto pg = ado::Connection::create();
  pg->Open(server);

  auto dump = [](ado::Connection& c, const std::string& table) {
    const auto columns = c.session().tableColumns(table);
    std::string order;
    for (size_t i = 1; i <= columns.size(); ++i)
      order += (i > 1 ? ", " : "") + std::to_string(i) + " NULLS FIRST";
    auto rs = c.Execute(utf8ToUtf16("SELECT * FROM " + table + " ORDER BY " + order));
    std::u16string out;
    for (; !rs->atEOF(); rs->MoveNext()) {
      for (long f = 0; f < rs->fields().Count(); ++f) {
        const Variant v = rs->field(f).Value();
        if (v.vt == (VT_ARRAY | VT_UI1)) {
          // Binary columns (the sample templates) compare by their bytes.
          static const char16_t hex[] = u"0123456789abcdef";
          SafeArray view = SafeArray::attach(v.parray);  // borrowed from v
          const std::vector<BYTE> bytes = view.bytes();
          view.detach();
          for (BYTE b : bytes) {
            out += hex[b >> 4];
            out += hex[b & 15];
          }
        } else {
          out += v.vt == VT_NULL ? u"<null>" : v.toString();
        }
        out += u"|";
      }
      out += u"\n";
    }
    return out;
  };
  const auto tables = sqlite->session().tableNames();
  ASSERT_GT(tables.size(), 20u);
  EXPECT_EQ(pg->session().tableNames(), tables);
  for (const std::string& table : tables) {
    if (table == "QDX_SETTINGS") continue;  // the connection information differs, below
    EXPECT_EQ(dump(*pg, table), dump(*sqlite, table)) << table;
  }

  // The native connection information names the server, never the password.
  const std::string info = CryptString(
      utf16ToUtf8(pg->Execute(u"call qdx_GetNativeConnInfo")->field(0L).Value().toString()), "",
      false);
  EXPECT_EQ(info.rfind("Provider=PostgreSQL;Host=", 0), 0u) << info;
  EXPECT_EQ(info.find("Password"), std::string::npos) << info;
  EXPECT_EQ(info.find(qdx::test::postgresPassword()), std::string::npos) << info;

  for (const char16_t* call : {u"call qdx_DBIDs('CONTACT', 2)", u"{call qdx_DBIDs('activity', 1)}",
                               u"exec qdx_DBIDs 'NEWTABLE', 3", u"call qdx_DBIDs('LEAD', 0)"}) {
    auto keys = [&](ado::Connection& c) {
      std::u16string out;
      for (auto rs = c.Execute(call); !rs->atEOF(); rs->MoveNext())
        out += rs->field(0L).Value().toString() + u",";
      return out;
    };
    EXPECT_EQ(keys(*pg), keys(*sqlite)) << utf16ToUtf8(call);
  }
  for (const char16_t* bad : {u"call qdx_DBIDs('CONTACT', 'x')", u"call qdx_DBIDs('CONTACT', -1)",
                              u"call qdx_NoSuchProcedure"}) {
    EXPECT_THROW(sqlite->Execute(bad), ado::AdoError) << utf16ToUtf8(bad);
    EXPECT_THROW(pg->Execute(bad), ado::AdoError) << utf16ToUtf8(bad);
  }
  for (ado::Connection* c : {sqlite.get(), pg.get()}) {
    c->Execute(u"call qdx_SetGlobalID('G1')");
    c->Execute(u"exec sp_QDXSetContext 'merge'");
    auto rs = c->Execute(u"SELECT QDX_GLOBALID() AS G, QDX_CONTEXT() AS C");
    EXPECT_EQ(rs->field(u"G").Value().toString(), u"G1");
    EXPECT_EQ(rs->field(u"C").Value().toString(), u"merge");
    c->Execute(u"call qdx_ClearGlobalID");
    EXPECT_EQ(c->Execute(u"SELECT QDX_GLOBALID()")->field(0L).Value().vt, VT_NULL);
  }

  // The statements the engine makes for a database that is not Oracle, and the groups.
  for (const char16_t* sql :
       {u"SELECT TOP 1 OPPORTUNITYID FROM OPPORTUNITY_CONTACT WHERE (CONTACTID <> 'x')",
        u"SELECT COUNT(*) FROM CONTACT WHERE (EMAIL IS NULL OR EMAIL = '')",
        u"SELECT COUNT(A1.CONTACTID) FROM CONTACT A1 {oj LEFT OUTER JOIN ADDRESS A2 ON "
        u"(A1.ADDRESSID = A2.ADDRESSID)} WHERE A2.STATE = 'TX'",
        u"SELECT A1.NAME, A2.SELECTSQL, A2.FROMSQL FROM PLUGIN A1 INNER JOIN QDX_GROUPDEF A2 ON "
        u"A1.PLUGINID = A2.PLUGINID WHERE A1.TYPE IN (8, 23) ORDER BY A1.NAME"}) {
    auto a = pg->Execute(sql);
    auto b = sqlite->Execute(sql);
    EXPECT_EQ(a->field(0L).Value().toString(), b->field(0L).Value().toString()) << utf16ToUtf8(sql);
  }
  auto groups = pg->Execute(
      u"SELECT A2.SELECTSQL, A2.FROMSQL, A2.WHERESQL FROM PLUGIN A1 INNER JOIN QDX_GROUPDEF A2 "
      u"ON A1.PLUGINID = A2.PLUGINID");
  for (; !groups->atEOF(); groups->MoveNext()) {
    std::u16string sql = u"SELECT " + groups->field(0L).Value().toString() + u" FROM " +
                         groups->field(1L).Value().toString();
    if (groups->field(2L).Value().vt != VT_NULL)
      sql += u" WHERE " + groups->field(2L).Value().toString();
    EXPECT_EQ(pg->Execute(sql)->RecordCount(), sqlite->Execute(sql)->RecordCount())
        << utf16ToUtf8(sql);
  }
  // Loading again into a database with tables is refused, and nothing is lost.
  EXPECT_THROW(loadSampleDatabase(server, options), CrmDbError);
  EXPECT_EQ(dump(*pg, "CONTACT"), dump(*sqlite, "CONTACT"));
}

// Two connections asking for keys at once never get the same one: the PL/pgSQL
// procedure locks the counter row until it has moved it on.
TEST(CrmDatabasePostgresTest, TwoConnectionsAtOnceNeverGetTheSameKey) {
  const std::u16string server = qdx::test::createPostgresDatabase();
  loadSampleDatabase(server, SampleOptions{5, 1});
  std::vector<std::u16string> keys[2];
  std::string failures[2];
  auto take = [&](int n) {
    try {
      auto c = ado::Connection::create();
      c->Open(server);
      for (int i = 0; i < 20; ++i)
        for (auto rs = c->Execute(u"call qdx_DBIDs('HISTORY', 7)"); !rs->atEOF(); rs->MoveNext())
          keys[n].push_back(rs->field(0L).Value().toString());
    } catch (const std::exception& e) {
      failures[n] = e.what();
    }
  };
  std::thread first(take, 0), second(take, 1);
  first.join();
  second.join();
  EXPECT_EQ(failures[0] + failures[1], "");
  std::vector<std::u16string> all = keys[0];
  all.insert(all.end(), keys[1].begin(), keys[1].end());
  ASSERT_EQ(all.size(), 280u);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

TEST(CrmDatabaseBuildTest, SameSeedSameDataAndExistingFilesAreKept) {
  const auto dir = qdx::test::makeTempDir("seed");
  createSampleDatabase(dir / "a.db", SampleOptions{50, 7});
  createSampleDatabase(dir / "b.db", SampleOptions{50, 7});
  auto dump = [](const std::filesystem::path& f) {
    std::string out;
    qdx::test::runCommand(
        "sqlite3 '" + f.string() +
            "' 'SELECT * FROM CONTACT; SELECT * FROM ADDRESS; SELECT * FROM OPPORTUNITY_PRODUCT'",
        &out);
    return out;
  };
  EXPECT_EQ(dump(dir / "a.db"), dump(dir / "b.db"));
  EXPECT_FALSE(dump(dir / "a.db").empty());
  EXPECT_THROW(createSampleDatabase(dir / "a.db", SampleOptions{5}), CrmDbError);
  EXPECT_NO_THROW(createSampleDatabase(dir / "a.db", SampleOptions{5, 1, true}));
  EXPECT_THROW(createSampleDatabase(dir / "c.db", SampleOptions{-1}), CrmDbError);
  EXPECT_FALSE(std::filesystem::exists(dir / "c.db"));
}

TEST(QdxHostTest, DbInitMakesTheDatabaseSqliteCounts) {
  const auto file = qdx::test::makeTempDir("host") / "crm.db";
  using qdx::test::runProgram;
  std::string log;
  ASSERT_EQ(runProgram("qdxhost", "db init '" + file.string() + "' --contacts 120", &log), 0)
      << log;
  std::string out;
  qdx::test::runCommand("sqlite3 '" + file.string() + "' 'select count(*) from CONTACT'", &out);
  EXPECT_EQ(out, "120\n");
  EXPECT_NE(runProgram("qdxhost", "db init '" + file.string() + "'"), 0);
  EXPECT_EQ(runProgram("qdxhost", "db init --contacts x"), 2);
  EXPECT_NE(runProgram("qdxhost", "nonsense"), 0);
}

TEST(QdxHostTest, DbInitForceReplacesOnlyARegularFile) {
  namespace fs = std::filesystem;
  const auto dir = qdx::test::makeTempDir("force");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  qdx::test::writeFile(dir / "target.txt", "keep");
  fs::create_symlink(dir / "target.txt", dir / "link.db");
  std::vector<std::string> refused = {"folder", "fifo", "link.db"};
  // A device node where the test may make one (as root).
  if (::mknod((dir / "device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
    refused.push_back("device");
  for (const std::string& name : refused) {
    const fs::path path = dir / name;
    const auto before = fs::symlink_status(path).type();
    std::string log;
    const std::string arguments = "db init '" + path.string() + "' --force";
    EXPECT_NE(qdx::test::runProgram("qdxhost", arguments, &log), 0) << name;
    EXPECT_NE(log.find("not a regular file"), std::string::npos) << log;
    EXPECT_EQ(fs::symlink_status(path).type(), before) << name;
  }
  EXPECT_EQ(qdx::test::readFile(dir / "target.txt"), "keep");
  // A plain file is replaced.
  qdx::test::writeFile(dir / "old.db", "old");
  std::string log;
  const std::string replace = "db init '" + (dir / "old.db").string() + "' --force --contacts 1";
  EXPECT_EQ(qdx::test::runProgram("qdxhost", replace, &log), 0) << log;
  EXPECT_NE(qdx::test::readFile(dir / "old.db"), "old");
}

}  // namespace
}  // namespace qdx::crmdb
