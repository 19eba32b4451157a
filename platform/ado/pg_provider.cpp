// The PostgreSQL provider: the CRM database on a server ("Provider=PostgreSQL;
// Host=...;Port=...;Database=...;User ID=...;Password=..."), through libpq. This
// file opens the session and runs its statements; the schema calls are in
// pg_schema.cpp. Every value is bound and every name it splices in is quoted;
// the connection string never reaches a message.
#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include "platform/ado/ado_error.h"
#include "platform/ado/idle_pool.h"
#include "platform/ado/pg_session.h"
#include "platform/ado/sql_names.h"
#include "platform/base/case_map.h"
#include "platform/base/unicode.h"

namespace qdx::ado {
namespace {

constexpr const char16_t* kSource = u"Qdx.PostgreSQL";
constexpr int kFetchRows = 256;  // rows a forward-only cursor asks for at a time

// Type ids of the server's built-in types (stable across versions).
enum : Oid {
  kBool = 16,
  kBytea = 17,
  kName = 19,
  kInt8 = 20,
  kInt2 = 21,
  kInt4 = 23,
  kText = 25,
  kOid = 26,
  kFloat4 = 700,
  kFloat8 = 701,
  kUnknown = 705,
  kBpchar = 1042,
  kVarchar = 1043,
  kDate = 1082,
  kTimestamp = 1114,
  kTimestampTz = 1184,
  kNumeric = 1700,
  kUuid = 2950,
};

// What the guard of a bounded query casts to an integer to fail the statement with
// (a query has no other way to raise an error), and how that failure is known.
constexpr char kPastBound[] = "qdx: a value is past the bytes the result may hold";
constexpr char kInvalidText[] = "22P02";

// Types whose values have a small fixed size, which a bound on bytes need not weigh.
bool fixedSize(Oid type) {
  switch (type) {
    case kBool:
    case kName:
    case kInt8:
    case kInt2:
    case kInt4:
    case kOid:
    case kFloat4:
    case kFloat8:
    case kDate:
    case kTimestamp:
    case kTimestampTz:
    case kUuid:
      return true;
    default:
      return false;
  }
}

// Removes every copy of secret from text: a server or library message must not
// carry the password back to a log or a message box. A secret of a letter or
// three would only garble the message: it is no secret in any text.
std::string scrub(std::string text, const std::string& secret) {
  if (secret.size() < 4) return text;
  for (size_t at; (at = text.find(secret)) != std::string::npos;)
    text.replace(at, secret.size(), "****");
  return text;
}

std::string trimMessage(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Names are compared and upper-cased under ICU's rules (the collation the dialect
// gives UPPER and LOWER), which a database in SQL_ASCII does not have, and a name in
// any script must be stored whole: a database in another encoding than UTF8 would
// fail its look-ups or its writes one by one, so it is refused when it is opened.
void requireUtf8(PGconn* conn, const std::string& dbname) {
  const char* reported = PQparameterStatus(conn, "server_encoding");
  const std::string encoding = reported ? reported : "";
  if (encoding == "UTF8") return;
  throw AdoError(E_FAIL,
                 utf8ToUtf16("The database '" + dbname + "' is in the encoding " +
                             (encoding.empty() ? std::string("(not reported)") : encoding) +
                             "; the CRM database must be in UTF8: dump it with pg_dump and "
                             "restore the dump into a database made with CREATE DATABASE ... "
                             "ENCODING 'UTF8' TEMPLATE template0."),
                 kSource)
      .withNative(0, u"08004");
}

}  // namespace

std::string pgDeclaredType(Oid type, int typmod) {
  const int size = typmod >= 4 ? typmod - 4 : -1;
  switch (type) {
    case kBpchar:
      return size > 0 ? "CHAR(" + std::to_string(size) + ")" : "CHAR";
    case kVarchar:
      return size > 0 ? "VARCHAR(" + std::to_string(size) + ")" : "VARCHAR";
    case kName:
      return "VARCHAR(63)";
    case kText:
      return "TEXT";
    case kInt8:
      return "BIGINT";
    case kInt2:
      return "SMALLINT";
    case kInt4:
    case kOid:
      return "INTEGER";
    case kFloat4:
      return "FLOAT4";
    case kFloat8:
      return "FLOAT8";
    case kNumeric:
      return size >= 0 ? "NUMERIC(" + std::to_string((size >> 16) & 0xFFFF) + "," +
                             std::to_string(size & 0xFFFF) + ")"
                       : "NUMERIC";
    case kDate:
    case kTimestamp:
    case kTimestampTz:
      return "DATETIME";
    case kBool:
      return "BOOLEAN";
    case kBytea:
      return "BYTEA";
    case kUuid:
      return "GUID";
    default:
      return "";
  }
}

namespace {

// Values travel as text, bytes as binary; text values go untyped, so that the
// server reads each as the type its place in the statement asks for. A text with a
// NUL is refused: the server's text cannot hold one, and the client would send the
// value cut short at it.
struct ParamBlock {
  std::vector<std::string> texts;
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  std::vector<Oid> types;

  explicit ParamBlock(const std::vector<DbValue>& in) {
    texts.reserve(in.size());
    for (const DbValue& v : in) {
      types.push_back(v.isBytes() ? Oid{kBytea} : Oid{0});
      formats.push_back(v.isBytes() ? 1 : 0);
      if (v.isNull()) {
        texts.emplace_back();
        lengths.push_back(0);
      } else if (v.isReal()) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", v.asReal());
        texts.emplace_back(buf);
        lengths.push_back(0);
      } else if (v.isBytes()) {
        texts.emplace_back(v.asBytes().begin(), v.asBytes().end());
        lengths.push_back(static_cast<int>(v.asBytes().size()));
      } else {
        texts.push_back(v.toText());
        if (texts.back().find('\0') != std::string::npos)
          throw AdoError(DB_E_CANTCONVERTVALUE,
                         u"A text value holds a NUL character, which the database cannot store.",
                         kSource)
              .withNative(0, u"22021");
        lengths.push_back(0);
      }
    }
    for (size_t i = 0; i < in.size(); ++i)
      values.push_back(in[i].isNull() ? nullptr : texts[i].c_str());
  }
  int count() const { return static_cast<int>(values.size()); }
};

std::string firstWord(std::string_view sql) {
  size_t i = 0;
  while (i < sql.size() && (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '(')) ++i;
  size_t e = i;
  while (e < sql.size() && std::isalpha(static_cast<unsigned char>(sql[e]))) ++e;
  return UpperCase(std::string(sql.substr(i, e - i)));
}

bool returnsRows(std::string_view sql) {
  const std::string word = firstWord(sql);
  return word == "SELECT" || word == "WITH" || word == "VALUES" || word == "TABLE";
}

// A server connection a closed session left, with what its session had learnt of the
// catalog. The pool's key is the server, database and login.
struct IdleServerConnection {
  PGconn* conn = nullptr;
  PgCatalog catalog;
  std::chrono::steady_clock::time_point since;
  void close() { PQfinish(conn); }
};

// Whether an idle connection can take a statement: the server has sent nothing since
// it was left. A connection the server ended (a restart, an administrator) has its
// farewell or its end waiting to be read, which reading alone may not show as a
// broken status, so anything at all waiting counts against it.
bool idleConnectionSound(PGconn* conn) {
  if (PQstatus(conn) != CONNECTION_OK || PQtransactionStatus(conn) != PQTRANS_IDLE) return false;
  pollfd p{PQsocket(conn), POLLIN, 0};
  int rc;
  do rc = ::poll(&p, 1, 0);
  while (rc < 0 && errno == EINTR);
  return rc == 0;
}

IdlePool<IdleServerConnection>& connectionPool() {
  static IdlePool<IdleServerConnection> pool({8, SIZE_MAX, std::chrono::seconds(60)});
  return pool;
}

}  // namespace

// Reads a query through a server-side cursor, a batch of rows at a time, so that
// memory does not grow with the rows. WITH HOLD keeps it past the end of the
// statement's transaction, as the other providers' cursors outlive theirs.
class PgCursor final : public RowCursor {
 public:
  PgCursor(PgSession& session, std::string sql, std::vector<DbValue> values)
      : m_session(&session),
        m_name("qdx_cursor_" + std::to_string(++session.m_cursorSerial)),
        m_sql(std::move(sql)),
        m_values(std::move(values)),
        m_batch(nullptr, &PQclear) {
    session.m_cursors.add(this);
  }
  ~PgCursor() override { close(); }
  PgCursor(const PgCursor&) = delete;
  PgCursor& operator=(const PgCursor&) = delete;

  void start() {
    m_session->run("DECLARE " + m_name + " NO SCROLL CURSOR WITH HOLD FOR " + m_sql, m_values);
    m_declared = true;
    fetch();
    m_columns = m_session->describeColumns(m_batch.get());
    std::vector<std::vector<DbValue>> first(PQntuples(m_batch.get()) > 0 ? 1 : 0);
    if (!first.empty()) m_session->readRow(m_batch.get(), 0, m_columns, first[0]);
    typeFromValues(m_columns, first);
  }

  const std::vector<ColumnInfo>& columns() const override { return m_columns; }

  bool next() override {
    requireSession();
    if (m_row + 1 < PQntuples(m_batch.get())) {
      ++m_row;
      return true;
    }
    if (PQntuples(m_batch.get()) < kFetchRows) return false;
    fetch();
    if (PQntuples(m_batch.get()) == 0) return false;
    m_row = 0;
    return true;
  }

  void read(std::vector<DbValue>& row) override {
    requireSession();
    m_session->readRow(m_batch.get(), m_row, m_columns, row);
  }

  void restart() override {
    requireSession();
    release();
    m_session->run("DECLARE " + m_name + " NO SCROLL CURSOR WITH HOLD FOR " + m_sql, m_values);
    m_declared = true;
    fetch();
  }

  // Ends the cursor; the session calls it before it closes.
  void close() {
    if (!m_session) return;
    release();
    m_session->m_cursors.remove(this);
    m_session = nullptr;
  }

 private:
  void requireSession() const {
    if (!m_session) raiseObjectClosed();
  }
  void fetch() {
    m_batch = m_session->run("FETCH FORWARD " + std::to_string(kFetchRows) + " FROM " + m_name);
    m_row = -1;
  }
  void release() {
    if (!m_declared) return;
    m_declared = false;
    try {
      m_session->run("CLOSE " + m_name);
    } catch (const AdoError&) {
      // A rolled-back transaction or a lost connection has ended the cursor already.
    }
  }

  PgSession* m_session;
  std::string m_name;
  std::string m_sql;
  std::vector<DbValue> m_values;
  PgResult m_batch;
  int m_row = -1;
  bool m_declared = false;
  std::vector<ColumnInfo> m_columns;
};

std::string PgSession::quote(std::string_view name) {
  return quoteName(LowerCase(name));
}

PgSession::PgSession(const ConnectionProperties& props, bool create) {
  m_providerName = props.get(u"Provider");
  auto first = [&](std::initializer_list<const char16_t*> keys) {
    for (const char16_t* k : keys)
      if (props.has(k)) return utf16ToUtf8(props.get(k));
    return std::string();
  };
  const std::string host = first({u"Host", u"Server"});
  const std::string port = first({u"Port"});
  const std::string database = first({u"Database", u"Initial Catalog"});
  const std::string user = first({u"User ID", u"UID", u"User", u"Username"});
  const std::string password = first({u"Password", u"PWD"});
  std::string timeout = first({u"Connect Timeout", u"Timeout"});
  if (timeout.empty()) timeout = "15";
  if (database.empty()) raise(adErrInvalidConnection, "The connection string names no Database.");
  for (const std::string& part : {host, port, database, user, password, timeout})
    m_poolKey += part + '\0';
  // Keyword by keyword, never a conninfo text: no value can add a setting of its own.
  auto connect = [host, port, user, password, timeout](const std::string& dbname) {
    std::vector<const char*> keys, values;
    std::deque<std::string> held;  // the values, alive until the call
    auto add = [&](const char* k, std::string v) {
      if (v.empty()) return;
      keys.push_back(k);
      values.push_back(held.emplace_back(std::move(v)).c_str());
    };
    add("host", host);
    add("port", port);
    add("dbname", dbname);
    add("user", user);
    add("password", password);
    add("connect_timeout", timeout);
    add("client_encoding", "UTF8");
    add("application_name", "qdx");
    add("options", "-c DateStyle=ISO,YMD");
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (PQstatus(conn) != CONNECTION_OK) {
      const std::string msg =
          trimMessage(scrub(conn ? PQerrorMessage(conn) : "out of memory", password));
      PQfinish(conn);
      throw AdoError(E_FAIL,
                     utf8ToUtf16("Could not connect to the database '" + dbname + "': " + msg),
                     kSource)
          .withNative(0, u"08001");
    }
    // Notices (a table that exists already, say) are for a console; nothing reads them.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    return conn;
  };

  m_reconnect = [connect, database] { return connect(database); };
  if (!create)
    if (auto idle = connectionPool().take(
            m_poolKey, [](IdleServerConnection& c) { return idleConnectionSound(c.conn); })) {
      m_conn = idle->conn;
      m_catalog = std::move(idle->catalog);
      m_catalog.tableColumns.clear();
      m_cancel = PQgetCancel(m_conn);
      m_checkBeforeFirstStatement = true;
      return;
    }

  if (create) {
    m_conn = connect("postgres");
    try {
      PgResult r =
          run("SELECT 1 FROM pg_database WHERE datname = $1", {DbValue(LowerCase(database))});
      if (PQntuples(r.get()) > 0) raise(E_FAIL, "Database already exists.");
      exec("CREATE DATABASE " + quote(database));
    } catch (...) {
      PQfinish(m_conn);
      m_conn = nullptr;
      throw;
    }
    PQfinish(m_conn);
    m_conn = nullptr;
  }
  m_conn = connect(database);
  try {
    requireUtf8(m_conn, database);
  } catch (...) {
    PQfinish(m_conn);
    m_conn = nullptr;
    throw;
  }
  m_cancel = PQgetCancel(m_conn);
}

PgSession::~PgSession() {
  {
    std::lock_guard lock(m_cancelLock);
    PQfreeCancel(m_cancel);
    m_cancel = nullptr;
  }
  // Open cursors end with the session; their record sets then report it closed.
  m_cursors.closeAll();
  // The next session finds the connection as a new one would be: no transaction, and
  // none of the settings and state that any statement (a function too) may have left.
  auto done = [&](const char* sql) {
    PgResult r(PQexec(m_conn, sql), &PQclear);
    return r && PQresultStatus(r.get()) == PGRES_COMMAND_OK;
  };
  bool reusable = PQstatus(m_conn) == CONNECTION_OK;
  const PGTransactionStatusType tx = PQtransactionStatus(m_conn);
  if (tx == PQTRANS_INTRANS || tx == PQTRANS_INERROR)
    reusable = reusable && done("ROLLBACK");
  else if (tx != PQTRANS_IDLE)
    reusable = false;
  reusable = reusable && done("DISCARD ALL");
  if (reusable)
    connectionPool().give(m_poolKey, {m_conn, std::move(m_catalog), {}});
  else
    PQfinish(m_conn);
}

void PgSession::beforeStatement() {
  if (!m_checkBeforeFirstStatement) return;
  m_checkBeforeFirstStatement = false;
  if (idleConnectionSound(m_conn)) return;
  // The pooled connection went bad while it waited (the server restarted, say) and no
  // statement of this session has been sent on it: a fresh one takes its place.
  PGconn* fresh = m_reconnect();
  {
    std::lock_guard lock(m_cancelLock);
    PQfreeCancel(m_cancel);
    m_cancel = PQgetCancel(fresh);
  }
  PQfinish(m_conn);
  m_conn = fresh;
  m_catalog.forget();
}

void PgSession::cancel() {
  char error[256];
  std::lock_guard lock(m_cancelLock);
  // A failed request changes nothing: the statement runs on to its end.
  if (m_cancel) PQcancel(m_cancel, error, sizeof error);
}

void PgSession::fail(const PGresult* r) {
  const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  const std::string msg = trimMessage(primary ? primary : PQerrorMessage(m_conn));
  const char* stateField = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  const std::string native = stateField ? stateField : "";
  HRESULT hr = E_FAIL;
  std::u16string state = u"HY000";
  std::string text = msg;
  if (native == "22001") {
    hr = DB_E_ERRORSOCCURRED;
    state = u"22001";
    text = "Multiple-step operation generated errors. Check each status value. (" + msg + ")";
  } else if (native.rfind("23", 0) == 0) {
    hr = DB_E_INTEGRITYVIOLATION;
    state = u"23000";
  } else if (native == "42P01") {
    hr = DB_E_NOTABLE;
    state = u"42S02";
  } else if (native == "42703") {
    hr = DB_E_ERRORSINCOMMAND;
    state = u"42S22";
  } else if (native.rfind("42", 0) == 0) {
    hr = DB_E_ERRORSINCOMMAND;
    state = u"42000";
  } else if (native.rfind("08", 0) == 0 || PQstatus(m_conn) != CONNECTION_OK) {
    state = u"08S01";
  } else if (!native.empty()) {
    state = utf8ToUtf16(native);
  }
  throw AdoError(hr, utf8ToUtf16(text), kSource).withNative(0, state);
}

PgResult PgSession::runOnce(const std::string& sql, const std::vector<DbValue>& values) {
  beforeStatement();
  ParamBlock p(values);
  PgResult r(PQexecParams(m_conn, sql.c_str(), p.count(), p.types.data(), p.values.data(),
                          p.lengths.data(), p.formats.data(), 0),
             &PQclear);
  const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY)
    fail(r.get());
  return r;
}

template <class Step>
auto PgSession::inStatementSavepoint(Step step) -> decltype(step()) {
  if (!inTransaction()) return step();
  runOnce("SAVEPOINT qdx_statement", {});
  try {
    auto r = step();
    runOnce("RELEASE SAVEPOINT qdx_statement", {});
    return r;
  } catch (const AdoError&) {
    if (PQtransactionStatus(m_conn) == PQTRANS_INERROR) {
      runOnce("ROLLBACK TO SAVEPOINT qdx_statement", {});
      runOnce("RELEASE SAVEPOINT qdx_statement", {});
    } else if (PQtransactionStatus(m_conn) == PQTRANS_INTRANS) {
      // Refused on this side (a result past its bounds): the statement's work stands.
      runOnce("RELEASE SAVEPOINT qdx_statement", {});
    }
    throw;
  }
}

PgResult PgSession::run(const std::string& sql, const std::vector<DbValue>& values) {
  return inStatementSavepoint([&] { return runOnce(sql, values); });
}

std::string PgSession::guardValues(const std::string& sql, const std::vector<DbValue>& values) {
  const std::uint64_t bound = resultBounds().bytes;
  if (bound == std::numeric_limits<std::uint64_t>::max()) return sql;
  // The columns of the query's result, from the server without running it.
  beforeStatement();
  ParamBlock p(values);
  PgResult prepared(PQprepare(m_conn, "", sql.c_str(), p.count(), p.types.data()), &PQclear);
  if (!prepared || PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) fail(prepared.get());
  PgResult shape(PQdescribePrepared(m_conn, ""), &PQclear);
  if (!shape || PQresultStatus(shape.get()) != PGRES_COMMAND_OK) fail(shape.get());
  std::string aliases, columns, bytes;
  for (int c = 0; c < PQnfields(shape.get()); ++c) {
    const std::string alias = "c" + std::to_string(c);
    aliases += (c ? ", " : "") + alias;
    columns += (c ? ", q." : "q.") + alias + " AS " + quoteName(PQfname(shape.get(), c));
    const Oid type = PQftype(shape.get(), c);
    if (fixedSize(type)) continue;
    // The length a text or binary value has whole, read from its header without
    // inflating it; other values as the text they are sent as.
    const bool own = type == kText || type == kVarchar || type == kBpchar || type == kBytea;
    bytes += (bytes.empty() ? "" : " + ") + std::string("coalesce(octet_length(q.") + alias +
             (own ? "" : "::text") + "), 0)::int8";
  }
  if (bytes.empty()) return sql;
  // OFFSET 0 keeps the guard out of the query itself, so that it weighs only the rows
  // the query gives, after the query's own conditions; the columns keep their names
  // and the tables they come from.
  return "SELECT " + columns + " FROM (SELECT * FROM (" + sql + "\n) AS q0 OFFSET 0) AS q(" +
         aliases + ") WHERE (CASE WHEN " + bytes + " > " +
         std::to_string(std::min<std::uint64_t>(bound, std::numeric_limits<std::int64_t>::max())) +
         " THEN '" + kPastBound + "' END)::int4 IS NULL";
}

PgResult PgSession::loadBounded(const std::string& sql, const std::vector<DbValue>& values,
                                std::vector<std::vector<DbValue>>& rows) {
  beforeStatement();
  ParamBlock p(values);
  if (!PQsendQueryParams(m_conn, sql.c_str(), p.count(), p.types.data(), p.values.data(),
                         p.lengths.data(), p.formats.data(), 0))
    fail(nullptr);
  PQsetSingleRowMode(m_conn);
  LoadedRows loaded(resultBounds());
  std::optional<ResultTooLarge> tooLarge;
  PgResult shape(nullptr, &PQclear), failure(nullptr, &PQclear);
  std::vector<ColumnInfo> columns;  // readRow needs only their number
  // Every result is taken, whatever happened: the connection is free only after the last.
  while (PgResult r{PQgetResult(m_conn), &PQclear}) {
    const ExecStatusType status = PQresultStatus(r.get());
    if (status == PGRES_SINGLE_TUPLE && !tooLarge) {
      columns.resize(static_cast<size_t>(PQnfields(r.get())));
      std::vector<DbValue>& row = rows.emplace_back();
      readRow(r.get(), 0, columns, row);
      try {
        loaded.count(row);
      } catch (const ResultTooLarge& e) {
        tooLarge = e;
        rows = {};
        cancel();
      }
      if (!shape) shape = std::move(r);
    } else if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
      // No rows: the end alone describes them (or says that none came, for a WITH
      // that changes rows).
      if (!shape) shape = std::move(r);
    } else if (status != PGRES_SINGLE_TUPLE && !failure) {
      failure = std::move(r);
    }
  }
  if (tooLarge) throw *tooLarge;
  if (failure) {
    const char* state = PQresultErrorField(failure.get(), PG_DIAG_SQLSTATE);
    const char* message = PQresultErrorField(failure.get(), PG_DIAG_MESSAGE_PRIMARY);
    if (state && message && std::string_view(state) == kInvalidText &&
        std::string_view(message).find(kPastBound) != std::string_view::npos)
      throw ResultTooLarge(false);
    fail(failure.get());
  }
  return shape;
}

void PgSession::learnBaseColumns(const PGresult* r) {
  std::set<Oid> tables;
  for (int c = 0; c < PQnfields(r); ++c) {
    const Oid table = PQftable(r, c);
    const int column = PQftablecol(r, c);
    if (table != InvalidOid && column > 0 && !m_catalog.baseColumns.count({table, column}))
      tables.insert(table);
  }
  if (tables.empty()) return;
  std::string ids;
  for (Oid t : tables) ids += (ids.empty() ? "{" : ",") + std::to_string(t);
  PgResult q = run(
      "SELECT a.attrelid, a.attnum, c.relname, a.attname, a.attnotnull, EXISTS (SELECT 1 FROM "
      "pg_index i WHERE i.indrelid = c.oid AND i.indisprimary AND a.attnum = ANY (i.indkey)) FROM "
      "pg_class c JOIN pg_attribute a ON a.attrelid = c.oid WHERE c.oid = ANY (CAST($1 AS oid[])) "
      "AND a.attnum > 0",
      {DbValue(ids + "}")});
  for (int i = 0; i < PQntuples(q.get()); ++i) {
    const auto key = std::make_pair(static_cast<Oid>(std::stoul(PQgetvalue(q.get(), i, 0))),
                                    std::stoi(PQgetvalue(q.get(), i, 1)));
    m_catalog.baseColumns[key] = {
        UpperCase(PQgetvalue(q.get(), i, 2)), UpperCase(PQgetvalue(q.get(), i, 3)),
        PQgetvalue(q.get(), i, 4)[0] == 't', PQgetvalue(q.get(), i, 5)[0] == 't'};
  }
}

std::vector<ColumnInfo> PgSession::describeColumns(const PGresult* r) {
  // Types come from the result itself; only the base tables' facts from the catalog.
  learnBaseColumns(r);
  std::vector<ColumnInfo> cinfo;
  const int cols = PQnfields(r);
  for (int c = 0; c < cols; ++c) {
    const Oid type = PQftype(r, c);
    const Oid table = PQftable(r, c);
    const bool expression = table == InvalidOid;
    std::string decl = pgDeclaredType(type, PQfmod(r, c));
    // Untyped texts of expressions are typed from their values, as elsewhere.
    if (expression && (type == kText || type == kUnknown || decl == "VARCHAR")) decl.clear();
    ColumnInfo info = columnInfoFromDeclaredType(decl, false);
    info.name = UpperCase(PQfname(r, c));
    if (!expression)
      if (auto b = m_catalog.baseColumns.find({table, PQftablecol(r, c)});
          b != m_catalog.baseColumns.end()) {
        info.baseTable = b->second.table;
        info.baseColumn = b->second.column;
        info.nullable = !b->second.notNull;
        info.key = b->second.key;
      }
    if (decl.empty()) info.definedSize = 0;
    cinfo.push_back(std::move(info));
  }
  return cinfo;
}

void PgSession::readRow(const PGresult* r, int row, const std::vector<ColumnInfo>& cinfo,
                        std::vector<DbValue>& out) {
  out.resize(cinfo.size());
  for (size_t c = 0; c < cinfo.size(); ++c) {
    const int col = static_cast<int>(c);
    DbValue& v = out[c];
    if (PQgetisnull(r, row, col)) {
      v = DbValue();
      continue;
    }
    const char* text = PQgetvalue(r, row, col);
    const std::string_view value(text, static_cast<size_t>(PQgetlength(r, row, col)));
    switch (PQftype(r, col)) {
      case kBool:
        v = std::int64_t{value == "t" ? 1 : 0};
        break;
      case kInt2:
      case kInt4:
      case kInt8:
      case kOid:
        v = static_cast<std::int64_t>(std::strtoll(text, nullptr, 10));
        break;
      case kFloat4:
      case kFloat8:
      case kNumeric:
        v = std::strtod(text, nullptr);
        break;
      case kBytea: {
        size_t n = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &n);
        if (!bytes) raise(E_OUTOFMEMORY, "Out of memory.");
        v = DbBytes(bytes, bytes + n);
        PQfreemem(bytes);
        break;
      }
      case kDate:
      case kTimestamp:
      case kTimestampTz: {
        double d;
        if (parseDbDate(value, &d))
          v = DbDate{d};
        else
          v.setText(value);
        break;
      }
      case kBpchar: {
        // Blanks that pad a fixed-width text are not part of its value.
        std::string_view t = value;
        while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
        v.setText(t);
        break;
      }
      default:
        v.setText(value);
    }
  }
}

ExecResult PgSession::toExecResult(const PGresult* r) {
  ExecResult out;
  if (PQresultStatus(r) != PGRES_TUPLES_OK) {
    const char* n = PQcmdTuples(const_cast<PGresult*>(r));
    out.affected = n && *n ? std::atol(n) : 0;
    return out;
  }
  out.hasRows = true;
  out.rows.columns = describeColumns(r);
  const int rows = PQntuples(r);
  out.rows.rows.resize(static_cast<size_t>(rows));
  for (int i = 0; i < rows; ++i)
    readRow(r, i, out.rows.columns, out.rows.rows[static_cast<size_t>(i)]);
  typeFromValues(out.rows.columns, out.rows.rows);
  return out;
}

std::vector<DbValue> PgSession::markerValues(const TranslatedStatement& st,
                                             const std::vector<BoundValue>& params) {
  std::vector<DbValue> values;
  for (const BoundValue* b : chooseBoundValues(st.markers, params)) values.push_back(b->value);
  return values;
}

ExecResult PgSession::execute(const std::string& sql, const std::vector<BoundValue>& params) {
  TranslatedStatement st = translateDialect(sql, SqlTarget::PostgreSql);
  if (st.isProcedure) return callProcedure(st, params);
  if (resultBounds().bounded() && returnsRows(st.sql)) {
    // A whole result would be in memory before its first row could be counted.
    ExecResult out;
    out.hasRows = true;
    const std::vector<DbValue> values = markerValues(st, params);
    // A value past the bytes left is refused by the server before it is sent: in
    // single-row mode a row still arrives whole, however large its values.
    PgResult shape = inStatementSavepoint(
        [&] { return loadBounded(guardValues(st.sql, values), values, out.rows.rows); });
    if (PQresultStatus(shape.get()) == PGRES_COMMAND_OK) {
      noteStatement(st.sql);
      return toExecResult(shape.get());
    }
    out.rows.columns = describeColumns(shape.get());
    typeFromValues(out.rows.columns, out.rows.rows);
    return out;
  }
  PgResult r = run(st.sql, markerValues(st, params));
  noteStatement(st.sql);
  return toExecResult(r.get());
}

std::unique_ptr<RowCursor> PgSession::openCursor(const std::string& sql,
                                                 const std::vector<BoundValue>& params) {
  TranslatedStatement st = translateDialect(sql, SqlTarget::PostgreSql);
  if (st.isProcedure) {
    ExecResult r = callProcedure(st, params);
    if (!r.hasRows) return nullptr;
    return std::make_unique<ResultCursor>(std::move(r.rows));
  }
  if (!returnsRows(st.sql)) {
    run(st.sql, markerValues(st, params));
    noteStatement(st.sql);
    return nullptr;
  }
  auto cursor = std::make_unique<PgCursor>(*this, st.sql, markerValues(st, params));
  cursor->start();
  return cursor;
}

void PgSession::noteStatement(std::string_view sql) {
  static const std::set<std::string> plain = {"SELECT", "WITH",   "VALUES", "TABLE",
                                              "INSERT", "UPDATE", "DELETE"};
  if (plain.count(firstWord(sql))) return;
  // Anything else may have changed the schema.
  m_catalog.forget();
}

// The CRM's procedures are routines of the database: those with rows are
// functions read as a table, the others procedures run with CALL.
ExecResult PgSession::callProcedure(const TranslatedStatement& st,
                                    const std::vector<BoundValue>& params) {
  std::string name = st.procedure;
  for (auto& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  auto kind = m_catalog.procedureKinds.find(name);
  if (kind == m_catalog.procedureKinds.end()) {
    PgResult r =
        run("SELECT p.prokind FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE "
            "p.proname = $1 AND n.nspname = ANY (current_schemas(false)) LIMIT 1",
            {DbValue(name)});
    if (PQntuples(r.get()) == 0)
      raise(DB_E_ERRORSINCOMMAND, "Could not find stored procedure '" + st.procedure + "'.");
    kind = m_catalog.procedureKinds.emplace(name, PQgetvalue(r.get(), 0, 0)[0]).first;
  }
  const std::vector<DbValue> args = procedureArguments(st, params);
  std::string list;
  for (size_t i = 0; i < args.size(); ++i) list += (i ? ", $" : "$") + std::to_string(i + 1);
  if (kind->second == 'p') {
    run("CALL " + quote(name) + "(" + list + ")", args);
    ExecResult none;
    none.affected = 0;
    return none;
  }
  PgResult r = run("SELECT * FROM " + quote(name) + "(" + list + ")", args);
  return toExecResult(r.get());
}

void PgSession::requireTable(const std::string& table) {
  auto names = tableNames();
  if (std::find(names.begin(), names.end(), UpperCase(table)) == names.end())
    raise(DB_E_NOTABLE, "The table '" + table + "' does not exist.");
}

ResultSet PgSession::openTable(const std::string& table) {
  requireTable(table);
  PgResult r = run("SELECT * FROM " + quote(table));
  return toExecResult(r.get()).rows;
}

std::unique_ptr<RowCursor> PgSession::openTableCursor(const std::string& table) {
  requireTable(table);
  auto cursor =
      std::make_unique<PgCursor>(*this, "SELECT * FROM " + quote(table), std::vector<DbValue>{});
  cursor->start();
  return cursor;
}

bool PgSession::inTransaction() const {
  const PGTransactionStatusType s = PQtransactionStatus(m_conn);
  return s == PQTRANS_INTRANS || s == PQTRANS_INERROR;
}

void PgSession::beginTransaction() {
  if (inTransaction())
    raise(adErrInvalidTransaction, "The connection is already in a transaction.");
  runOnce("BEGIN", {});
}
void PgSession::commitTransaction() {
  if (!inTransaction()) raise(adErrInvalidTransaction, "No transaction is active.");
  runOnce("COMMIT", {});
}
void PgSession::rollbackTransaction() {
  if (!inTransaction()) raise(adErrInvalidTransaction, "No transaction is active.");
  m_catalog.forget();  // it may have learned of tables the rollback undoes
  runOnce("ROLLBACK", {});
}

void PgSession::insertRow(const std::string& table, const std::vector<std::string>& columns,
                          const std::vector<DbValue>& values) {
  checkTextWidths(tableColumns(table), columns, values, kSource, 0);
  std::string sql = "INSERT INTO " + quote(table);
  if (columns.empty()) {
    sql += " DEFAULT VALUES";
  } else {
    std::string marks;
    sql += " (";
    for (size_t i = 0; i < columns.size(); ++i) {
      sql += (i ? ", " : "") + quote(columns[i]);
      marks += (i ? ", $" : "$") + std::to_string(i + 1);
    }
    sql += ") VALUES (" + marks + ")";
  }
  run(sql, values);
}

namespace {
// Keys locate the row by their original values; a Null key matches a Null.
std::string whereKeys(const std::vector<std::string>& keyColumns,
                      const std::vector<DbValue>& keyValues, std::vector<DbValue>& bound) {
  // A change without a key would reach every row of the table.
  if (keyColumns.empty()) raise(E_FAIL, kNoKeyColumns);
  std::string w;
  for (size_t i = 0; i < keyColumns.size(); ++i) {
    w += (i ? " AND " : " WHERE ") + PgSession::quote(keyColumns[i]);
    if (keyValues[i].isNull()) {
      w += " IS NULL";
    } else {
      bound.push_back(keyValues[i]);
      w += " = $" + std::to_string(bound.size());
    }
  }
  return w;
}
long affectedRows(const PGresult* r) {
  const char* n = PQcmdTuples(const_cast<PGresult*>(r));
  return n && *n ? std::atol(n) : 0;
}
}  // namespace

long PgSession::updateRow(const std::string& table, const std::vector<std::string>& keyColumns,
                          const std::vector<DbValue>& keyValues,
                          const std::vector<std::string>& columns,
                          const std::vector<DbValue>& values) {
  if (columns.empty()) return 1;
  checkTextWidths(tableColumns(table), columns, values, kSource, 0);
  std::vector<DbValue> bound = values;
  std::string sql = "UPDATE " + quote(table) + " SET ";
  for (size_t i = 0; i < columns.size(); ++i)
    sql += (i ? ", " : "") + quote(columns[i]) + " = $" + std::to_string(i + 1);
  sql += whereKeys(keyColumns, keyValues, bound);
  return affectedRows(run(sql, bound).get());
}

long PgSession::deleteRow(const std::string& table, const std::vector<std::string>& keyColumns,
                          const std::vector<DbValue>& keyValues) {
  std::vector<DbValue> bound;
  const std::string sql = "DELETE FROM " + quote(table) + whereKeys(keyColumns, keyValues, bound);
  return affectedRows(run(sql, bound).get());
}

}  // namespace qdx::ado

extern "C" __attribute__((visibility("default"))) qdx::ado::Session* QdxOpenPgSession(
    const qdx::ado::ConnectionProperties& props, bool create) {
  return std::make_unique<qdx::ado::PgSession>(props, create).release();
}
