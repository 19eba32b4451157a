// The PostgreSQL session's schema calls, behind ADOX: tables, their columns and
// indexes read from the server's catalog (the schemas on the search path);
// tables, columns and indexes created with every name quoted and folded.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ado/ado_error.h"
#include "platform/ado/pg_session.h"
#include "platform/base/case_map.h"

namespace qdx::ado {
namespace {

// The server's type for an ADOX column type.
std::string serverTypeFor(DataTypeEnum type, long definedSize) {
  auto sized = [&](const char* name, long dflt) {
    return std::string(name) + "(" + std::to_string(definedSize > 0 ? definedSize : dflt) + ")";
  };
  switch (type) {
    case adWChar:
    case adChar:
      return sized("CHAR", 1);
    case adVarWChar:
    case adVarChar:
    case adBSTR:
      return sized("VARCHAR", 255);
    case adLongVarWChar:
    case adLongVarChar:
      return "TEXT";
    case adTinyInt:
    case adUnsignedTinyInt:
    case adSmallInt:
      return "SMALLINT";
    case adInteger:
      return "INTEGER";
    case adBigInt:
      return "BIGINT";
    case adSingle:
      return "REAL";
    case adDouble:
      return "DOUBLE PRECISION";
    case adCurrency:
      return "NUMERIC(19,4)";
    case adNumeric:
    case adDecimal:
      return "NUMERIC";
    case adDate:
    case adDBDate:
    case adDBTimeStamp:
      return "TIMESTAMP(3)";
    case adBoolean:
      return "BOOLEAN";
    case adGUID:
      return "UUID";
    case adBinary:
    case adVarBinary:
    case adLongVarBinary:
      return "BYTEA";
    default:
      raise(adErrInvalidArgument, "The column type " + std::to_string(type) + " is not supported.");
  }
}

constexpr const char* kOnSearchPath = "n.nspname = ANY (current_schemas(false))";

}  // namespace

std::vector<ColumnInfo> PgSession::tableColumns(const std::string& table) {
  const std::string name = LowerCase(table);
  if (auto it = m_catalog.tableColumns.find(name); it != m_catalog.tableColumns.end())
    return it->second;
  PgResult r = run(std::string("SELECT a.attname, a.atttypid, a.atttypmod, a.attnotnull, EXISTS "
                               "(SELECT 1 FROM pg_index i WHERE i.indrelid = c.oid AND "
                               "i.indisprimary AND a.attnum = ANY (i.indkey)) FROM pg_class c "
                               "JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_attribute "
                               "a ON a.attrelid = c.oid WHERE c.relname = $1 AND ") +
                       kOnSearchPath + " AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
                   {DbValue(name)});
  std::vector<ColumnInfo> cols;
  for (int i = 0; i < PQntuples(r.get()); ++i) {
    // The catalog's type id and modifier describe the column as a result column would.
    const Oid type = static_cast<Oid>(std::stoul(PQgetvalue(r.get(), i, 1)));
    const int typmod = std::stoi(PQgetvalue(r.get(), i, 2));
    ColumnInfo c = columnInfoFromDeclaredType(pgDeclaredType(type, typmod), false);
    c.name = UpperCase(PQgetvalue(r.get(), i, 0));
    c.nullable = PQgetvalue(r.get(), i, 3)[0] != 't';
    c.key = PQgetvalue(r.get(), i, 4)[0] == 't';
    c.baseTable = table;
    c.baseColumn = c.name;
    cols.push_back(std::move(c));
  }
  if (cols.empty()) raise(DB_E_NOTABLE, "The table '" + table + "' does not exist.");
  m_catalog.tableColumns[name] = cols;
  return cols;
}

std::vector<std::string> PgSession::tableNames() {
  PgResult r = run(std::string("SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = "
                               "c.relnamespace WHERE c.relkind IN ('r', 'v', 'm', 'p') AND ") +
                   kOnSearchPath + " ORDER BY 1");
  std::vector<std::string> names;
  for (int i = 0; i < PQntuples(r.get()); ++i)
    names.push_back(UpperCase(PQgetvalue(r.get(), i, 0)));
  std::sort(names.begin(), names.end());  // in the case the names are reported in
  return names;
}

std::vector<IndexDef> PgSession::tableIndexes(const std::string& table) {
  PgResult r =
      run(std::string("SELECT ic.relname, x.indisunique, x.indisprimary, a.attname FROM pg_index x "
                      "JOIN pg_class ic ON ic.oid = x.indexrelid JOIN pg_class t ON t.oid = "
                      "x.indrelid JOIN pg_namespace n ON n.oid = t.relnamespace CROSS JOIN LATERAL "
                      "unnest(x.indkey) WITH ORDINALITY k(attnum, ord) JOIN pg_attribute a ON "
                      "a.attrelid = t.oid AND a.attnum = k.attnum WHERE t.relname = $1 AND ") +
              kOnSearchPath + " ORDER BY ic.relname, k.ord",
          {DbValue(LowerCase(table))});
  std::vector<IndexDef> out;
  for (int i = 0; i < PQntuples(r.get()); ++i) {
    const std::string name = UpperCase(PQgetvalue(r.get(), i, 0));
    if (out.empty() || out.back().name != name) {
      IndexDef d;
      d.name = name;
      d.table = table;
      d.unique = PQgetvalue(r.get(), i, 1)[0] == 't';
      d.primaryKey = PQgetvalue(r.get(), i, 2)[0] == 't';
      out.push_back(std::move(d));
    }
    out.back().columns.push_back(UpperCase(PQgetvalue(r.get(), i, 3)));
  }
  return out;
}

std::string PgSession::columnDefinition(const ColumnDef& c) {
  std::string def = quote(c.name) + " " + serverTypeFor(c.type, c.definedSize);
  if (!c.nullable) def += " NOT NULL";
  if (isTextType(c.type) && !c.allowZeroLength) def += " CHECK (" + quote(c.name) + " <> '')";
  return def;
}

void PgSession::createTable(const std::string& table, const std::vector<ColumnDef>& columns) {
  if (columns.empty()) raise(adErrInvalidArgument, "A table needs at least one column.");
  std::string sql = "CREATE TABLE " + quote(table) + " (";
  for (size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + columnDefinition(columns[i]);
  exec(sql + ")");
}

void PgSession::addColumn(const std::string& table, const ColumnDef& column) {
  exec("ALTER TABLE " + quote(table) + " ADD COLUMN " + columnDefinition(column));
}

void PgSession::createIndex(const IndexDef& index) {
  if (index.columns.empty()) raise(adErrInvalidArgument, "An index needs at least one column.");
  std::string list;
  for (size_t i = 0; i < index.columns.size(); ++i)
    list += (i ? ", " : "") + quote(index.columns[i]);
  if (index.primaryKey)
    exec("ALTER TABLE " + quote(index.table) + " ADD CONSTRAINT " + quote(index.name) +
         " PRIMARY KEY (" + list + ")");
  else
    exec(std::string(index.unique ? "CREATE UNIQUE " : "CREATE ") + "INDEX " + quote(index.name) +
         " ON " + quote(index.table) + " (" + list + ")");
}

void PgSession::dropTable(const std::string& table) {
  exec("DROP TABLE " + quote(table));
}

}  // namespace qdx::ado
