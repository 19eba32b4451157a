// A connection's result bounds: a result past its rows or bytes fails while it
// loads, on every provider, and the connection goes on serving statements, in a
// transaction too.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ado/ado_error.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/base/unicode.h"
#include "tests/common/pg_cluster.h"
#include "tests/common/test_support.h"

namespace qdx::ado {
namespace {

std::u16string sqliteDatabase() {
  const std::u16string connection =
      u"Provider=SQLite;Data Source=" +
      utf8ToUtf16((qdx::test::makeTempDir("bounds") / "crm.db").string());
  Connection::create()->OpenNew(connection);
  return connection;
}

// This process's peak memory since the last reset, in bytes.
std::uint64_t peakMemory() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) << 10;
  return 0;
}
void resetPeakMemory() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

struct Provider {
  const char* name;
  std::function<std::u16string()> newDatabase;
};
void PrintTo(const Provider& p, std::ostream* os) {
  *os << p.name;
}

class ResultBoundsTest : public ::testing::TestWithParam<Provider> {
 protected:
  void SetUp() override {
    m_conn = Connection::create();
    m_conn->Open(GetParam().newDatabase());
    run(u"CREATE TABLE NOTE (NOTEID INTEGER NOT NULL PRIMARY KEY, BODY VARCHAR(200))");
    // Five rows of 100 bytes each.
    for (int i = 1; i <= 5; ++i)
      run(u"INSERT INTO NOTE VALUES (" + utf8ToUtf16(std::to_string(i)) + u", '" +
          std::u16string(100, u'a' + i) + u"')");
  }
  void run(const std::u16string& sql) {
    m_conn->Execute(sql, nullptr, adCmdText | adExecuteNoRecords);
  }
  // The rows of the query, or "rows"/"bytes" for the bound it passed.
  std::string load(const char16_t* sql) {
    auto rs = Recordset::create();
    rs->putCursorLocation(adUseClient);
    try {
      rs->Open(sql, m_conn, adOpenStatic, adLockBatchOptimistic, adCmdText);
    } catch (const ResultTooLarge& e) {
      EXPECT_GT(m_conn->errors().Count(), 0);
      return e.rows() ? "rows" : "bytes";
    }
    return std::to_string(rs->RecordCount());
  }

  ConnectionPtr m_conn;
};

TEST_P(ResultBoundsTest, AResultPastItsBoundsFailsAndTheConnectionGoesOn) {
  const struct Case {
    std::uint64_t rows, bytes;
    const char* outcome;
  } cases[] = {
      {5, 500, "5"},       // just within both
      {4, 10000, "rows"},  // one row too many
      {10, 499, "bytes"},  // one byte too many
      {0, 10000, "rows"},
  };
  for (bool transaction : {false, true}) {
    if (transaction) m_conn->BeginTrans();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.bytes) + " bytes" +
                   (transaction ? ", in a transaction" : ""));
      ResultBounds bounds;
      bounds.rows = c.rows;
      bounds.bytes = c.bytes;
      m_conn->putResultBounds(bounds);
      EXPECT_EQ(load(u"SELECT NOTEID, BODY FROM NOTE ORDER BY NOTEID"), c.outcome);
      // The connection serves the next statement, and a changed row stays changed.
      m_conn->putResultBounds({});
      run(u"UPDATE NOTE SET NOTEID = NOTEID + 10");
      EXPECT_EQ(load(u"SELECT NOTEID FROM NOTE WHERE NOTEID > 10"), "5");
      run(u"UPDATE NOTE SET NOTEID = NOTEID - 10");
    }
    if (transaction) m_conn->CommitTrans();
  }
  EXPECT_EQ(load(u"SELECT NOTEID FROM NOTE WHERE NOTEID <= 5"), "5");
}

// A value far past the bytes a result may hold is refused while the database builds
// it, so that memory never holds it: not once the row is read.
TEST_P(ResultBoundsTest, AValuePastTheBytesIsRefusedBeforeItIsBuilt) {
  const bool sqlite = std::string(GetParam().name) == "SQLite";
  // 64 MB each, as text and as binary, alone and beside the table's rows.
  const std::vector<const char16_t*> huge =
      sqlite ? std::vector<const char16_t*>{u"SELECT zeroblob(67108864)",
                                            u"SELECT randomblob(67108864)",
                                            u"SELECT replace(printf('%.*c', 1000, 'x'), 'x', "
                                            u"printf('%.*c', 67109, 'y'))",
                                            u"SELECT NOTEID, BODY || zeroblob(67108864) AS B "
                                            u"FROM NOTE ORDER BY NOTEID"}
             : std::vector<const char16_t*>{
                   u"SELECT repeat('x', 67108864)", u"SELECT decode(repeat('ab', 33554432), 'hex')",
                   u"SELECT NOTEID, BODY || repeat('x', 67108864) AS B FROM NOTE ORDER BY NOTEID",
                   u"SELECT string_to_array(repeat('x', 67108864), ',');"};
  ResultBounds bounds;
  bounds.bytes = 1u << 20;
  m_conn->putResultBounds(bounds);
  resetPeakMemory();
  const std::uint64_t before = peakMemory();
  for (const char16_t* sql : huge) {
    SCOPED_TRACE(utf16ToUtf8(sql));
    EXPECT_EQ(load(sql), "bytes");
  }
  EXPECT_LT(peakMemory(), before + (32u << 20));
  // Within the bound the rows load as before, a statement's closing ';' too.
  EXPECT_EQ(load(u"SELECT NOTEID, BODY FROM NOTE WHERE NOTEID <> 0 ORDER BY NOTEID;"), "5");
  EXPECT_EQ(load(u"SELECT NOTEID, BODY, NOTEID AS N2 FROM NOTE -- all of them"), "5");
}

INSTANTIATE_TEST_SUITE_P(Providers, ResultBoundsTest,
                         ::testing::Values(Provider{"SQLite", sqliteDatabase},
                                           Provider{"PostgreSQL",
                                                    qdx::test::createPostgresDatabase}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qdx::ado
