// The PostgreSQL provider's session ("Provider=PostgreSQL"), shared by the files
// that carry it out: the connection and its statements (pg_provider.cpp) and the
// schema calls of ADOX (pg_schema.cpp). Statements are the CRM dialect written in
// PostgreSQL's terms (dialect.h) with every value bound; the CRM's procedures are
// PL/pgSQL routines in the database. Names are case-insensitive, as in the CRM's
// other databases: the session folds the names it quotes to lower case, as the
// server folds unquoted ones, and reports result columns in upper case. A closed
// session leaves its server connection, reset, to the next session opened with
// the same connection string. Internal to the data-access layer; a session is
// used by one thread at a time, the pool of connections by any.
#pragma once

#include <libpq-fe.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ado/dialect.h"
#include "platform/ado/provider.h"
#include "platform/ado/session_support.h"

namespace qdx::ado {

using PgResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

class PgCursor;

// The server's name for a column type (type id and modifier), as the type
// mapping of the providers reads it; empty for a type it does not know.
std::string pgDeclaredType(Oid type, int typmod);

// What a session learned of the database's catalog. The base columns are known by
// the server's ids of their tables, which a table keeps for its life, so they go with
// the server connection when it is pooled; table columns by name are learned anew by
// each session. A statement that changes the schema forgets them all.
struct PgCatalog {
  struct BaseColumn {
    std::string table, column;
    bool notNull = false, key = false;
  };
  std::map<std::pair<Oid, int>, BaseColumn> baseColumns;
  std::map<std::string, std::vector<ColumnInfo>> tableColumns;  // by lower-case name
  std::map<std::string, char> procedureKinds;                   // lower-case name -> 'f' or 'p'
  void forget() {
    baseColumns.clear();
    tableColumns.clear();
    procedureKinds.clear();
  }
};

class PgSession final : public Session {
 public:
  PgSession(const ConnectionProperties& props, bool create);
  ~PgSession() override;

  std::u16string providerName() const override { return m_providerName; }
  ExecResult execute(const std::string& sql, const std::vector<BoundValue>& params) override;
  ResultSet openTable(const std::string& table) override;
  std::unique_ptr<RowCursor> openCursor(const std::string& sql,
                                        const std::vector<BoundValue>& params) override;
  std::unique_ptr<RowCursor> openTableCursor(const std::string& table) override;
  void beginTransaction() override;
  void commitTransaction() override;
  void rollbackTransaction() override;
  bool inTransaction() const override;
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
  void cancel() override;

  // A name quoted as the server stores an unquoted one.
  static std::string quote(std::string_view name);

 private:
  friend class PgCursor;
  // Runs one statement with its values bound; inside a transaction a failed
  // statement is undone on its own, so the transaction goes on as elsewhere.
  PgResult run(const std::string& sql, const std::vector<DbValue>& values = {});
  PgResult runOnce(const std::string& sql, const std::vector<DbValue>& values);
  // Runs a step of one statement; inside a transaction its failure undoes it alone.
  template <class Step>
  auto inStatementSavepoint(Step step) -> decltype(step());
  // A query's rows through single-row mode, counted against the session's bounds
  // as they arrive; past a bound the statement is cancelled and the rest of its rows
  // dropped one at a time. Gives the result that describes the columns.
  PgResult loadBounded(const std::string& sql, const std::vector<DbValue>& values,
                       std::vector<std::vector<DbValue>>& rows);
  // The query made to fail on the server when one of its rows holds more bytes of
  // values than the session's bounds leave; the query itself when they leave any.
  std::string guardValues(const std::string& sql, const std::vector<DbValue>& values);
  // A statement of the schema: the catalog's facts are learned anew.
  void exec(const std::string& sql) {
    run(sql);
    m_catalog.forget();
  }
  [[noreturn]] void fail(const PGresult* r);
  std::vector<ColumnInfo> describeColumns(const PGresult* r);
  void readRow(const PGresult* r, int row, const std::vector<ColumnInfo>& cinfo,
               std::vector<DbValue>& out);
  ExecResult toExecResult(const PGresult* r);
  std::vector<DbValue> markerValues(const TranslatedStatement& st,
                                    const std::vector<BoundValue>& params);
  ExecResult callProcedure(const TranslatedStatement& st, const std::vector<BoundValue>& params);
  void requireTable(const std::string& table);
  std::string columnDefinition(const ColumnDef& c);

  // Before the first statement on a connection taken from the pool: replaces it with
  // a fresh one when it went bad while idle. Only then: a statement that was sent may
  // have run, and is never sent again.
  void beforeStatement();
  // Reads the base columns of the result's tables that the catalog cache lacks, in one look-up.
  void learnBaseColumns(const PGresult* r);
  // Forgets the catalog's facts after a statement that may have changed the schema.
  void noteStatement(std::string_view sql);

  PGconn* m_conn = nullptr;
  std::string m_poolKey;  // the server, database and login the connection was made for
  std::function<PGconn*()> m_reconnect;      // a new connection like this one; throws AdoError
  bool m_checkBeforeFirstStatement = false;  // the connection came from the pool
  // The handle that stops the connection's running statement. It goes before the
  // connection returns to the pool, under the lock cancel holds: PQcancel returns once
  // the server has the request, so no cancel of this session can reach the next one's.
  std::mutex m_cancelLock;
  PGcancel* m_cancel = nullptr;
  std::u16string m_providerName;
  PgCatalog m_catalog;
  OpenCursors<PgCursor> m_cursors;  // open cursors, closed with the session
  unsigned m_cursorSerial = 0;
};

}  // namespace qdx::ado
