// The mail-merge data source: the job's database file, which is an SQLite
// database whatever its extension, opened read-only and queried with the SQL
// the caller gives in Access quoting ([x] and `x`), of which only one SELECT
// is accepted. Records are read through a forward cursor, so walking them in
// order costs one step each and holds one record in memory. One thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qdx::word {

class DataSource {
 public:
  // name: the file (may be empty, then the connection's "Data Source" or
  // "DBQ"); sql: empty for every row of the database's first table.
  static std::shared_ptr<DataSource> open(const std::u16string& name, const std::u16string& connection,
                                          const std::u16string& sql);
  ~DataSource();
  DataSource(const DataSource&) = delete;
  DataSource& operator=(const DataSource&) = delete;

  const std::vector<std::u16string>& columns() const { return m_columns; }
  // Column index by name ignoring case, -1 when there is none.
  int columnIndex(std::u16string_view name) const;
  long recordCount();
  // Moves to record n (1-based); false when there is no such record.
  bool seek(long n);
  // The current record's values as UTF-8 (NULL reads as empty).
  const std::vector<std::string>& values() const { return m_values; }
  const std::string& fileName() const { return m_file; }

  // "[a b]" and "`a b`" become "\"a b\""; exposed for the tests.
  static std::string translateSql(const std::u16string& sql);
  // The value of key in a "k=v;k=v" connection text, ignoring case; empty when absent.
  static std::u16string connectionValue(const std::u16string& connection, std::u16string_view key);

 private:
  DataSource() = default;

  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_stmt = nullptr;
  std::string m_file, m_sql;
  std::vector<std::u16string> m_columns;
  std::vector<std::string> m_values;
  long m_position = 0;  // 0: before the first record
  long m_count = -1;
};

}  // namespace qdx::word
