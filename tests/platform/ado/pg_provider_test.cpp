// The PostgreSQL provider against a private server: the CRM dialect with bound
// values, the types it reports, batch updates, transactions, forward-only reads
// and the errors it gives, the password kept out of them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/ado/ado_error.h"
#include "platform/ado/adox.h"
#include "platform/ado/command.h"
#include "platform/ado/connection.h"
#include "platform/ado/provider.h"
#include "platform/ado/recordset.h"
#include "platform/base/unicode.h"
#include "tests/common/pg_cluster.h"
#include "tests/common/test_support.h"
#include "tests/platform/ado/named_markers.h"

namespace qdx::ado {
namespace {

class PgProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_connectionString = qdx::test::createPostgresDatabase();
    m_conn = Connection::create();
    m_conn->Open(m_connectionString);
    run("CREATE TABLE PERSON (PERSONID CHAR(12) NOT NULL PRIMARY KEY, LASTNAME VARCHAR(32) NOT "
        "NULL, FIRSTNAME VARCHAR(32), AGE INTEGER, BORN TIMESTAMP(3), PHOTO BYTEA, NOTES TEXT, "
        "SCORE DOUBLE PRECISION)");
    run("INSERT INTO PERSON VALUES ('P1', 'Abbot', 'Ann', 41, '1983-04-05 06:07:08', NULL, 'n1', "
        "1.5)");
    run("INSERT INTO PERSON VALUES ('P2', 'Baker', NULL, 35, NULL, '\\x010203', NULL, NULL)");
    run("INSERT INTO PERSON VALUES ('P3', 'Cole', 'Cid', NULL, NULL, NULL, NULL, NULL)");
  }
  void run(const char* sql) {
    m_conn->Execute(utf8ToUtf16(sql), nullptr, adCmdText | adExecuteNoRecords);
  }
  RecordsetPtr query(const char* sql, CursorTypeEnum cursor = adOpenStatic,
                     LockTypeEnum lock = adLockBatchOptimistic) {
    auto rs = Recordset::create();
    rs->Open(utf8ToUtf16(sql), m_conn, cursor, lock, adCmdText);
    return rs;
  }

  std::u16string m_connectionString;
  ConnectionPtr m_conn;
};

TEST_F(PgProviderTest, ColumnsReadWithTheirDataAccessTypes) {
  auto rs = query("SELECT * FROM PERSON WHERE PERSONID = 'P1'");
  struct Case {
    const char16_t* name;
    DataTypeEnum type;
  } cases[] = {{u"PERSONID", adChar},    {u"LASTNAME", adVarChar},    {u"AGE", adInteger},
               {u"BORN", adDBTimeStamp}, {u"PHOTO", adLongVarBinary}, {u"NOTES", adLongVarChar},
               {u"SCORE", adDouble}};
  for (const auto& c : cases) EXPECT_EQ(rs->field(c.name).Type(), c.type) << utf16ToUtf8(c.name);
  EXPECT_EQ(rs->field(u"PERSONID").Value().toString(), u"P1");  // no padding blanks
  EXPECT_EQ(rs->field(u"AGE").Value().toInt32(), 41);
  EXPECT_EQ(rs->field(u"LASTNAME").DefinedSize(), 32);
  EXPECT_DOUBLE_EQ(rs->field(u"SCORE").Value().toDouble(), 1.5);
}

TEST_F(PgProviderTest, DialectAndBoundValues) {
  Command cmd;
  cmd.ActiveConnection = m_conn;
  cmd.CommandText =
      u"SELECT TOP (?) ISNULL(FIRSTNAME, 'none') AS F, UCASE(LASTNAME) AS L FROM PERSON WHERE "
      u"LASTNAME = :NAME OR AGE = ? OR {fn LCASE(LASTNAME)} = :NAME ORDER BY PERSONID";
  cmd.parameters().Append(cmd.CreateParameter(u"top", adInteger, adParamInput, 4, Variant(5)));
  cmd.parameters().Append(cmd.CreateParameter(u":NAME", adVarChar, adParamInput, 32,
                                              Variant(u"Cole'; DROP TABLE PERSON; --")));
  cmd.parameters().Append(cmd.CreateParameter(u"age", adInteger, adParamInput, 4, Variant(35)));
  auto rs = cmd.Execute();
  ASSERT_EQ(rs->RecordCount(), 1);
  EXPECT_EQ(rs->field(u"F").Value().toString(), u"none");
  EXPECT_EQ(rs->field(u"L").Value().toString(), u"BAKER");

  cmd.CommandText = u"UPDATE PERSON SET AGE = ? WHERE PERSONID = ?";
  cmd.Refresh();
  long affected = 0;
  std::vector<Variant> values{Variant(50), Variant(u"P3")};
  EXPECT_EQ(cmd.Execute(&affected, &values), nullptr);
  EXPECT_EQ(affected, 1);
  auto age = query("SELECT AGE, GETDATE() AS NOW_ FROM [PERSON] WHERE \"PersonId\" = 'P3'");
  EXPECT_EQ(age->field(u"AGE").Value().toInt32(), 50);
  EXPECT_EQ(age->field(u"NOW_").Type(), adDBTimeStamp);
}

TEST_F(PgProviderTest, NamedMarkersTakeOnlyTheirOwnValues) {
  qdx::test::expectNamedMarkersTakeOnlyTheirOwnValues(m_conn);
}

TEST_F(PgProviderTest, BatchUpdatesAndTransactions) {
  auto rs = query("SELECT PERSONID, LASTNAME, AGE FROM PERSON ORDER BY PERSONID");
  rs->field(u"LASTNAME").putValue(Variant(u"Abbott"));
  rs->MoveNext();
  rs->Delete();
  rs->AddNew();
  rs->field(u"PERSONID").putValue(Variant(u"P4"));
  rs->field(u"LASTNAME").putValue(Variant(u"Dunn"));
  rs->UpdateBatch();
  auto check = query("SELECT LASTNAME FROM PERSON ORDER BY PERSONID");
  std::u16string names;
  for (; !check->atEOF(); check->MoveNext())
    names += check->field(u"LASTNAME").Value().toString() + u",";
  EXPECT_EQ(names, u"Abbott,Cole,Dunn,");

  // A failed statement inside a transaction leaves the transaction usable.
  m_conn->BeginTrans();
  run("UPDATE PERSON SET AGE = 1 WHERE PERSONID = 'P1'");
  EXPECT_THROW(run("INSERT INTO PERSON (PERSONID, LASTNAME) VALUES ('P1', 'Twice')"), AdoError);
  run("UPDATE PERSON SET AGE = 2 WHERE PERSONID = 'P3'");
  m_conn->RollbackTrans();
  auto ages = query("SELECT AGE FROM PERSON WHERE PERSONID IN ('P1', 'P3') ORDER BY PERSONID");
  EXPECT_EQ(ages->field(u"AGE").Value().toInt32(), 41);
  m_conn->BeginTrans();
  run("UPDATE PERSON SET AGE = 3 WHERE PERSONID = 'P3'");
  m_conn->CommitTrans();
  EXPECT_EQ(query("SELECT AGE FROM PERSON WHERE PERSONID = 'P3'")->field(u"AGE").Value().toInt32(),
            3);
}

// A NUL in a bound text is refused, never stored cut short at it, whether the value
// comes through a command or a record set's batch update.
TEST_F(PgProviderTest, TextWithANulIsRefusedNotCutShort) {
  const std::u16string withNul(u"Zed\0Evil", 8);
  auto expectRefused = [](const std::function<void()>& write) {
    try {
      write();
      ADD_FAILURE() << "the value was taken";
    } catch (const AdoError& e) {
      EXPECT_EQ(e.hr(), DB_E_CANTCONVERTVALUE);
      EXPECT_NE(utf16ToUtf8(e.description()).find("NUL"), std::string::npos);
    }
  };
  Command cmd;
  cmd.ActiveConnection = m_conn;
  cmd.CommandText = u"UPDATE PERSON SET FIRSTNAME = ? WHERE PERSONID = 'P1'";
  std::vector<Variant> values{Variant(withNul)};
  expectRefused([&] { cmd.Execute(nullptr, &values); });
  auto rs = query("SELECT PERSONID, FIRSTNAME FROM PERSON WHERE PERSONID = 'P3'");
  rs->field(u"FIRSTNAME").putValue(Variant(withNul));
  expectRefused([&] { rs->UpdateBatch(); });

  auto names =
      query("SELECT FIRSTNAME FROM PERSON WHERE PERSONID IN ('P1', 'P3') ORDER BY PERSONID");
  EXPECT_EQ(names->field(u"FIRSTNAME").Value().toString(), u"Ann");
  names->MoveNext();
  EXPECT_EQ(names->field(u"FIRSTNAME").Value().toString(), u"Cid");
  // The connection goes on working after the refusal.
  run("UPDATE PERSON SET FIRSTNAME = 'Cyd' WHERE PERSONID = 'P3'");
}

// A closed connection's server connection serves the next open of the same connection
// string as a new one would: without the last user's transaction, settings or state,
// and knowing the columns another connection added meanwhile. Another login never
// takes it.
TEST_F(PgProviderTest, ClosedConnectionsServeTheNextOpenAsNewOnes) {
  auto value = [](Connection& c, const char16_t* sql) { return c.Execute(sql)->field(0L).Value(); };
  auto first = Connection::create();
  first->Open(m_connectionString);
  const long backend = value(*first, u"SELECT pg_backend_pid()").toInt32();
  first->Execute(u"SET qdx.context = 'de-DE'", nullptr, adCmdText | adExecuteNoRecords);
  auto rs = Recordset::create();
  rs->Open(u"SELECT * FROM PERSON WHERE PERSONID = 'P1'", first, adOpenStatic,
           adLockBatchOptimistic, adCmdText);
  rs->field(u"AGE").putValue(Variant(42));
  rs->UpdateBatch();
  first->BeginTrans();
  first->Execute(u"INSERT INTO PERSON (PERSONID, LASTNAME) VALUES ('P9', 'Left')");
  first->Close();
  run("ALTER TABLE PERSON ADD COLUMN EXTRA VARCHAR(5)");

  auto second = Connection::create();
  second->Open(m_connectionString);
  EXPECT_EQ(value(*second, u"SELECT pg_backend_pid()").toInt32(), backend);
  EXPECT_FALSE(second->InTransaction());
  EXPECT_EQ(value(*second, u"SELECT COUNT(*) FROM PERSON WHERE PERSONID = 'P9'").toInt32(), 0);
  EXPECT_EQ(value(*second, u"SELECT COALESCE(current_setting('qdx.context', true), '')").toString(),
            u"");
  rs = Recordset::create();
  rs->Open(u"SELECT * FROM PERSON WHERE PERSONID = 'P1'", second, adOpenStatic,
           adLockBatchOptimistic, adCmdText);
  rs->field(u"EXTRA").putValue(Variant(u"new"));
  rs->UpdateBatch();
  EXPECT_EQ(value(*m_conn, u"SELECT EXTRA FROM PERSON WHERE PERSONID = 'P1'").toString(), u"new");
  second->Close();

  std::u16string otherLogin = m_connectionString;
  const std::u16string password = utf8ToUtf16(qdx::test::postgresPassword());
  otherLogin.replace(otherLogin.find(password), password.size(), u"Wr0ngPassw0rdValue");
  EXPECT_THROW(Connection::create()->Open(otherLogin), AdoError);
}

// The server restarts while closed connections wait for their next use, and while a
// session holds one it has not sent a statement on yet: each is served at once, on a
// fresh connection in place of a dead one.
TEST(PgRestartTest, SessionsAfterARestartAreServed) {
  const std::u16string cs = qdx::test::createPostgresDatabase();
  auto backend = [](Connection& c) {
    return c.Execute(u"SELECT pg_backend_pid()")->field(0L).Value().toInt32();
  };
  std::vector<ConnectionPtr> open;
  std::set<long> before;
  for (int i = 0; i < 4; ++i) {
    open.push_back(Connection::create());
    open.back()->Open(cs);
    before.insert(backend(*open.back()));
  }
  for (auto& c : open) c->Close();
  // One session has taken a pooled connection and sent nothing on it yet.
  auto taken = Connection::create();
  taken->Open(cs);
  qdx::test::restartPostgres();
  long pid = 0;
  EXPECT_NO_THROW(pid = backend(*taken));
  EXPECT_EQ(before.count(pid), 0u);
  taken->Close();
  for (int i = 0; i < 4; ++i) {
    auto c = Connection::create();
    c->Open(cs);
    long pid = 0;
    EXPECT_NO_THROW(pid = backend(*c)) << i;
    EXPECT_EQ(before.count(pid), 0u) << i;
    c->Close();
  }
}

TEST_F(PgProviderTest, ForwardOnlyReadsEveryRowInBatches) {
  run("CREATE TABLE N (V INTEGER)");
  run("INSERT INTO N SELECT g FROM generate_series(1, 1000) g");
  auto rs = query("SELECT V FROM N ORDER BY V", adOpenForwardOnly, adLockReadOnly);
  long sum = 0, rows = 0;
  for (; !rs->atEOF(); rs->MoveNext(), ++rows) sum += rs->field(u"V").Value().toInt32();
  EXPECT_EQ(rows, 1000);
  EXPECT_EQ(sum, 500500);
}

TEST_F(PgProviderTest, ErrorsCarryTheServersMessageButNeverThePassword) {
  try {
    run("SELECT * FROM NO_SUCH_TABLE");
    FAIL();
  } catch (const AdoError& e) {
    EXPECT_EQ(e.hr(), DB_E_NOTABLE);
    EXPECT_NE(utf16ToUtf8(e.description()).find("no_such_table"), std::string::npos);
  }
  const std::string wrong = "Wr0ngPassw0rdValue";
  auto conn = Connection::create();
  try {
    conn->Open(qdx::test::postgresConnectionString("postgres", wrong));
    FAIL();
  } catch (const AdoError& e) {
    const std::string text = utf16ToUtf8(e.description());
    EXPECT_NE(text.find("password authentication failed"), std::string::npos) << text;
    EXPECT_EQ(text.find(wrong), std::string::npos);
    EXPECT_EQ(text.find(qdx::test::postgresPassword()), std::string::npos);
    for (const auto& entry : conn->errors())
      EXPECT_EQ(utf16ToUtf8(entry.Description).find(wrong), std::string::npos);
  }
}

// A database in another encoding than UTF8 is refused when it is opened, by name and
// encoding, with how to convert it: in SQL_ASCII every look-up would fail on ICU's
// collation.
TEST(PgEncodingTest, ADatabaseNotInUtf8IsRefusedWithItsEncoding) {
  for (const char* encoding : {"SQL_ASCII", "LATIN1"}) {
    SCOPED_TRACE(encoding);
    const std::u16string cs = qdx::test::createPostgresDatabaseIn(encoding);
    const std::string name = utf16ToUtf8(ConnectionProperties::parse(cs).get(u"Database"));
    auto conn = Connection::create();
    try {
      conn->Open(cs);
      ADD_FAILURE() << "opened";
    } catch (const AdoError& e) {
      EXPECT_EQ(utf16ToUtf8(e.description()),
                "The database '" + name + "' is in the encoding " + encoding +
                    "; the CRM database must be in UTF8: dump it with pg_dump and restore the "
                    "dump into a database made with CREATE DATABASE ... ENCODING 'UTF8' "
                    "TEMPLATE template0.");
    }
    EXPECT_FALSE(conn->State() == adStateOpen);
  }
  EXPECT_NO_THROW(Connection::create()->Open(qdx::test::createPostgresDatabaseIn("UTF8")));
}

// The PostgreSQL client is loaded by the first connection to a server, never by a
// program that works on the embedded database only: the case runs where no server was
// reached before.
TEST(PgProviderLoadTest, TheClientLibraryLoadsWithTheFirstServerConnection) {
  if (qdx::test::ranInFreshProcess()) return;
  const auto clientLoaded = [] {
    return ::dlopen("libpq.so.5", RTLD_LAZY | RTLD_NOLOAD) != nullptr;
  };
  auto embedded = Connection::create();
  embedded->OpenNew(u"Provider=SQLite;Data Source=" +
                    utf8ToUtf16((qdx::test::makeTempDir("pgload") / "crm.db").string()));
  embedded->Execute(u"CREATE TABLE T (A INTEGER)", nullptr, adCmdText | adExecuteNoRecords);
  EXPECT_FALSE(clientLoaded());

  auto server = Connection::create();
  server->Open(qdx::test::createPostgresDatabase());
  EXPECT_TRUE(clientLoaded());
  EXPECT_EQ(server->Provider(), u"PostgreSQL");
}

TEST(PgAdoxTest, CreatesTheDatabaseItsTablesColumnsAndIndexes) {
  // A database of its own name on the shared test server.
  std::u16string cs = qdx::test::createPostgresDatabase();
  cs.replace(cs.find(u"Database=crm_"), 13, u"Database=adox_");
  adox::Catalog catalog;
  catalog.Create(cs);
  adox::Table table(u"QDXMAILMERGE");
  catalog.appendTable(table);
  adox::Column position(u"POSITION", adWChar, 10);
  position.putProperty(u"Nullable", Variant(false));
  position.putProperty(u"Jet OLEDB:Allow Zero Length", Variant(false));
  table.appendColumn(position);
  adox::Index unique;
  unique.Name = u"POSITION_INDEX";
  unique.Unique = true;
  unique.appendColumn(u"POSITION");
  table.appendIndex(unique);
  table.appendColumn(u"CONTACT_LASTNAME", adVarWChar, 5);
  table.appendColumn(u"SEEN", adDate);

  auto conn = catalog.ActiveConnection();
  const auto columns = conn->session().tableColumns("QDXMAILMERGE");
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[0].name, "POSITION");
  EXPECT_EQ(columns[0].definedSize, 10);
  EXPECT_FALSE(columns[0].nullable);
  EXPECT_EQ(columns[1].definedSize, 5);
  EXPECT_EQ(columns[2].type, adDBTimeStamp);
  const auto indexes = conn->session().tableIndexes("QDXMAILMERGE");
  ASSERT_EQ(indexes.size(), 1u);
  EXPECT_TRUE(indexes[0].unique);
  EXPECT_EQ(indexes[0].columns, std::vector<std::string>{"POSITION"});
  EXPECT_EQ(catalog.tableNames(), std::vector<std::u16string>{u"QDXMAILMERGE"});

  conn->Execute(
      u"INSERT INTO QDXMAILMERGE VALUES ('0000000001', 'Abbot', {ts '2024-01-15 09:00:00'})");
  struct Bad {
    const char16_t* sql;
    HRESULT hr;
  } bad[] = {
      {u"INSERT INTO QDXMAILMERGE VALUES ('0000000002', 'Longer', NULL)", DB_E_ERRORSOCCURRED},
      {u"INSERT INTO QDXMAILMERGE VALUES ('0000000001', 'Twice', NULL)", DB_E_INTEGRITYVIOLATION},
      {u"INSERT INTO QDXMAILMERGE VALUES ('', 'Empty', NULL)", DB_E_INTEGRITYVIOLATION},
  };
  for (const auto& b : bad) {
    EXPECT_THROW(conn->Execute(b.sql), AdoError) << utf16ToUtf8(b.sql);
    EXPECT_EQ(conn->errors().Item(0).Number, b.hr) << utf16ToUtf8(b.sql);
  }
  EXPECT_EQ(conn->Execute(u"SELECT COUNT(*) FROM QDXMAILMERGE")->field(0L).Value().toInt32(), 1);
  catalog.deleteTable(u"QDXMAILMERGE");
  EXPECT_TRUE(catalog.tableNames().empty());
  adox::Catalog again;
  try {
    again.Create(cs);
    FAIL();
  } catch (const AdoError& e) {
    EXPECT_EQ(e.description(), u"Database already exists.");
  }
}

}  // namespace
}  // namespace qdx::ado
