// The SQLite provider: connection strings, bound parameters, errors and the CRM's procedures.
#include "platform/ado/provider.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "platform/ado/command.h"
#include "platform/ado/crm_keys.h"
#include "tests/platform/ado/ado_fixture.h"
#include "tests/platform/ado/named_markers.h"

namespace qdx::ado::test {
namespace {

using ProviderTest = AdoFixture;

std::vector<std::u16string> keys(Connection& c, const char16_t* sql) {
  std::vector<std::u16string> out;
  auto rs = c.Execute(sql);
  for (; !rs->atEOF(); rs->MoveNext()) out.push_back(rs->field(0L).Value().toString());
  return out;
}

TEST(ConnectionStringTest, KeysIgnoreCaseAndValuesMayBeQuoted) {
  auto p = ConnectionProperties::parse(
      u"provider=SQLite; Data Source = \"/tmp/a;b.db\" ;Mode=Read;junk;User ID='x''y'");
  EXPECT_EQ(p.get(u"PROVIDER"), u"SQLite");
  EXPECT_EQ(p.get(u"data source"), u"/tmp/a;b.db");
  EXPECT_EQ(p.get(u"Mode"), u"Read");
  EXPECT_EQ(p.get(u"User ID"), u"x'y");
  EXPECT_FALSE(p.has(u"junk"));
}

TEST_F(ProviderTest, OpensOnlyKnownProvidersAndExistingFiles) {
  auto c = Connection::create();
  try {
    c->Open(u"Provider=Nonesuch;Data Source=" + utf8ToUtf16(m_path));
    FAIL();
  } catch (const AdoError& e) {
    EXPECT_EQ(e.hr(), adErrProviderNotFound);
  }
  EXPECT_THROW(c->Open(u"Provider=SQLite;Data Source=/nonexistent/dir/x.db"), AdoError);
  EXPECT_EQ(c->State(), adStateClosed);
  // No Provider: the embedded default.
  c->Open(u"Data Source=" + utf8ToUtf16(m_path));
  EXPECT_EQ(c->State(), adStateOpen);
  struct stat st {};
  ASSERT_EQ(::stat(m_path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // databases hold users' data
}

TEST_F(ProviderTest, BindsParametersByPositionAndByName) {
  Command cmd;
  cmd.ActiveConnection = m_conn;
  cmd.CommandText =
      u"SELECT LASTNAME FROM PERSON WHERE PERSONID = ? OR LASTNAME = :NAME ORDER BY LASTNAME";
  cmd.parameters().Append(cmd.CreateParameter(u"P", adChar, adParamInput, 12, Variant(u"P1")));
  cmd.parameters().Append(cmd.CreateParameter(u":NAME", adVarChar, adParamInput, 32,
                                              Variant(u"Cole'; DROP TABLE PERSON; --")));
  auto rs = cmd.Execute();
  ASSERT_EQ(rs->RecordCount(), 1);
  EXPECT_EQ(text(*rs, u"LASTNAME"), u"Abbot");
  EXPECT_EQ(count("SELECT COUNT(*) FROM PERSON"), 3);

  cmd.CommandText = u"UPDATE PERSON SET AGE = ? WHERE PERSONID = ?";
  cmd.Refresh();
  ASSERT_EQ(cmd.parameters().Count(), 2);
  long affected = 0;
  std::vector<Variant> values{Variant(50), Variant(u"P3")};
  EXPECT_EQ(cmd.Execute(&affected, &values), nullptr);
  EXPECT_EQ(affected, 1);
  EXPECT_EQ(count("SELECT AGE FROM PERSON WHERE PERSONID = 'P3'"), 50);

  // TOP's marker moves to the end of the statement; its value must go with it.
  cmd.CommandText = u"SELECT TOP (?) LASTNAME FROM PERSON WHERE LASTNAME <> ? ORDER BY LASTNAME";
  cmd.Refresh();
  std::vector<Variant> topValues{Variant(1), Variant(u"Abbot")};
  auto top = cmd.Execute(nullptr, &topValues);
  ASSERT_EQ(top->RecordCount(), 1);
  EXPECT_EQ(text(*top, u"LASTNAME"), u"Baker");
}

TEST_F(ProviderTest, NamedMarkersTakeOnlyTheirOwnValues) {
  qdx::test::expectNamedMarkersTakeOnlyTheirOwnValues(m_conn);
}

TEST_F(ProviderTest, FailuresFillTheErrorsListWithTheProvidersDetails) {
  try {
    run("INSERT INTO PERSON (PERSONID, LASTNAME) VALUES ('P1', 'Dup')");
    FAIL();
  } catch (const AdoError& e) {
    EXPECT_EQ(e.hr(), DB_E_INTEGRITYVIOLATION);
  }
  ASSERT_EQ(m_conn->errors().Count(), 1);
  const Error& err = m_conn->errors().Item(0);
  EXPECT_EQ(err.Number, DB_E_INTEGRITYVIOLATION);
  EXPECT_EQ(err.SQLState, u"23000");
  EXPECT_NE(err.NativeError, 0);
  EXPECT_FALSE(err.Description.empty());
  EXPECT_FALSE(err.Source.empty());

  try {
    run("SELECT * FROM NOSUCHTABLE");
    FAIL();
  } catch (const AdoError& e) {
    EXPECT_EQ(e.hr(), DB_E_NOTABLE);
  }
  EXPECT_EQ(m_conn->errors().Item(0).SQLState, u"42S02");
  // One statement per command: a second one is refused, not run.
  EXPECT_THROW(run("UPDATE PERSON SET AGE = 1; DROP TABLE PERSON"), AdoError);
  EXPECT_EQ(count("SELECT COUNT(*) FROM PERSON"), 3);
}

TEST_F(ProviderTest, TransactionsCommitAndRollBack) {
  m_conn->BeginTrans();
  run("DELETE FROM PERSON WHERE PERSONID = 'P1'");
  m_conn->RollbackTrans();
  EXPECT_EQ(count("SELECT COUNT(*) FROM PERSON"), 3);
  m_conn->BeginTrans();
  EXPECT_THROW(m_conn->BeginTrans(), AdoError);
  run("DELETE FROM PERSON WHERE PERSONID = 'P1'");
  m_conn->CommitTrans();
  EXPECT_EQ(count("SELECT COUNT(*) FROM PERSON"), 2);
  EXPECT_THROW(m_conn->CommitTrans(), AdoError);
}

TEST_F(ProviderTest, KeyProcedureHandsOutDistinctKeysPerTable) {
  auto first = keys(*m_conn, u"call qdx_DBIDs('HISTORY', 3)");
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0], u"HQDX10000001");
  EXPECT_EQ(first[2], u"HQDX10000003");
  auto next = keys(*m_conn, u"{call qdx_DBIDs('history', 2)}");
  EXPECT_EQ(next, (std::vector<std::u16string>{u"HQDX10000004", u"HQDX10000005"}));
  EXPECT_EQ(keys(*m_conn, u"call qdx_DBIDs('ACTIVITY', 1)")[0], u"VQDX10000001");
  EXPECT_EQ(keys(*m_conn, u"call qdx_DBIDs('', 1)")[0],
            u"QQDX10000001");  // a key type without a table
  EXPECT_TRUE(keys(*m_conn, u"call qdx_DBIDs('HISTORY', 0)").empty());
  EXPECT_THROW(m_conn->Execute(u"call qdx_DBIDs('HISTORY', -1)"), AdoError);
  EXPECT_THROW(m_conn->Execute(u"call qdx_DBIDs('HISTORY')"), AdoError);
  // The site code comes from the row "*" when a database has one.
  run("UPDATE SITEKEYS SET SITECODE = 'ZZZZ' WHERE KEYTYPE = 'HISTORY'");
  EXPECT_EQ(keys(*m_conn, u"call qdx_DBIDs('HISTORY', 1)")[0], u"HZZZZ0000006");
  run("INSERT INTO SITEKEYS VALUES ('*', 'Q', 'SITE', 0)");
  EXPECT_EQ(keys(*m_conn, u"call qdx_DBIDs('CONTACT', 1)")[0], u"CSITE0000001");
}

TEST_F(ProviderTest, KeyProcedureRollsBackWithTheCallersTransaction) {
  m_conn->BeginTrans();
  keys(*m_conn, u"call qdx_DBIDs('HISTORY', 5)");
  m_conn->RollbackTrans();
  EXPECT_EQ(keys(*m_conn, u"call qdx_DBIDs('HISTORY', 1)")[0], u"HQDX10000001");
}

// Keys taken by several connections at once, while another holds the write lock for a
// second: each call waits its turn within the busy timeout, and no key is given twice.
TEST_F(ProviderTest, KeysTakenConcurrentlyWaitForAWriterAndNeverRepeat) {
  keys(*m_conn, u"call qdx_DBIDs('HISTORY', 1)");
  auto writer = Connection::create();
  writer->Open(connectionString());
  writer->BeginTrans();
  writer->Execute(u"UPDATE PERSON SET AGE = 1 WHERE PERSONID = 'P1'");
  constexpr int kThreads = 4, kCalls = 8, kPerCall = 3;
  std::vector<std::vector<std::u16string>> taken(kThreads);
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  std::atomic<int> calling{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      try {
        auto c = Connection::create();
        c->Open(connectionString());
        ++calling;
        for (int i = 0; i < kCalls; ++i) {
          // Every other call inside a transaction of the caller's own.
          const bool inTransaction = (t + i) % 2 == 1;
          if (inTransaction) c->BeginTrans();
          for (auto& k : keys(*c, u"call qdx_DBIDs('HISTORY', 3)")) taken[t].push_back(k);
          if (inTransaction) c->CommitTrans();
        }
      } catch (const AdoError& e) {
        failures[t] = utf16ToUtf8(e.description());
      }
    });
  // The writer lets go once every thread is on its way to the keys it holds up.
  EXPECT_TRUE(qdx::test::waitUntil([&] { return calling == kThreads; }));
  writer->CommitTrans();
  for (auto& th : threads) th.join();
  std::set<std::u16string> distinct;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[t], "") << "thread " << t;
    distinct.insert(taken[t].begin(), taken[t].end());
  }
  EXPECT_EQ(distinct.size(), size_t{kThreads * kCalls * kPerCall});
  // No key was skipped either: the counter went on by exactly the keys handed out.
  EXPECT_EQ(keys(*m_conn, u"call qdx_DBIDs('HISTORY', 1)")[0],
            utf8ToUtf16(formatKey("H", "QDX1", 2 + kThreads * kCalls * kPerCall)));
}

// "Busy Timeout" (milliseconds) bounds the wait for another writer; a value that is
// no number of milliseconds is refused when the connection opens.
TEST_F(ProviderTest, BusyTimeoutBoundsTheWaitForAnotherWriter) {
  auto writer = Connection::create();
  writer->Open(connectionString());
  writer->BeginTrans();
  auto impatient = Connection::create();
  impatient->Open(connectionString() + u";Busy Timeout=50");
  EXPECT_THROW(keys(*impatient, u"call qdx_DBIDs('HISTORY', 1)"), AdoError);
  writer->CommitTrans();
  EXPECT_EQ(keys(*impatient, u"call qdx_DBIDs('HISTORY', 1)")[0], u"HQDX10000001");
  for (const char16_t* bad : {u"soon", u"-1", u"5s"})
    EXPECT_THROW(Connection::create()->Open(connectionString() + u";Busy Timeout=" + bad), AdoError)
        << utf16ToUtf8(bad);
}

TEST_F(ProviderTest, SessionProceduresSetWhatTheSqlFunctionsRead) {
  run("call qdx_SetGlobalID('SECCODE00001')");
  EXPECT_EQ(keys(*m_conn, u"SELECT QDX_GLOBALID()")[0], u"SECCODE00001");
  run("call qdx_ClearGlobalID()");
  EXPECT_EQ(m_conn->Execute(u"SELECT QDX_GLOBALID()")->field(0L).Value().vt, VT_NULL);
  run("{call sp_QDXSETCONTEXT('de-DE')}");
  EXPECT_EQ(keys(*m_conn, u"SELECT QDX_CONTEXT()")[0], u"de-DE");
  // Procedure arguments can be bound as well.
  Command cmd;
  cmd.ActiveConnection = m_conn;
  cmd.CommandText = u"qdx_SetGlobalID";
  cmd.CommandType = adCmdStoredProc;
  cmd.parameters().Append(cmd.CreateParameter(u"ID", adChar, adParamInput, 12, Variant(u"X'Y")));
  cmd.Execute();
  EXPECT_EQ(keys(*m_conn, u"SELECT QDX_GLOBALID()")[0], u"X'Y");
  EXPECT_THROW(run("call qdx_NoSuchProcedure()"), AdoError);
}

TEST_F(ProviderTest, NativeConnectionInfoComesFromTheSettingsTable) {
  auto rs = m_conn->Execute(u"call qdx_GetNativeConnInfo");
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->RecordCount(), 0);
  run("CREATE TABLE QDX_SETTINGS (NAME VARCHAR(64) PRIMARY KEY, VALUE VARCHAR(1024))");
  run("INSERT INTO QDX_SETTINGS VALUES ('NativeConnInfo', 'A1B2C3')");
  EXPECT_EQ(keys(*m_conn, u"call qdx_GetNativeConnInfo")[0], u"A1B2C3");
}

TEST_F(ProviderTest, TopAndOuterJoinEscapesRun) {
  auto rs = m_conn->Execute(
      u"SELECT TOP 2 P.LASTNAME FROM {oj PERSON P LEFT OUTER JOIN PERSON Q ON P.PERSONID = "
      u"Q.PERSONID} ORDER BY P.LASTNAME DESC");
  ASSERT_EQ(rs->RecordCount(), 2);
  EXPECT_EQ(text(*rs, u"LASTNAME"), u"Cole");
  EXPECT_EQ(keys(*m_conn, u"SELECT ISNULL(FIRSTNAME, 'none') FROM PERSON WHERE PERSONID = 'P2'")[0],
            u"none");
}

// A job's long id list finds the same rows, in the same order, however its values
// are spelt.
TEST_F(ProviderTest, LongLiteralListsFindTheSameRows) {
  const std::vector<std::string> odd = {"O'B", "a\"b", "c\\d", "Zoë", "t\tab"};
  for (const std::string& id : odd) {
    std::string quoted;
    for (char c : id) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    run(("INSERT INTO PERSON (PERSONID, LASTNAME) VALUES ('" + quoted + "', 'x')").c_str());
  }
  std::string list;
  for (int i = 0; i < 200; ++i) list += "'Q" + std::to_string(i) + "', ";
  for (const std::string& id : odd) {
    std::string quoted;
    for (char c : id) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    list += "'" + quoted + "', ";
  }
  list += "'P3', 'P1'";
  const std::string select = "SELECT PERSONID FROM PERSON WHERE PERSONID IN (" + list;
  const std::vector<std::u16string> found = keys(*m_conn, utf8ToUtf16(select + ")").c_str());
  // A NULL among the values keeps the list as it is written.
  EXPECT_EQ(found, keys(*m_conn, utf8ToUtf16(select + ", NULL)").c_str()));
  std::vector<std::u16string> expected = {u"P1", u"P3"};
  for (const std::string& id : odd) expected.push_back(utf8ToUtf16(id));
  std::sort(expected.begin(), expected.end());
  std::vector<std::u16string> sorted = found;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, expected);
  EXPECT_EQ(
      keys(*m_conn,
           utf8ToUtf16("SELECT PERSONID FROM PERSON WHERE PERSONID NOT IN (" + list + ")").c_str()),
      std::vector<std::u16string>{u"P2"});
}

}  // namespace
}  // namespace qdx::ado::test
