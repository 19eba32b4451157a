#include "platform/word/engine/data_source.h"

#include <cstring>
#include <fstream>
#include <cctype>
#include <strings.h>
#include <sqlite3.h>
#include <unicode/uchar.h>

#include "platform/base/unicode.h"
#include "platform/word/engine/word_error.h"

namespace qdx::word {

namespace {

constexpr char kSqliteMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

bool iequal(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (u_foldCase(a[i], U_FOLD_CASE_DEFAULT) != u_foldCase(b[i], U_FOLD_CASE_DEFAULT)) return false;
  return true;
}

std::u16string trim(std::u16string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
  return std::u16string(s.substr(b, e - b));
}

[[noreturn]] void dataSourceError(const std::string& file, const std::string& why) {
  throw WordError(err::kDataSource, "Word could not open the data source \"" + file + "\": " + why);
}

}  // namespace

std::u16string DataSource::connectionValue(const std::u16string& connection, std::u16string_view key) {
  std::size_t start = 0;
  while (start < connection.size()) {
    std::size_t end = connection.find(u';', start);
    if (end == std::u16string::npos) end = connection.size();
    const std::u16string_view item = std::u16string_view(connection).substr(start, end - start);
    const auto eq = item.find(u'=');
    if (eq != std::u16string_view::npos && iequal(trim(item.substr(0, eq)), key)) {
      std::u16string value = trim(item.substr(eq + 1));
      if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      return value;
    }
    start = end + 1;
  }
  return {};
}

std::string DataSource::translateSql(const std::u16string& sql) {
  std::u16string out;
  out.reserve(sql.size());
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char16_t c = sql[i];
    if (c == u'\'' || c == u'"') {
      // A literal or an already quoted name: copied through its closing quote.
      const std::size_t close = sql.find(c, i + 1);
      const std::size_t stop = close == std::u16string::npos ? sql.size() - 1 : close;
      out.append(sql, i, stop - i + 1);
      i = stop;
    } else if (c == u'[' || c == u'`') {
      const char16_t closing = c == u'[' ? u']' : u'`';
      const std::size_t close = sql.find(closing, i + 1);
      if (close == std::u16string::npos) throw WordError(err::kDataSource, "The SQL statement has an unclosed name.");
      out.push_back(u'"');
      for (std::size_t k = i + 1; k < close; ++k) {
        if (sql[k] == u'"') out.push_back(u'"');
        out.push_back(sql[k]);
      }
      out.push_back(u'"');
      i = close;
    } else {
      out.push_back(c);
    }
  }
  return utf16ToUtf8(out);
}

std::shared_ptr<DataSource> DataSource::open(const std::u16string& name, const std::u16string& connection,
                                             const std::u16string& sql) {
  std::u16string file = name;
  if (file.empty()) file = connectionValue(connection, u"Data Source");
  if (file.empty()) file = connectionValue(connection, u"DBQ");
  const std::string path = utf16ToUtf8(file);
  if (path.empty()) throw WordError(err::kDataSource, "No data source file was given.");
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) dataSourceError(path, "the file could not be found.");
    char magic[16] = {};
    in.read(magic, sizeof magic);
    if (in.gcount() != sizeof magic || std::memcmp(magic, kSqliteMagic, sizeof magic) != 0)
      dataSourceError(path, "the file is not a database Word can merge from.");
  }
  std::shared_ptr<DataSource> ds(new DataSource);
  ds->m_file = path;
  if (sqlite3_open_v2(path.c_str(), &ds->m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
    dataSourceError(path, ds->m_db ? sqlite3_errmsg(ds->m_db) : "out of memory.");
  sqlite3_busy_timeout(ds->m_db, 5000);
  sqlite3_limit(ds->m_db, SQLITE_LIMIT_ATTACHED, 0);

  std::string query;
  if (trim(sql).empty()) {
    sqlite3_stmt* first = nullptr;
    sqlite3_prepare_v2(ds->m_db,
                       "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid",
                       -1, &first, nullptr);
    std::string table;
    if (first && sqlite3_step(first) == SQLITE_ROW) table = reinterpret_cast<const char*>(sqlite3_column_text(first, 0));
    sqlite3_finalize(first);
    if (table.empty()) dataSourceError(path, "the database holds no table.");
    std::string quoted;
    for (char ch : table) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    query = "SELECT * FROM \"" + quoted + "\"";
  } else {
    query = translateSql(sql);
    std::size_t k = 0;
    while (k < query.size() && std::isspace(static_cast<unsigned char>(query[k]))) ++k;
    if (query.size() - k < 6 || strncasecmp(query.c_str() + k, "SELECT", 6) != 0)
      throw WordError(err::kDataSource, "Only a SELECT statement can query a mail-merge data source.");
  }
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(ds->m_db, query.c_str(), -1, &ds->m_stmt, &tail) != SQLITE_OK)
    throw WordError(err::kDataSource, std::string("The data source rejected the SQL statement: ") +
                                          sqlite3_errmsg(ds->m_db));
  for (; tail && *tail; ++tail)
    if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';')
      throw WordError(err::kDataSource, "Only one SQL statement can query a mail-merge data source.");
  if (!sqlite3_stmt_readonly(ds->m_stmt))
    throw WordError(err::kDataSource, "Only a SELECT statement can query a mail-merge data source.");
  ds->m_sql = query;
  const int n = sqlite3_column_count(ds->m_stmt);
  for (int i = 0; i < n; ++i) ds->m_columns.push_back(utf8ToUtf16(sqlite3_column_name(ds->m_stmt, i)));
  return ds;
}

DataSource::~DataSource() {
  sqlite3_finalize(m_stmt);
  sqlite3_close(m_db);
}

int DataSource::columnIndex(std::u16string_view name) const {
  for (std::size_t i = 0; i < m_columns.size(); ++i)
    if (iequal(m_columns[i], name)) return static_cast<int>(i);
  return -1;
}

long DataSource::recordCount() {
  if (m_count >= 0) return m_count;
  // Counted by stepping a second copy of the query: wrapping its text in
  // SELECT COUNT(*) FROM (...) breaks on a closing ';' or a trailing comment.
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(m_db, m_sql.c_str(), -1, &stmt, nullptr);
  long count = 0;
  if (rc == SQLITE_OK)
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) ++count;
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE)
    throw WordError(err::kDataSource, std::string("The data source could not be read: ") + sqlite3_errmsg(m_db));
  m_count = count;
  return m_count;
}

bool DataSource::seek(long n) {
  if (n < 1) return false;
  if (n == m_position) return true;
  if (n < m_position) {
    sqlite3_reset(m_stmt);
    m_position = 0;
  }
  while (m_position < n) {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_DONE) {
      sqlite3_reset(m_stmt);
      m_position = 0;
      m_values.clear();
      return false;
    }
    if (rc != SQLITE_ROW)
      throw WordError(err::kDataSource, std::string("The data source could not be read: ") + sqlite3_errmsg(m_db));
    ++m_position;
  }
  const int cols = static_cast<int>(m_columns.size());
  m_values.resize(cols);
  for (int i = 0; i < cols; ++i) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
    m_values[i].assign(text ? text : "", text ? static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, i)) : 0);
  }
  return true;
}

}  // namespace qdx::word
