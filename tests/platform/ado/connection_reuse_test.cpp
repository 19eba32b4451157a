// The SQLite provider keeps a closed session's connection for the next session on
// the same file: the next one must find it as a new connection would be.
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/ado/ado_error.h"
#include "tests/platform/ado/ado_fixture.h"

namespace qdx::ado::test {
namespace {

namespace fs = std::filesystem;

// How many descriptors of this process are open on the file.
int openDescriptors(const std::string& path) {
  const fs::path file = fs::canonical(path);
  int n = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(entry.path(), ec) == file) ++n;
  }
  return n;
}

// Writes a database of one table and one row with SQLite itself.
void writeDatabase(const std::string& path, const std::string& table) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  const std::string sql =
      "CREATE TABLE " + table + " (A INTEGER); INSERT INTO " + table + " VALUES (1);";
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

class ConnectionReuseTest : public AdoFixture {
 protected:
  ConnectionPtr open(const std::u16string& extra = {}) {
    auto c = Connection::create();
    c->Open(connectionString() + extra);
    return c;
  }
  long count(Connection& c, const std::u16string& sql) {
    return c.Execute(sql)->field(0L).Value().toInt32();
  }
};

TEST_F(ConnectionReuseTest, TheNextSessionOnTheFileTakesTheClosedOnesConnection) {
  m_conn->Close();
  for (int i = 0; i < 5; ++i) {
    auto c = open();
    EXPECT_EQ(count(*c, u"SELECT count(*) FROM PERSON"), 3);
    EXPECT_EQ(openDescriptors(m_path), 1);
    c->Close();
  }
  // Closed sessions leave one connection open, for the next.
  EXPECT_EQ(openDescriptors(m_path), 1);
}

TEST_F(ConnectionReuseTest, NothingASessionLeftReachesTheNext) {
  const std::string other = (fs::path(m_path).parent_path() / "other.db").string();
  writeDatabase(other, "OTHER");
  struct Case {
    const char* name;
    std::u16string leave;   // run by the first session, which then closes
    const char16_t* probe;  // what the next session reads
    long expected;
    bool inTransaction = false;
  } cases[] = {
      {"temporary table", u"CREATE TEMP TABLE SCRATCH (A INTEGER)",
       u"SELECT count(*) FROM sqlite_temp_master", 0},
      {"setting", u"PRAGMA foreign_keys = ON", u"PRAGMA foreign_keys", 0},
      {"setting of a schema", u"PRAGMA main.cache_size = 7",
       u"SELECT cache_size = 7 FROM pragma_cache_size", 0},
      {"attached database", u"ATTACH DATABASE '" + utf8ToUtf16(other) + u"' AS OTHER",
       u"SELECT count(*) FROM pragma_database_list WHERE name = 'OTHER'", 0},
      {"global id", u"call qdx_SetGlobalID('SECCODE00001')", u"SELECT QDX_GLOBALID() IS NULL", 1},
      {"context", u"{call sp_QDXSETCONTEXT('de-DE')}", u"SELECT QDX_CONTEXT() IS NULL", 1},
      {"open transaction", u"INSERT INTO PERSON (PERSONID, LASTNAME) VALUES ('P9', 'Dale')",
       u"SELECT count(*) FROM PERSON", 3, true},
  };
  m_conn->Close();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto first = open();
    if (c.inTransaction) first->BeginTrans();
    first->Execute(c.leave, nullptr, adCmdText | adExecuteNoRecords);
    first->Close();
    auto next = open();
    EXPECT_EQ(count(*next, c.probe), c.expected);
    // The next session can write: no transaction or lock was left behind.
    next->Execute(u"UPDATE PERSON SET AGE = AGE WHERE PERSONID = 'P1'");
    next->Close();
  }
}

TEST_F(ConnectionReuseTest, ADatabaseMadeAnewAtThePathIsReadAnew) {
  // Two files alike in every count SQLite compares (change counter, pages, schema
  // cookie): a connection kept on the first would read the second with the first's
  // cached schema and pages.
  const fs::path dir = fs::path(m_path).parent_path();
  m_conn->Close();
  const std::string path = (dir / "same.db").string();
  const std::string replacement = (dir / "replacement.db").string();
  writeDatabase(replacement, "SECOND");
  auto session = [&](const char16_t* sql) {
    auto c = Connection::create();
    c->Open(u"Provider=SQLite;Data Source=" + utf8ToUtf16(path));
    const long n = count(*c, sql);
    c->Close();
    return n;
  };
  struct Case {
    const char* name;
    void (*remake)(const std::string& path, const std::string& replacement);
  } cases[] = {
      {"removed and made anew",
       [](const std::string& p, const std::string& r) {
         fs::remove(p);
         fs::copy_file(r, p);
       }},
      {"rewritten in place",
       [](const std::string& p, const std::string& r) {
         fs::copy_file(r, p, fs::copy_options::overwrite_existing);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path);
    writeDatabase(path, "FIRST");
    EXPECT_EQ(session(u"SELECT count(*) FROM FIRST"), 1);
    c.remake(path, replacement);
    EXPECT_EQ(session(u"SELECT count(*) FROM SECOND"), 1);
    EXPECT_THROW(session(u"SELECT count(*) FROM FIRST"), AdoError);
  }
}

TEST_F(ConnectionReuseTest, AReaderNeverServesAWriterNorTheOtherWayRound) {
  m_conn->Close();
  auto writer = open();
  writer->Close();
  auto reader = open(u";Mode=Read");
  EXPECT_THROW(reader->Execute(u"DELETE FROM PERSON"), AdoError);
  reader->Close();
  auto next = open();
  next->Execute(u"DELETE FROM PERSON WHERE PERSONID = 'P3'");
  EXPECT_EQ(count(*next, u"SELECT count(*) FROM PERSON"), 2);
}

TEST_F(ConnectionReuseTest, FewConnectionsStayOpen) {
  const fs::path dir = fs::path(m_path).parent_path();
  std::vector<ConnectionPtr> open;
  for (int i = 0; i < 12; ++i) {
    const std::string path = (dir / ("many" + std::to_string(i) + ".db")).string();
    writeDatabase(path, "T");
    auto c = Connection::create();
    c->Open(u"Provider=SQLite;Data Source=" + utf8ToUtf16(path));
    open.push_back(c);
  }
  for (auto& c : open) c->Close();
  int left = 0;
  for (int i = 0; i < 12; ++i)
    left += openDescriptors((dir / ("many" + std::to_string(i) + ".db")).string());
  EXPECT_LE(left, 4);
}

TEST_F(ConnectionReuseTest, SessionsOnManyThreadsEachHaveAConnectionOfTheirOwn) {
  m_conn->Close();
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      const std::u16string id = u"SECCODE0000" + std::u16string(1, char16_t(u'0' + t));
      for (int i = 0; i < 100; ++i) {
        auto c = open();
        c->Execute(u"call qdx_SetGlobalID('" + id + u"')", nullptr, adCmdText | adExecuteNoRecords);
        if (c->Execute(u"SELECT QDX_GLOBALID()")->field(0L).Value().toString() != id) ++wrong;
        if (count(*c, u"SELECT count(*) FROM PERSON") != 3) ++wrong;
        c->Close();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace qdx::ado::test
