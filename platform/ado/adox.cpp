#include "platform/ado/adox.h"

#include "platform/ado/provider.h"
#include "platform/base/case_map.h"
#include "platform/base/unicode.h"

namespace qdx::ado::adox {
namespace {

ColumnDef toDef(const Column& c) {
  ColumnDef d;
  d.name = utf16ToUtf8(c.Name);
  d.type = c.Type;
  d.definedSize = c.DefinedSize;
  d.nullable = c.nullable();
  d.allowZeroLength = c.allowZeroLength();
  return d;
}

}  // namespace

void Column::putProperty(std::u16string_view name, const Variant& value) {
  if (SameText(name, u"Nullable")) {
    m_nullable = value.toBool();
    m_nullableSet = true;
  } else if (SameText(name, u"Jet OLEDB:Allow Zero Length")) {
    m_allowZeroLength = value.toBool();
  } else {
    raise(
        adErrItemNotFound,
        "Item cannot be found in the collection corresponding to the requested name or ordinal. (" +
            utf16ToUtf8(name) + ")");
  }
}

void Table::appendColumn(Column column) {
  if (column.Name.empty()) raise(adErrInvalidArgument, "A column needs a name.");
  for (const auto& c : m_columns)
    if (SameText(c.Name, column.Name))
      raise(adErrInvalidArgument, "The column " + utf16ToUtf8(column.Name) + " already exists.");
  // The attribute decides unless the provider property was set explicitly.
  if (!column.m_nullableSet && (column.Attributes & adColNullable)) column.m_nullable = true;
  if (column.Attributes & adColFixed) {
    if (column.Type == adVarWChar) column.Type = adWChar;
    if (column.Type == adVarChar) column.Type = adChar;
  }
  m_columns.push_back(column);
  if (!m_connection) return;
  try {
    if (!m_created)
      materialise();
    else
      m_connection->guarded(
          [&] { m_connection->session().addColumn(utf16ToUtf8(Name), toDef(m_columns.back())); });
  } catch (...) {
    m_columns.pop_back();
    throw;
  }
}

void Table::appendColumn(std::u16string name, DataTypeEnum type, long definedSize) {
  appendColumn(Column(std::move(name), type, definedSize));
}

void Table::appendIndex(Index index) {
  if (index.Name.empty() || index.Columns.empty())
    raise(adErrInvalidArgument, "An index needs a name and a column.");
  m_indexes.push_back(index);
  if (!m_connection || !m_created) return;
  IndexDef d;
  d.name = utf16ToUtf8(index.Name);
  d.table = utf16ToUtf8(Name);
  d.unique = index.Unique;
  d.primaryKey = index.PrimaryKey;
  for (const auto& c : index.Columns) d.columns.push_back(utf16ToUtf8(c));
  try {
    m_connection->guarded([&] { m_connection->session().createIndex(d); });
  } catch (...) {
    m_indexes.pop_back();
    throw;
  }
}

void Table::materialise() {
  if (m_columns.empty()) return;  // created with its first column
  std::vector<ColumnDef> defs;
  for (const auto& c : m_columns) defs.push_back(toDef(c));
  m_connection->guarded([&] { m_connection->session().createTable(utf16ToUtf8(Name), defs); });
  m_created = true;
  std::vector<Index> pending;
  pending.swap(m_indexes);
  for (auto& ix : pending) appendIndex(ix);
}

Connection& Catalog::connection() {
  if (!m_connection)
    raise(adErrInvalidConnection,
          "The connection cannot be used to perform this operation. It is either closed or invalid "
          "in this context.");
  return *m_connection;
}

void Catalog::Create(std::u16string_view connectionString) {
  auto c = Connection::create();
  c->OpenNew(connectionString);
  m_connection = std::move(c);
}

void Catalog::appendTable(Table& table) {
  Connection& c = connection();
  if (table.Name.empty()) raise(adErrInvalidArgument, "A table needs a name.");
  for (const auto& name : tableNames())
    if (SameText(name, table.Name))
      raise(DB_E_DUPLICATETABLEID, "Table '" + utf16ToUtf8(table.Name) + "' already exists.");
  table.m_connection = m_connection;
  table.m_created = false;
  try {
    table.materialise();
  } catch (...) {
    table.m_connection.reset();
    throw;
  }
  (void)c;
}

void Catalog::deleteTable(std::u16string_view name) {
  Connection& c = connection();
  c.guarded([&] { c.session().dropTable(utf16ToUtf8(name)); });
}

std::vector<std::u16string> Catalog::tableNames() {
  Connection& c = connection();
  std::vector<std::u16string> out;
  for (const auto& n : c.guarded([&] { return c.session().tableNames(); }))
    out.push_back(utf8ToUtf16(n));
  return out;
}

}  // namespace qdx::ado::adox
