// The provider contract behind Connection, Command, Recordset and ADOX. A
// provider is chosen by the "Provider" key of the connection string and opens a
// Session: one database connection that runs the CRM dialect with bound
// parameters, reports result columns with their data-access types, applies the
// rows of a batch update and carries out the ADOX schema calls. Adding a server
// database is one more Session implementation and one line in the provider table
// (providers.cpp). A Session is used by one thread at a time.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ado/ado_defs.h"
#include "platform/ado/ado_error.h"
#include "platform/ado/db_value.h"

namespace qdx::ado {

// Connection-string keys, compared case-insensitively; values keep their case.
class ConnectionProperties {
 public:
  // Parts separated by ';', each "name=value"; a value in double or single quotes may
  // hold ';' and its own quote doubled. A part that is no such item is passed over;
  // whole, when given, tells whether every part that is not blank was one (a name, a
  // value, a quote closed and followed by blanks only).
  static ConnectionProperties parse(std::u16string_view text, bool* whole = nullptr);
  std::u16string get(std::u16string_view key) const;
  bool has(std::u16string_view key) const;
  void set(std::u16string_view key, std::u16string value);

 private:
  std::map<std::u16string, std::u16string> m_values;  // upper-case key -> value
};

struct ColumnInfo {
  std::string name;  // UTF-8
  DataTypeEnum type = adVarWChar;
  long definedSize = 0;  // characters for text, bytes for binary, the storage size for numbers
  bool nullable = true;
  bool fixedLength = false;
  bool isLong = false;
  bool key = false;
  int precision = 0;
  int scale = 0;
  std::string baseTable;  // the table the column comes from, when known
  std::string baseColumn;
};

struct ResultSet {
  std::vector<ColumnInfo> columns;
  std::vector<std::vector<DbValue>> rows;
};

// A value bound to a statement; a name (":NAME" or "@NAME") binds by name, else by position.
struct BoundValue {
  std::string name;
  DbValue value;
  DataTypeEnum type = adVariant;
  long size = 0;
};

struct ExecResult {
  bool hasRows = false;
  ResultSet rows;
  long affected = -1;
};

// The rows of one statement read one at a time, as it steps: a forward-only,
// read-only cursor, so that memory does not grow with the rows. It owns its
// statement; once its session closes, every call raises adErrObjectClosed.
class RowCursor {
 public:
  virtual ~RowCursor() = default;
  // The result's columns; an expression column takes the type of its first value.
  virtual const std::vector<ColumnInfo>& columns() const = 0;
  // Moves to the next row; false after the last one.
  virtual bool next() = 0;
  // The values of the row next moved to; rows moved over are never read.
  virtual void read(std::vector<DbValue>& row) = 0;
  // Runs the statement again, so that the next row is its first one.
  virtual void restart() = 0;
};

// ADOX definitions.
struct ColumnDef {
  std::string name;
  DataTypeEnum type = adVarWChar;
  long definedSize = 0;
  bool nullable = true;
  bool allowZeroLength = true;
};
struct IndexDef {
  std::string name;
  std::string table;
  std::vector<std::string> columns;
  bool unique = false;
  bool primaryKey = false;
};

// Why a change is refused that cannot name its row by a key.
inline constexpr const char* kNoKeyColumns =
    "Insufficient key column information for updating or refreshing.";

class Session {
 public:
  virtual ~Session() = default;
  // The provider's name as the connection string gave it ("SQLite", "Microsoft.Jet.OLEDB.4.0").
  virtual std::u16string providerName() const = 0;
  // One statement of the CRM dialect (ODBC escapes, TOP, the CRM procedures).
  virtual ExecResult execute(const std::string& sql, const std::vector<BoundValue>& params) = 0;
  // Every row of one table (adCmdTable / adCmdTableDirect); the name is quoted by the provider.
  virtual ResultSet openTable(const std::string& table) = 0;
  // The same two, read row by row; openCursor gives null for a statement without rows.
  virtual std::unique_ptr<RowCursor> openCursor(const std::string& sql,
                                                const std::vector<BoundValue>& params) = 0;
  virtual std::unique_ptr<RowCursor> openTableCursor(const std::string& table) = 0;

  virtual void beginTransaction() = 0;
  virtual void commitTransaction() = 0;
  virtual void rollbackTransaction() = 0;
  virtual bool inTransaction() const = 0;

  // Rows of a batch update. Key columns locate the row by its original values;
  // an update or delete without any is refused with kNoKeyColumns.
  virtual void insertRow(const std::string& table, const std::vector<std::string>& columns,
                         const std::vector<DbValue>& values) = 0;
  virtual long updateRow(const std::string& table, const std::vector<std::string>& keyColumns,
                         const std::vector<DbValue>& keyValues,
                         const std::vector<std::string>& columns,
                         const std::vector<DbValue>& values) = 0;
  virtual long deleteRow(const std::string& table, const std::vector<std::string>& keyColumns,
                         const std::vector<DbValue>& keyValues) = 0;

  // Schema.
  virtual std::vector<ColumnInfo> tableColumns(const std::string& table) = 0;
  virtual std::vector<std::string> tableNames() = 0;
  virtual std::vector<IndexDef> tableIndexes(const std::string& table) = 0;
  virtual void createTable(const std::string& table, const std::vector<ColumnDef>& columns) = 0;
  virtual void addColumn(const std::string& table, const ColumnDef& column) = 0;
  virtual void createIndex(const IndexDef& index) = 0;
  virtual void dropTable(const std::string& table) = 0;
  // Asks the statement running on another thread to stop; it then fails. The one
  // call that may come from another thread, while the session is open.
  virtual void cancel() = 0;

  // Bounds on the rows execute loads from now on; a result past them fails as it
  // is read (LoadedRows).
  void setResultBounds(const ResultBounds& bounds) { m_bounds = bounds; }
  const ResultBounds& resultBounds() const { return m_bounds; }

 private:
  ResultBounds m_bounds;
};

// Opens a session for a connection string; raises adErrProviderNotFound for an
// unknown provider. create makes a new, empty database (ADOX Catalog.Create).
std::unique_ptr<Session> openSession(const ConnectionProperties& props, bool create = false);

// The provider table: one factory per provider name (compared case-insensitively).
using SessionFactory =
    std::function<std::unique_ptr<Session>(const ConnectionProperties&, bool create)>;
void registerProvider(std::u16string name, SessionFactory factory);

// The PostgreSQL provider is a library of its own beside the platform library, loaded
// when a connection first names it, so that a program on the embedded database never
// loads the PostgreSQL client. Its entry point, found by name, opens a session that
// the caller owns.
inline constexpr char kPgProviderLibrary[] = "libqdxpg.so";
inline constexpr char kOpenPgSessionEntry[] = "QdxOpenPgSession";
using OpenPgSessionFn = Session* (*)(const ConnectionProperties& props, bool create);

// How a declared SQL column type reads as a data-access type.
ColumnInfo columnInfoFromDeclaredType(std::string_view declared, bool jetDates);
// The SQL type a provider declares for an ADOX column.
std::string declaredTypeFor(DataTypeEnum type, long definedSize);

}  // namespace qdx::ado
