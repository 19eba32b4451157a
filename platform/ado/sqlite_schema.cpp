// The SQLite session's schema calls, behind ADOX: tables, their columns and
// indexes read from the database's own catalog; tables, columns and indexes
// created with every name quoted. A declared text width becomes a CHECK
// constraint, so that a longer value is refused as the Jet engine refuses it.
#include <string>
#include <vector>

#include "platform/ado/ado_error.h"
#include "platform/ado/sql_names.h"
#include "platform/ado/sqlite_session.h"
#include "platform/base/case_map.h"

namespace qdx::ado {

std::vector<ColumnInfo> SqliteSession::tableColumns(const std::string& table) {
  const std::string key = UpperCase(table);
  if (auto it = m_columnCache.find(key); it != m_columnCache.end()) return it->second;
  sqlite3_stmt* s = prepare("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)");
  StmtLease lease(s);
  bindValue(s, 1, DbValue(table));
  std::vector<ColumnInfo> cols;
  for (;;) {
    int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) fail(rc);
    const char* type = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
    ColumnInfo c = columnInfoFromDeclaredType(type ? type : "", m_jet);
    c.name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    c.nullable = sqlite3_column_int(s, 2) == 0;
    c.key = sqlite3_column_int(s, 3) != 0;
    c.baseTable = table;
    c.baseColumn = c.name;
    cols.push_back(std::move(c));
  }
  if (cols.empty()) raise(DB_E_NOTABLE, "The table '" + table + "' does not exist.");
  m_columnCache[key] = cols;
  return cols;
}

std::vector<std::string> SqliteSession::tableNames() {
  sqlite3_stmt* s = prepare(
      "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE "
      "'sqlite\\_%' ESCAPE '\\' ORDER BY name");
  StmtLease lease(s);
  std::vector<std::string> names;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW)
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
  if (rc != SQLITE_DONE) fail(rc);
  return names;
}

std::vector<IndexDef> SqliteSession::tableIndexes(const std::string& table) {
  std::vector<IndexDef> out;
  {
    sqlite3_stmt* s = prepare("SELECT name, \"unique\", origin FROM pragma_index_list(?)");
    StmtLease lease(s);
    bindValue(s, 1, DbValue(table));
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      IndexDef d;
      d.name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      d.table = table;
      d.unique = sqlite3_column_int(s, 1) != 0;
      d.primaryKey = std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 2))) == "pk";
      out.push_back(std::move(d));
    }
    if (rc != SQLITE_DONE) fail(rc);
  }
  for (auto& d : out) {
    sqlite3_stmt* s = prepare("SELECT name FROM pragma_index_info(?) ORDER BY seqno");
    StmtLease lease(s);
    bindValue(s, 1, DbValue(d.name));
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
      if (const unsigned char* n = sqlite3_column_text(s, 0))
        d.columns.emplace_back(reinterpret_cast<const char*>(n));
    if (rc != SQLITE_DONE) fail(rc);
  }
  return out;
}

std::string SqliteSession::columnDefinition(const ColumnDef& c) {
  std::string def = quoteName(c.name) + " " + declaredTypeFor(c.type, c.definedSize);
  if (!c.nullable) def += " NOT NULL";
  // Declared widths hold as the Jet engine holds them: a longer value is refused.
  if (isTextType(c.type))
    def += " CONSTRAINT " + quoteName(kWidthConstraintPrefix + c.name) + " CHECK (length(" +
           quoteName(c.name) + ") <= " + std::to_string(c.definedSize > 0 ? c.definedSize : 255) +
           ")";
  if (!c.allowZeroLength)
    def += " CONSTRAINT " + quoteName("nonempty_" + c.name) + " CHECK (" + quoteName(c.name) +
           " <> '')";
  return def;
}

void SqliteSession::createTable(const std::string& table, const std::vector<ColumnDef>& columns) {
  if (columns.empty()) raise(adErrInvalidArgument, "A table needs at least one column.");
  std::string sql = "CREATE TABLE " + quoteName(table) + " (";
  for (size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + columnDefinition(columns[i]);
  sql += ")";
  exec(sql);
  m_columnCache.clear();
}

void SqliteSession::addColumn(const std::string& table, const ColumnDef& column) {
  m_columnCache.clear();
  if (column.nullable) {
    exec("ALTER TABLE " + quoteName(table) + " ADD COLUMN " + columnDefinition(column));
    return;
  }
  // SQLite adds no NOT NULL column without a default, so the table is rebuilt
  // with the new column; its rows and indexes come along.
  std::string createSql;
  std::vector<std::string> indexSql;
  {
    sqlite3_stmt* s =
        prepare("SELECT type, sql FROM sqlite_master WHERE tbl_name = ? AND sql IS NOT NULL");
    StmtLease lease(s);
    bindValue(s, 1, DbValue(table));
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      std::string type = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
      (type == "table" ? createSql : indexSql.emplace_back()) = sql;
    }
    if (rc != SQLITE_DONE) fail(rc);
  }
  if (createSql.empty()) raise(DB_E_NOTABLE, "The table '" + table + "' does not exist.");
  const size_t open = createSql.find('('), close = createSql.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open)
    raise(E_FAIL, "The definition of table '" + table + "' cannot be extended.");
  std::string columnsList;
  for (const auto& c : tableColumns(table))
    columnsList += (columnsList.empty() ? "" : ", ") + quoteName(c.name);
  const std::string temp = table + "__qdx_rebuild";
  const bool outer = inTransaction();
  exec(outer ? "SAVEPOINT qdx_rebuild" : "BEGIN IMMEDIATE");
  try {
    exec("CREATE TABLE " + quoteName(temp) + " (" + createSql.substr(open + 1, close - open - 1) +
         ", " + columnDefinition(column) + ")");
    exec("INSERT INTO " + quoteName(temp) + " (" + columnsList + ") SELECT " + columnsList +
         " FROM " + quoteName(table));
    exec("DROP TABLE " + quoteName(table));
    exec("ALTER TABLE " + quoteName(temp) + " RENAME TO " + quoteName(table));
    for (const auto& sql : indexSql) exec(sql);
    exec(outer ? "RELEASE qdx_rebuild" : "COMMIT");
  } catch (...) {
    exec(outer ? "ROLLBACK TO qdx_rebuild" : "ROLLBACK");
    if (outer) exec("RELEASE qdx_rebuild");
    m_columnCache.clear();
    throw;
  }
  for (auto& [sql, stmt] : m_cache) sqlite3_finalize(stmt);
  m_cache.clear();
  m_columnCache.clear();
}

void SqliteSession::createIndex(const IndexDef& index) {
  if (index.columns.empty()) raise(adErrInvalidArgument, "An index needs at least one column.");
  std::string sql = std::string("CREATE ") + (index.unique || index.primaryKey ? "UNIQUE " : "") +
                    "INDEX " + quoteName(index.name) + " ON " + quoteName(index.table) + " (";
  for (size_t i = 0; i < index.columns.size(); ++i)
    sql += (i ? ", " : "") + quoteName(index.columns[i]);
  exec(sql + ")");
}

void SqliteSession::dropTable(const std::string& table) {
  exec("DROP TABLE " + quoteName(table));
  m_columnCache.clear();
}

}  // namespace qdx::ado
