// The mail-merge data source: the job's database file, a Jet database (an SQLite
// file here, whatever its extension) opened read-only through the platform's
// data access, and queried with the one SELECT the caller gives in Access
// quoting ([x] and `x`). Its records are read forward only, one at a time, so
// that memory does not grow with them: moving back runs the query again, and the
// count is taken when it opens, by stepping a second copy of it. One thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qdx::ado {
class Connection;
class Recordset;
}  // namespace qdx::ado

namespace qdx::word {

class DataSource {
 public:
  // name: the file (may be empty, then the connection's "Data Source" or
  // "DBQ"); sql: empty for every row of the database's first table.
  static std::shared_ptr<DataSource> open(const std::u16string& name,
                                          const std::u16string& connection,
                                          const std::u16string& sql);
  ~DataSource();
  DataSource(const DataSource&) = delete;
  DataSource& operator=(const DataSource&) = delete;

  const std::vector<std::u16string>& columns() const { return m_columns; }
  // Column index by name ignoring case, -1 when there is none.
  int columnIndex(std::u16string_view name) const;
  long recordCount();
  // Moves to record n (1-based); false when there is no such record. Cheap
  // forward; a move back reads from the first record again.
  bool seek(long n);
  // The current record's values as UTF-8 (NULL reads as empty).
  const std::vector<std::string>& values() const { return m_values; }
  const std::string& fileName() const { return m_file; }

 private:
  DataSource() = default;

  std::shared_ptr<ado::Recordset> openRecords() const;

  std::shared_ptr<ado::Connection> m_connection;
  std::u16string m_source;  // the SELECT, or the table when m_table
  bool m_table = false;
  std::shared_ptr<ado::Recordset> m_records;
  std::string m_file;
  std::vector<std::u16string> m_columns;
  std::vector<std::string> m_values;  // of record m_position
  std::u16string m_text;              // a text value on its way into m_values
  long m_position = 0;                // 0: no record read
  long m_row = 0;                     // the record set's current record; 0 at its end
  long m_count = -1;                  // -1 until counted
};

}  // namespace qdx::word
