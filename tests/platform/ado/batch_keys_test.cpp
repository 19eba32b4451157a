// Changes sent from a record set name their row by the base table's primary key:
// a record set without it may insert, but its updates and deletes are refused
// before anything is written, on every provider.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "platform/ado/ado_error.h"
#include "platform/ado/connection.h"
#include "platform/ado/provider.h"
#include "platform/ado/recordset.h"
#include "platform/base/unicode.h"
#include "tests/common/pg_cluster.h"
#include "tests/common/test_support.h"

namespace qdx::ado {
namespace {

// A new, empty database; its connection string.
std::u16string sqliteDatabase() {
  const std::u16string connection =
      u"Provider=SQLite;Data Source=" +
      utf8ToUtf16((qdx::test::makeTempDir("keys") / "crm.db").string());
  Connection::create()->OpenNew(connection);
  return connection;
}

struct Provider {
  const char* name;
  std::function<std::u16string()> newDatabase;
};
void PrintTo(const Provider& p, std::ostream* os) {
  *os << p.name;
}

class BatchKeysTest : public ::testing::TestWithParam<Provider> {
 protected:
  void SetUp() override {
    m_conn = Connection::create();
    m_conn->Open(GetParam().newDatabase());
    // Every row alike but for its key: a change that a row's other values located
    // would reach them all.
    run("CREATE TABLE PERSON (PERSONID VARCHAR(12) DEFAULT 'NEW' NOT NULL PRIMARY KEY, LASTNAME "
        "VARCHAR(32), NOTES TEXT)");
    for (const char* id : {"P1", "P2", "P3"})
      run(("INSERT INTO PERSON VALUES ('" + std::string(id) + "', 'Same', 'same')").c_str());
  }
  void run(const char* sql) {
    m_conn->Execute(utf8ToUtf16(sql), nullptr, adCmdText | adExecuteNoRecords);
  }
  // The rows as "ID:LASTNAME:NOTES;..." in key order.
  std::string table() {
    std::string out;
    for (auto rs = m_conn->Execute(u"SELECT PERSONID, LASTNAME, NOTES FROM PERSON ORDER BY 1");
         !rs->atEOF(); rs->MoveNext())
      for (long f = 0; f < 3; ++f)
        out += utf16ToUtf8(rs->field(f).Value().toString()) + (f < 2 ? ":" : ";");
    return out;
  }

  ConnectionPtr m_conn;
};

enum class Change { Update, Delete, Insert, InsertAndUpdate, UpdateAtOnce };

TEST_P(BatchKeysTest, ChangesWithoutTheKeyAreRefusedBeforeAnyIsWritten) {
  const std::string before = table();
  const struct Case {
    const char* columns;  // of the record set over row P1
    Change change;
    const char* after;  // empty: refused, the table as before
  } cases[] = {
      {"PERSONID, LASTNAME, NOTES", Change::Update, "P1:Changed:same;P2:Same:same;P3:Same:same;"},
      {"PERSONID, LASTNAME, NOTES", Change::Delete, "P2:Same:same;P3:Same:same;"},
      {"PERSONID, LASTNAME, NOTES", Change::Insert,
       "NEW:Changed:same;P1:Same:same;P2:Same:same;P3:Same:same;"},
      {"PERSONID, LASTNAME, NOTES", Change::UpdateAtOnce,
       "P1:Changed:same;P2:Same:same;P3:Same:same;"},
      // Short columns but no key, then a long column only (no column to match on).
      {"LASTNAME, NOTES", Change::Update, ""},
      {"LASTNAME, NOTES", Change::Delete, ""},
      {"LASTNAME, NOTES", Change::InsertAndUpdate, ""},
      {"LASTNAME, NOTES", Change::UpdateAtOnce, ""},
      {"NOTES", Change::Update, ""},
      {"NOTES", Change::Delete, ""},
      {"LASTNAME, NOTES", Change::Insert,
       "NEW:Changed:same;P1:Same:same;P2:Same:same;P3:Same:same;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.columns) + " / change " +
                 std::to_string(static_cast<int>(c.change)));
    const bool atOnce = c.change == Change::UpdateAtOnce;
    auto rs = Recordset::create();
    rs->Open(utf8ToUtf16("SELECT " + std::string(c.columns) + " FROM PERSON WHERE PERSONID = 'P1'"),
             m_conn, adOpenStatic, atOnce ? adLockOptimistic : adLockBatchOptimistic, adCmdText);
    const long notes = rs->fields().IndexOf(u"NOTES");
    const long name = rs->fields().IndexOf(u"LASTNAME");
    auto send = [&] {
      switch (c.change) {
        case Change::Update:
        case Change::UpdateAtOnce:
          rs->field(name >= 0 ? name : notes).putValue(Variant(u"Changed"));
          rs->Update();
          break;
        case Change::Delete:
          rs->Delete();
          break;
        case Change::InsertAndUpdate:
          rs->field(name).putValue(Variant(u"Changed"));
          rs->Update();
          [[fallthrough]];
        case Change::Insert:
          rs->AddNew({u"LASTNAME", u"NOTES"}, {Variant(u"Changed"), Variant(u"same")});
          break;
      }
      if (!atOnce) rs->UpdateBatch();
    };
    if (*c.after) {
      send();
      EXPECT_EQ(table(), c.after);
    } else {
      try {
        send();
        ADD_FAILURE() << "the change was not refused";
      } catch (const AdoError& e) {
        EXPECT_NE(utf16ToUtf8(e.description()).find(kNoKeyColumns), std::string::npos)
            << utf16ToUtf8(e.description());
        ASSERT_GT(m_conn->errors().Count(), 0);
      }
      EXPECT_EQ(table(), before);
    }
    run("DELETE FROM PERSON WHERE PERSONID = 'NEW'");
    run("UPDATE PERSON SET LASTNAME = 'Same', NOTES = 'same'");
    if (table() != before) run("INSERT INTO PERSON VALUES ('P1', 'Same', 'same')");
    ASSERT_EQ(table(), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Providers, BatchKeysTest,
                         ::testing::Values(Provider{"SQLite", sqliteDatabase},
                                           Provider{"PostgreSQL",
                                                    qdx::test::createPostgresDatabase}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qdx::ado
