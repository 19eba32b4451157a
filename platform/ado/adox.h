// ADOX stand-in: create a database and define its tables, typed and sized
// columns (nullable or required, zero-length texts allowed or not) and indexes.
// A table appended to a catalog exists in the database; columns and indexes
// appended to it afterwards change the database at once, as with the Jet engine.
// Declared text widths are enforced: a longer value fails with 0x80040E21.
// One thread at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ado/ado_defs.h"
#include "platform/ado/connection.h"
#include "platform/com/variant.h"

namespace qdx::ado::adox {

class Catalog;

class Column {
 public:
  Column() = default;
  Column(std::u16string name, DataTypeEnum type, long definedSize)
      : Name(std::move(name)), Type(type), DefinedSize(definedSize) {}

  std::u16string Name;
  DataTypeEnum Type = adVarWChar;
  long DefinedSize = 0;
  long Attributes = 0;  // adColNullable, adColFixed
  Catalog* ParentCatalog = nullptr;

  // Provider properties: "Nullable" and "Jet OLEDB:Allow Zero Length" (Booleans).
  void putProperty(std::u16string_view name, const Variant& value);
  bool nullable() const { return m_nullable; }
  bool allowZeroLength() const { return m_allowZeroLength; }

 private:
  bool m_nullable = true;
  bool m_allowZeroLength = true;
  bool m_nullableSet = false;
  friend class Table;
};

class Index {
 public:
  std::u16string Name;
  bool Unique = false;
  bool PrimaryKey = false;
  std::vector<std::u16string> Columns;
  void appendColumn(std::u16string name) { Columns.push_back(std::move(name)); }
};

class Table {
 public:
  Table() = default;
  explicit Table(std::u16string name) : Name(std::move(name)) {}

  std::u16string Name;
  // Adds a column; on a table of a catalog the database gets it at once.
  void appendColumn(Column column);
  void appendColumn(std::u16string name, DataTypeEnum type, long definedSize = 0);
  void appendIndex(Index index);
  const std::vector<Column>& columns() const { return m_columns; }
  const std::vector<Index>& indexes() const { return m_indexes; }

 private:
  friend class Catalog;
  void materialise();
  std::vector<Column> m_columns;
  std::vector<Index> m_indexes;
  std::shared_ptr<Connection> m_connection;  // set once appended to a catalog
  bool m_created = false;
};

class Catalog {
 public:
  // Creates a new database ("Provider=...;Data Source=FILE") and makes it the active connection.
  void Create(std::u16string_view connectionString);
  std::shared_ptr<Connection> ActiveConnection() const { return m_connection; }
  void putActiveConnection(std::shared_ptr<Connection> connection) {
    m_connection = std::move(connection);
  }

  // Appends a table: it is created now, or with its first column when it has none yet.
  void appendTable(Table& table);
  void deleteTable(std::u16string_view name);
  std::vector<std::u16string> tableNames();

 private:
  Connection& connection();
  std::shared_ptr<Connection> m_connection;
};

}  // namespace qdx::ado::adox
