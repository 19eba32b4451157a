// The SQLite provider's session, shared by the files that carry it out: the
// connection and its statements (sqlite_provider.cpp), the schema calls of ADOX
// (sqlite_schema.cpp) and the CRM's procedures (crm_procedures.cpp). Internal to
// the data-access layer; a session is used by one thread at a time. A closed
// session leaves its connection to the next session on the same file, when nothing
// it ran changed the connection itself.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ado/dialect.h"
#include "platform/ado/provider.h"
#include "platform/ado/session_support.h"
#include "platform/base/file_stamp.h"

namespace qdx::ado {

// Declared text widths are CHECK constraints named with this prefix, so that a
// failing one reads as a too-long value.
inline constexpr const char* kWidthConstraintPrefix = "width_";

// Owns one prepared statement; resets it on release so the cache can reuse it.
class StmtLease {
 public:
  explicit StmtLease(sqlite3_stmt* s) : m_stmt(s) {}
  StmtLease(const StmtLease&) = delete;
  StmtLease& operator=(const StmtLease&) = delete;
  ~StmtLease() {
    if (m_stmt) {
      sqlite3_reset(m_stmt);
      sqlite3_clear_bindings(m_stmt);
    }
  }
  sqlite3_stmt* get() const { return m_stmt; }

 private:
  sqlite3_stmt* m_stmt;
};

class SqliteCursor;

// What a connection carries from one session to the next while it stays open: the
// texts the session functions read, and whether a statement changed the connection
// (a setting, an attached database, a temporary object), which rules out reuse.
// SQLite holds its address as the functions' and the authorizer's data.
struct SqliteConnectionState {
  std::string globalId;
  std::string context;
  bool changed = false;
};

class SqliteSession final : public Session {
 public:
  SqliteSession(const ConnectionProperties& props, bool create, bool jet);
  ~SqliteSession() override;

  std::u16string providerName() const override { return m_providerName; }
  ExecResult execute(const std::string& sql, const std::vector<BoundValue>& params) override;
  ResultSet openTable(const std::string& table) override;
  std::unique_ptr<RowCursor> openCursor(const std::string& sql,
                                        const std::vector<BoundValue>& params) override;
  std::unique_ptr<RowCursor> openTableCursor(const std::string& table) override;
  void beginTransaction() override;
  void commitTransaction() override;
  void rollbackTransaction() override;
  bool inTransaction() const override { return !sqlite3_get_autocommit(m_db); }
  void insertRow(const std::string& table, const std::vector<std::string>& columns,
                 const std::vector<DbValue>& values) override;
  long updateRow(const std::string& table, const std::vector<std::string>& keyColumns,
                 const std::vector<DbValue>& keyValues, const std::vector<std::string>& columns,
                 const std::vector<DbValue>& values) override;
  long deleteRow(const std::string& table, const std::vector<std::string>& keyColumns,
                 const std::vector<DbValue>& keyValues) override;
  std::vector<ColumnInfo> tableColumns(const std::string& table) override;
  std::vector<std::string> tableNames() override;
  std::vector<IndexDef> tableIndexes(const std::string& table) override;
  void createTable(const std::string& table, const std::vector<ColumnDef>& columns) override;
  void addColumn(const std::string& table, const ColumnDef& column) override;
  void createIndex(const IndexDef& index) override;
  void dropTable(const std::string& table) override;
  void cancel() override { sqlite3_interrupt(m_db); }

 private:
  [[noreturn]] void fail(int rc, const std::string& context = {});
  friend class SqliteCursor;
  // A statement of its own; prepare gives a cached one, to be used under a StmtLease.
  sqlite3_stmt* compile(const std::string& sql, unsigned flags);
  sqlite3_stmt* prepare(const std::string& sql);
  void cache(std::string sql, sqlite3_stmt* s);
  // A cursor's statement: the cached one taken out of the cache while the cursor
  // runs it, or a new one; giveBack resets it and caches it again.
  sqlite3_stmt* takeOut(const std::string& sql);
  void giveBack(std::string sql, sqlite3_stmt* s);
  // Whether SQLite copies a bound text or blob, or reads the caller's, which must then
  // outlive the statement's run (a StmtLease clears the bindings before it ends).
  enum class Binding { Copied, Borrowed };
  void bindValue(sqlite3_stmt* s, int index, const DbValue& v, Binding how = Binding::Copied);
  void bindAll(sqlite3_stmt* s, const std::vector<BoundValue>& params,
               Binding how = Binding::Copied);
  void readValue(sqlite3_stmt* s, int col, const ColumnInfo& info, DbValue& out);
  std::vector<ColumnInfo> describeColumns(sqlite3_stmt* s);
  // Steps to the next row; false after the last one. readRow reads the row stepped to.
  bool stepRow(sqlite3_stmt* s);
  void readRow(sqlite3_stmt* s, const std::vector<ColumnInfo>& cinfo, std::vector<DbValue>& row);
  // Steps the statement to its end; its rows count against bounds as they are read.
  ExecResult run(sqlite3_stmt* s, const ResultBounds& bounds = {});
  void requireTable(const std::string& table);
  void exec(const std::string& sql);
  void checkWidths(const std::string& table, const std::vector<std::string>& columns,
                   const std::vector<DbValue>& values);
  std::string columnDefinition(const ColumnDef& c);
  ExecResult callProcedure(const TranslatedStatement& st, const std::vector<BoundValue>& params);
  ExecResult newKeys(const std::string& table, std::int64_t count);
  ExecResult nativeConnInfo();

  sqlite3* m_db = nullptr;
  bool m_jet;
  std::u16string m_providerName;
  std::unordered_map<std::string, sqlite3_stmt*> m_cache;
  std::unordered_map<std::string, std::vector<ColumnInfo>> m_columnCache;
  // A statement run again and again (a prepared insert, row by row, or a job's query
  // chunk after chunk) is translated once; the translations stay with the connection.
  std::unordered_map<std::string, TranslatedStatement> m_translated;
  const TranslatedStatement& translated(const std::string& sql);
  int m_savepoints = 0;
  OpenCursors<SqliteCursor> m_cursors;  // open cursors, closed with the session
  // Whether the connection may serve the next session on the same file; records
  // the file's state for it.
  bool reusable();
  // Where the connection goes when the session ends; empty: it is closed.
  std::string m_poolKey;
  std::string m_path;  // absolute
  FileStamp m_file{};

 public:
  // Session state of the CRM procedures, read back through SQL functions.
  std::unique_ptr<SqliteConnectionState> m_state;
};

}  // namespace qdx::ado
