// The SQLite provider: the embedded CRM database ("Provider=SQLite") and the
// job's Jet data source ("Microsoft.Jet.OLEDB.4.0", whose Data Source names a
// SQLite file). "Busy Timeout" gives in milliseconds how long a statement waits
// for another connection's lock (5000 unless set). This file opens the session
// and runs its statements: it reads the CRM dialect (dialect.h), binds every
// value and quotes every name it splices in. The schema calls and the CRM's
// procedures are in their own files.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>

#include "platform/ado/ado_error.h"
#include "platform/ado/idle_pool.h"
#include "platform/ado/sql_names.h"
#include "platform/ado/sqlite_session.h"
#include "platform/base/case_map.h"
#include "platform/base/date_time.h"
#include "platform/base/name_case.h"
#include "platform/base/unicode.h"

namespace qdx::ado {

namespace {

// How long a statement waits for another connection's lock ("Busy Timeout", ms).
constexpr int kDefaultBusyTimeoutMs = 5000;
// The page cache of a data source's reader, in KiB.
constexpr char kJetReaderCacheSize[] = "PRAGMA cache_size = -256";

int busyTimeout(const ConnectionProperties& props) {
  if (!props.has(u"Busy Timeout")) return kDefaultBusyTimeoutMs;
  const std::string text = utf16ToUtf8(props.get(u"Busy Timeout"));
  char* end = nullptr;
  errno = 0;
  const long ms = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || errno || ms < 0 || ms > INT32_MAX)
    raise(adErrInvalidConnection,
          "The Busy Timeout of the connection string must be a number of milliseconds.");
  return static_cast<int>(ms);
}

void sqlNow(sqlite3_context* ctx, int, sqlite3_value**) {
  sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
  // Local time, as the CRM's server functions answer.
  using namespace std::chrono;
  const local_seconds local = toLocalTime(floor<seconds>(system_clock::now()));
  const local_days day = floor<days>(local);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> clock{local - day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  sqlite3_result_text(ctx, buf, -1, SQLITE_TRANSIENT);
}
// UPPER and LOWER (and their ODBC names) under the one case rule of names, in place of
// SQLite's own, which leave every letter outside ASCII as it is.
void sqlCase(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const bool upper = sqlite3_user_data(ctx) != nullptr;
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const int bytes = sqlite3_value_bytes(argv[0]);
  std::string r(text ? text : "", text ? static_cast<size_t>(bytes) : 0);
  if (std::all_of(r.begin(), r.end(), [](char c) { return (c & 0x80) == 0; }))
    r = upper ? UpperCase(r) : LowerCase(r);  // the same result, without the conversions
  else
    r = utf16ToUtf8(upper ? nameUpperCase(utf8ToUtf16(r)) : nameLowerCase(utf8ToUtf16(r)));
  sqlite3_result_text(ctx, r.data(), static_cast<int>(r.size()), SQLITE_TRANSIENT);
}
void sqlSessionText(sqlite3_context* ctx, const std::string& text) {
  if (text.empty())
    sqlite3_result_null(ctx);
  else
    sqlite3_result_text(ctx, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}
void sqlGlobalId(sqlite3_context* ctx, int, sqlite3_value**) {
  sqlSessionText(ctx, static_cast<const SqliteConnectionState*>(sqlite3_user_data(ctx))->globalId);
}
void sqlContext(sqlite3_context* ctx, int, sqlite3_value**) {
  sqlSessionText(ctx, static_cast<const SqliteConnectionState*>(sqlite3_user_data(ctx))->context);
}

// Sees every statement as it is prepared and marks the connection changed by one
// that sets a setting, attaches a database or makes a temporary object: the next
// session must not inherit them. Preparing is enough; it never refuses.
int watchConnection(void* data, int action, const char* name, const char* value, const char*,
                    const char*) {
  // Pragmas whose argument names what to read, not a value to set.
  static constexpr std::string_view kReaders[] = {
      "table_info", "table_xinfo",      "table_list",        "index_info",      "index_xinfo",
      "index_list", "foreign_key_list", "foreign_key_check", "integrity_check", "quick_check"};
  auto* state = static_cast<SqliteConnectionState*>(data);
  switch (action) {
    case SQLITE_PRAGMA:
      if (value && std::find(std::begin(kReaders), std::end(kReaders),
                             LowerCase(std::string_view(name ? name : ""))) == std::end(kReaders))
        state->changed = true;
      break;
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
      state->changed = true;
      break;
    default:
      break;
  }
  return SQLITE_OK;
}

// A connection with nothing running, as a closed session leaves it.
struct IdleConnection {
  sqlite3* db = nullptr;
  std::unique_ptr<SqliteConnectionState> state;
  std::unordered_map<std::string, sqlite3_stmt*> statements;  // prepared, reset
  std::unordered_map<std::string, TranslatedStatement> translated;
  FileStamp file;  // at the session's end
  std::chrono::steady_clock::time_point since;

  void close() {
    for (auto& [sql, stmt] : statements) sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
  }
};

IdlePool<IdleConnection>& idleConnections() {
  static IdlePool<IdleConnection> pool({SIZE_MAX, 4, std::chrono::seconds(30)});
  return pool;
}

// Creates the file owner-only before SQLite opens it: databases hold users' data.
void createPrivateFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) raise(E_FAIL, "Database already exists.");
    raise(E_FAIL, "Could not create the database file '" + path + "': " + std::strerror(errno));
  }
  ::close(fd);
}

}  // namespace

// Steps a statement of its own while it is open: the session's cached one for the
// text is taken out of the cache, so that no other call resets it, and goes back
// when the cursor closes (a job runs one text chunk after chunk).
class SqliteCursor final : public RowCursor {
 public:
  SqliteCursor(SqliteSession& session, sqlite3_stmt* stmt, std::string text = {})
      : m_session(&session), m_stmt(stmt), m_text(std::move(text)) {
    session.m_cursors.add(this);
  }
  ~SqliteCursor() override { close(); }
  SqliteCursor(const SqliteCursor&) = delete;
  SqliteCursor& operator=(const SqliteCursor&) = delete;

  sqlite3_stmt* statement() const { return m_stmt; }
  // Steps to the first row ahead, so that expression columns are typed from it.
  void start() {
    m_columns = m_session->describeColumns(m_stmt);
    m_firstAhead = m_session->stepRow(m_stmt);
    if (!m_firstAhead) {
      finish();
      typeFromValues(m_columns, {});
      return;
    }
    std::vector<DbValue> first;
    m_session->readRow(m_stmt, m_columns, first);
    typeFromValues(m_columns, std::span(&first, 1));
  }

  const std::vector<ColumnInfo>& columns() const override { return m_columns; }

  bool next() override {
    requireSession();
    if (m_firstAhead) {
      m_firstAhead = false;
      return true;
    }
    if (m_done) return false;
    if (m_session->stepRow(m_stmt)) return true;
    finish();
    return false;
  }

  void read(std::vector<DbValue>& row) override {
    requireSession();
    m_session->readRow(m_stmt, m_columns, row);
  }

  void restart() override {
    requireSession();
    sqlite3_reset(m_stmt);  // the bound values stay
    m_firstAhead = false;
    m_done = false;
  }

  // Finalizes the statement; the session calls it before it closes.
  void close() {
    if (!m_stmt) return;
    if (m_text.empty())
      sqlite3_finalize(m_stmt);
    else
      m_session->giveBack(std::move(m_text), m_stmt);
    m_stmt = nullptr;
    m_session->m_cursors.remove(this);
    m_session = nullptr;
  }

 private:
  void requireSession() const {
    if (!m_session) raiseObjectClosed();
  }
  // Past the last row the statement is reset, which ends its read of the database.
  void finish() {
    sqlite3_reset(m_stmt);
    m_done = true;
  }

  SqliteSession* m_session;
  sqlite3_stmt* m_stmt;
  std::string m_text;  // the cache's key to give the statement back under; empty: none
  std::vector<ColumnInfo> m_columns;
  bool m_firstAhead = false;  // on the first row, which next has not handed out yet
  bool m_done = false;
};

SqliteSession::SqliteSession(const ConnectionProperties& props, bool create, bool jet)
    : m_jet(jet) {
  m_providerName = props.get(u"Provider");
  if (m_providerName.empty()) m_providerName = u"SQLite";
  const std::string path = utf16ToUtf8(props.get(u"Data Source"));
  if (path.empty()) raise(adErrInvalidConnection, "The connection string names no Data Source.");
  const int waitMs = busyTimeout(props);
  const std::u16string mode = props.get(u"Mode");
  const bool readOnly = mode == u"Read" || mode == u"read" || mode == u"1";
  if (create)
    createPrivateFile(path);
  else if (!std::filesystem::exists(path))
    raise(E_FAIL, "Could not find file '" + path + "'.");
  // A job's data source is a file of its own, made and removed with the job: kept
  // open, its connections would only hold removed files.
  if (!jet) {
    m_path = std::filesystem::absolute(path).string();
    m_poolKey = m_path + '\0' + (readOnly && !create ? "read" : "write");
    // Only one left for the file the path names now, unchanged since it was left.
    const std::optional<FileStamp> now = create ? std::nullopt : fileStamp(m_path);
    if (now)
      if (auto idle = idleConnections().take(
              m_poolKey, [&](const IdleConnection& c) { return c.file.sameState(*now); })) {
        m_db = idle->db;
        m_state = std::move(idle->state);
        m_state->globalId.clear();
        m_state->context.clear();
        m_cache = std::move(idle->statements);
        m_translated = std::move(idle->translated);
        m_file = idle->file;
        sqlite3_busy_timeout(m_db, waitMs);
        return;
      }
  }
  const std::optional<FileStamp> before = fileStamp(path);
  // A session is used by one thread at a time (its statement cache and cursors are
  // not locked either), so SQLite's own per-call locking would only cost time.
  int flags =
      (readOnly && !create ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
    sqlite3_close(m_db);
    m_db = nullptr;
    raise(E_FAIL, "Could not open the database '" + path + "': " + msg);
  }
  sqlite3_extended_result_codes(m_db, 1);
  sqlite3_busy_timeout(m_db, waitMs);
  // A file that is not a database fails here rather than at the first query.
  try {
    exec("SELECT count(*) FROM sqlite_master");
  } catch (...) {
    sqlite3_close(m_db);
    m_db = nullptr;
    throw;
  }
  // The file opened is the one named before and after the open, or the connection is
  // not kept for others: which file it holds would be uncertain.
  const std::optional<FileStamp> after = fileStamp(path);
  if (before && after && before->sameFile(*after))
    m_file = *after;
  else
    m_poolKey.clear();
  // A new data source is written in bulk (a merge job's recipients in one
  // transaction): larger pages mean fewer page writes and reads for the same rows.
  if (create && m_jet) exec("PRAGMA page_size = 16384");
  // A data source opened to be read is read in order, once: pages already passed
  // are not wanted again, and a merge holds its reader open for the whole job.
  if (m_jet && readOnly) exec(kJetReaderCacheSize);
  m_state = std::make_unique<SqliteConnectionState>();
  const int utf8 = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  sqlite3_create_function(m_db, "GETDATE", 0, SQLITE_UTF8, nullptr, sqlNow, nullptr, nullptr);
  sqlite3_create_function(m_db, "NOW", 0, SQLITE_UTF8, nullptr, sqlNow, nullptr, nullptr);
  for (const char* name : {"UPPER", "UCASE"})
    sqlite3_create_function(m_db, name, 1, utf8, reinterpret_cast<void*>(1), sqlCase, nullptr,
                            nullptr);
  for (const char* name : {"LOWER", "LCASE"})
    sqlite3_create_function(m_db, name, 1, utf8, nullptr, sqlCase, nullptr, nullptr);
  sqlite3_create_function(m_db, "QDX_GLOBALID", 0, SQLITE_UTF8, m_state.get(), sqlGlobalId, nullptr,
                          nullptr);
  sqlite3_create_function(m_db, "QDX_CONTEXT", 0, SQLITE_UTF8, m_state.get(), sqlContext, nullptr,
                          nullptr);
  if (!m_poolKey.empty()) sqlite3_set_authorizer(m_db, watchConnection, m_state.get());
}

SqliteSession::~SqliteSession() {
  // Open cursors end with the session; their record sets then report it closed.
  m_cursors.closeAll();
  if (reusable()) {
    // An idle connection keeps its schema and statements, not the pages it read: a
    // large job's reads would otherwise stay in memory for as long as it runs, once
    // per connection, and the next session reads them again from the file.
    sqlite3_db_release_memory(m_db);
    idleConnections().give(
        m_poolKey,
        {m_db, std::move(m_state), std::move(m_cache), std::move(m_translated), m_file, {}});
    return;
  }
  for (auto& [sql, stmt] : m_cache) sqlite3_finalize(stmt);
  sqlite3_close_v2(m_db);
}

bool SqliteSession::reusable() {
  // The next session finds the connection as a new one would be: no transaction, no
  // statement running, nothing set, attached or made temporary by a statement.
  if (m_poolKey.empty() || m_state->changed || !sqlite3_get_autocommit(m_db)) return false;
  for (sqlite3_stmt* s = sqlite3_next_stmt(m_db, nullptr); s; s = sqlite3_next_stmt(m_db, s))
    if (sqlite3_stmt_busy(s)) return false;
  // The path still names the file the connection holds; its state now is what the
  // next session compares with.
  const std::optional<FileStamp> now = fileStamp(m_path);
  if (!now || !now->sameFile(m_file)) return false;
  m_file = *now;
  return true;
}

void SqliteSession::fail(int rc, const std::string& context) {
  const std::string msg = sqlite3_errmsg(m_db);
  HRESULT hr = E_FAIL;
  std::u16string state = u"HY000";
  const int primary = rc & 0xFF;
  if (rc == SQLITE_CONSTRAINT_CHECK && msg.find(kWidthConstraintPrefix) != std::string::npos) {
    hr = DB_E_ERRORSOCCURRED;
    state = u"22001";
  } else if (primary == SQLITE_CONSTRAINT) {
    hr = DB_E_INTEGRITYVIOLATION;
    state = u"23000";
  } else if (msg.rfind("no such table", 0) == 0) {
    hr = DB_E_NOTABLE;
    state = u"42S02";
  } else if (msg.rfind("no such column", 0) == 0) {
    hr = DB_E_ERRORSINCOMMAND;
    state = u"42S22";
  } else if (primary == SQLITE_ERROR) {
    hr = DB_E_ERRORSINCOMMAND;
    state = u"42000";
  }
  std::string text = msg;
  if (hr == DB_E_ERRORSOCCURRED)
    text = "Multiple-step operation generated errors. Check each status value. (" + msg + ")";
  if (!context.empty()) text += " [" + context + "]";
  throw AdoError(hr, utf8ToUtf16(text), u"Qdx.SQLite").withNative(rc, state);
}

void SqliteSession::exec(const std::string& sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &err);
  sqlite3_free(err);
  if (rc != SQLITE_OK) fail(rc);
}

sqlite3_stmt* SqliteSession::compile(const std::string& sql, unsigned flags) {
  sqlite3_stmt* s = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v3(m_db, sql.c_str(), static_cast<int>(sql.size()), flags, &s, &tail);
  if (rc != SQLITE_OK) fail(rc);
  if (!s) raise(DB_E_ERRORSINCOMMAND, "The command text holds no statement.");
  for (; tail && *tail; ++tail)
    if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';') {
      sqlite3_finalize(s);
      raise(DB_E_ERRORSINCOMMAND, "Characters found after end of SQL statement.");
    }
  return s;
}

sqlite3_stmt* SqliteSession::prepare(const std::string& sql) {
  if (auto it = m_cache.find(sql); it != m_cache.end()) return it->second;
  sqlite3_stmt* s = compile(sql, SQLITE_PREPARE_PERSISTENT);
  cache(sql, s);
  return s;
}

void SqliteSession::cache(std::string sql, sqlite3_stmt* s) {
  constexpr size_t kMaxCached = 128;
  if (m_cache.size() >= kMaxCached) {
    for (auto& [k, v] : m_cache) sqlite3_finalize(v);
    m_cache.clear();
  }
  m_cache.emplace(std::move(sql), s);
}

sqlite3_stmt* SqliteSession::takeOut(const std::string& sql) {
  const auto it = m_cache.find(sql);
  if (it == m_cache.end()) return compile(sql, SQLITE_PREPARE_PERSISTENT);
  sqlite3_stmt* s = it->second;
  m_cache.erase(it);
  return s;
}

void SqliteSession::giveBack(std::string sql, sqlite3_stmt* s) {
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  // Another run of the same text, made while this one was out, is cached already.
  if (m_cache.count(sql))
    sqlite3_finalize(s);
  else
    cache(std::move(sql), s);
}

void SqliteSession::bindValue(sqlite3_stmt* s, int index, const DbValue& v, Binding how) {
  const auto lifetime = how == Binding::Borrowed ? SQLITE_STATIC : SQLITE_TRANSIENT;
  int rc;
  if (v.isNull())
    rc = sqlite3_bind_null(s, index);
  else if (v.isInt())
    rc = sqlite3_bind_int64(s, index, v.asInt());
  else if (v.isReal())
    rc = sqlite3_bind_double(s, index, v.asReal());
  else if (v.isText()) {
    // A text without a NUL inside goes in as terminated (length -1): SQLite then never
    // copies it to terminate it, as the columns' width checks would otherwise make it do.
    const std::string& t = v.asText();
    const bool terminated = std::memchr(t.data(), 0, t.size()) == nullptr;
    rc = sqlite3_bind_text(s, index, t.c_str(), terminated ? -1 : static_cast<int>(t.size()),
                           lifetime);
  } else if (v.isBytes())
    rc = sqlite3_bind_blob(s, index, v.asBytes().data(), static_cast<int>(v.asBytes().size()),
                           lifetime);
  else {
    std::string t = formatDbDate(v.asDate().value);
    rc = sqlite3_bind_text(s, index, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
  }
  if (rc != SQLITE_OK) fail(rc);
}

void SqliteSession::bindAll(sqlite3_stmt* s, const std::vector<BoundValue>& params, Binding how) {
  const int markers = sqlite3_bind_parameter_count(s);
  // Values without names bind in order, whatever the markers are called: no lookup.
  if (params.size() >= static_cast<size_t>(markers) &&
      std::none_of(params.begin(), params.end(),
                   [](const BoundValue& p) { return !p.name.empty(); })) {
    for (int i = 0; i < markers; ++i) bindValue(s, i + 1, params[i].value, how);
    return;
  }
  std::vector<std::string> names;
  for (int i = 1; i <= sqlite3_bind_parameter_count(s); ++i) {
    const char* name = sqlite3_bind_parameter_name(s, i);
    // "?NNN" markers are numbered, not named.
    names.emplace_back(name && name[0] != '?' ? name : "");
  }
  const auto values = chooseBoundValues(names, params);
  for (size_t i = 0; i < values.size(); ++i)
    bindValue(s, static_cast<int>(i + 1), values[i]->value, how);
}

void SqliteSession::readValue(sqlite3_stmt* s, int col, const ColumnInfo& info, DbValue& out) {
  switch (sqlite3_column_type(s, col)) {
    case SQLITE_NULL:
      out = DbValue();
      return;
    case SQLITE_INTEGER:
      out = static_cast<std::int64_t>(sqlite3_column_int64(s, col));
      return;
    case SQLITE_FLOAT: {
      double d = sqlite3_column_double(s, col);
      if (info.type == adDate || info.type == adDBTimeStamp)
        out = DbDate{d};
      else
        out = d;
      return;
    }
    case SQLITE_BLOB: {
      auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, col));
      out = DbBytes(p, p + sqlite3_column_bytes(s, col));
      return;
    }
    default: {
      const std::string_view t(reinterpret_cast<const char*>(sqlite3_column_text(s, col)),
                               static_cast<size_t>(sqlite3_column_bytes(s, col)));
      double d;
      if ((info.type == adDate || info.type == adDBTimeStamp) && parseDbDate(t, &d))
        out = DbDate{d};
      else
        out.setText(t);
    }
  }
}

std::vector<ColumnInfo> SqliteSession::describeColumns(sqlite3_stmt* s) {
  std::vector<ColumnInfo> cinfo;
  const int cols = sqlite3_column_count(s);
  for (int c = 0; c < cols; ++c) {
    const char* decl = sqlite3_column_decltype(s, c);
    ColumnInfo info = columnInfoFromDeclaredType(decl ? decl : "", m_jet);
    info.name = sqlite3_column_name(s, c);
    const char* table = sqlite3_column_table_name(s, c);
    const char* origin = sqlite3_column_origin_name(s, c);
    if (table && origin) {
      info.baseTable = table;
      info.baseColumn = origin;
      int notNull = 0, pk = 0, autoinc = 0;
      if (sqlite3_table_column_metadata(m_db, sqlite3_column_database_name(s, c), table, origin,
                                        nullptr, nullptr, &notNull, &pk, &autoinc) == SQLITE_OK) {
        info.nullable = !notNull;
        info.key = pk != 0;
      }
    }
    if (!decl) info.definedSize = 0;  // an expression: typed from its values
    cinfo.push_back(std::move(info));
  }
  return cinfo;
}

bool SqliteSession::stepRow(sqlite3_stmt* s) {
  const int rc = sqlite3_step(s);
  if (rc == SQLITE_DONE) return false;
  if (rc != SQLITE_ROW) fail(rc);
  return true;
}

void SqliteSession::readRow(sqlite3_stmt* s, const std::vector<ColumnInfo>& cinfo,
                            std::vector<DbValue>& row) {
  row.resize(cinfo.size());  // a row read before lends its texts' storage
  for (size_t c = 0; c < cinfo.size(); ++c) readValue(s, static_cast<int>(c), cinfo[c], row[c]);
}

ExecResult SqliteSession::run(sqlite3_stmt* s, const ResultBounds& bounds) {
  ExecResult r;
  if (sqlite3_column_count(s) == 0) {
    int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) fail(rc);
    r.affected = sqlite3_changes(m_db);
    return r;
  }
  r.hasRows = true;
  r.rows.columns = describeColumns(s);
  // A value past the bytes the result may still hold is refused while SQLite builds
  // it: counted only once read, one huge value would be in memory whole first. Not
  // below a floor, as the limit also caps the rows a sort builds of the values.
  struct LengthLimit {
    sqlite3* db;
    int before;
    ~LengthLimit() { sqlite3_limit(db, SQLITE_LIMIT_LENGTH, before); }
  } limit{m_db, sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, -1)};
  constexpr std::uint64_t kLengthFloor = 1u << 20;
  const bool lowered = bounds.bytes < static_cast<std::uint64_t>(limit.before);
  if (lowered)
    sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH,
                  static_cast<int>(
                      std::min<std::uint64_t>(std::max(bounds.bytes, kLengthFloor), limit.before)));
  LoadedRows loaded(bounds);
  for (;;) {
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) break;
    if (rc == SQLITE_TOOBIG && lowered) throw ResultTooLarge(false);
    if (rc != SQLITE_ROW) fail(rc);
    std::vector<DbValue>& row = r.rows.rows.emplace_back();
    readRow(s, r.rows.columns, row);
    loaded.count(row);
  }
  typeFromValues(r.rows.columns, r.rows.rows);
  return r;
}

const TranslatedStatement& SqliteSession::translated(const std::string& sql) {
  if (auto it = m_translated.find(sql); it != m_translated.end()) return it->second;
  constexpr size_t kMaxTranslated = 256;
  if (m_translated.size() >= kMaxTranslated) m_translated.clear();
  return m_translated.emplace(sql, translateDialect(sql)).first->second;
}

ExecResult SqliteSession::execute(const std::string& sql, const std::vector<BoundValue>& params) {
  const TranslatedStatement& st = translated(sql);
  if (st.isProcedure) return callProcedure(st, params);
  sqlite3_stmt* s = prepare(st.sql);
  StmtLease lease(s);
  // The values outlive the lease, which clears the bindings: SQLite need not copy them.
  bindAll(s, params, Binding::Borrowed);
  ExecResult r = run(s, resultBounds());
  // A statement that changed the schema makes cached column lists stale.
  if (!r.hasRows) m_columnCache.clear();
  return r;
}

std::unique_ptr<RowCursor> SqliteSession::openCursor(const std::string& sql,
                                                     const std::vector<BoundValue>& params) {
  const TranslatedStatement& st = translated(sql);
  if (st.isProcedure) {
    ExecResult r = callProcedure(st, params);
    if (!r.hasRows) return nullptr;
    return std::make_unique<ResultCursor>(std::move(r.rows));
  }
  auto cursor = std::make_unique<SqliteCursor>(*this, takeOut(st.sql), st.sql);
  bindAll(cursor->statement(), params);
  if (sqlite3_column_count(cursor->statement()) == 0) {
    run(cursor->statement());
    m_columnCache.clear();
    return nullptr;
  }
  cursor->start();
  return cursor;
}

void SqliteSession::requireTable(const std::string& table) {
  auto names = tableNames();
  if (std::find_if(names.begin(), names.end(), [&](const std::string& n) {
        return UpperCase(n) == UpperCase(table);
      }) == names.end())
    raise(DB_E_NOTABLE, "The table '" + table + "' does not exist.");
}

ResultSet SqliteSession::openTable(const std::string& table) {
  requireTable(table);
  sqlite3_stmt* s = prepare("SELECT * FROM " + quoteName(table));
  StmtLease lease(s);
  return run(s).rows;
}

std::unique_ptr<RowCursor> SqliteSession::openTableCursor(const std::string& table) {
  requireTable(table);
  auto cursor =
      std::make_unique<SqliteCursor>(*this, compile("SELECT * FROM " + quoteName(table), 0));
  cursor->start();
  return cursor;
}

void SqliteSession::beginTransaction() {
  if (inTransaction())
    raise(adErrInvalidTransaction, "The connection is already in a transaction.");
  exec("BEGIN IMMEDIATE");
}
void SqliteSession::commitTransaction() {
  if (!inTransaction()) raise(adErrInvalidTransaction, "No transaction is active.");
  exec("COMMIT");
}
void SqliteSession::rollbackTransaction() {
  if (!inTransaction()) raise(adErrInvalidTransaction, "No transaction is active.");
  exec("ROLLBACK");
}

void SqliteSession::checkWidths(const std::string& table, const std::vector<std::string>& columns,
                                const std::vector<DbValue>& values) {
  checkTextWidths(tableColumns(table), columns, values, u"Qdx.SQLite", SQLITE_TOOBIG);
}

void SqliteSession::insertRow(const std::string& table, const std::vector<std::string>& columns,
                              const std::vector<DbValue>& values) {
  checkWidths(table, columns, values);
  std::string sql = "INSERT INTO " + quoteName(table) + " (";
  std::string marks;
  for (size_t i = 0; i < columns.size(); ++i) {
    sql += (i ? ", " : "") + quoteName(columns[i]);
    marks += i ? ", ?" : "?";
  }
  sql += ") VALUES (" + marks + ")";
  if (columns.empty()) sql = "INSERT INTO " + quoteName(table) + " DEFAULT VALUES";
  sqlite3_stmt* s = prepare(sql);
  StmtLease lease(s);
  for (size_t i = 0; i < values.size(); ++i) bindValue(s, static_cast<int>(i + 1), values[i]);
  int rc = sqlite3_step(s);
  if (rc != SQLITE_DONE) fail(rc);
}

namespace {
std::string whereKeys(const std::vector<std::string>& keyColumns) {
  // A change without a key would reach every row of the table.
  if (keyColumns.empty()) raise(E_FAIL, kNoKeyColumns);
  std::string w;
  for (size_t i = 0; i < keyColumns.size(); ++i)
    w += (i ? " AND " : " WHERE ") + quoteName(keyColumns[i]) + " IS ?";
  return w;
}
}  // namespace

long SqliteSession::updateRow(const std::string& table, const std::vector<std::string>& keyColumns,
                              const std::vector<DbValue>& keyValues,
                              const std::vector<std::string>& columns,
                              const std::vector<DbValue>& values) {
  if (columns.empty()) return 1;
  checkWidths(table, columns, values);
  std::string sql = "UPDATE " + quoteName(table) + " SET ";
  for (size_t i = 0; i < columns.size(); ++i)
    sql += (i ? ", " : "") + quoteName(columns[i]) + " = ?";
  sql += whereKeys(keyColumns);
  sqlite3_stmt* s = prepare(sql);
  StmtLease lease(s);
  int n = 1;
  for (const auto& v : values) bindValue(s, n++, v);
  for (const auto& v : keyValues) bindValue(s, n++, v);
  int rc = sqlite3_step(s);
  if (rc != SQLITE_DONE) fail(rc);
  return sqlite3_changes(m_db);
}

long SqliteSession::deleteRow(const std::string& table, const std::vector<std::string>& keyColumns,
                              const std::vector<DbValue>& keyValues) {
  sqlite3_stmt* s = prepare("DELETE FROM " + quoteName(table) + whereKeys(keyColumns));
  StmtLease lease(s);
  int n = 1;
  for (const auto& v : keyValues) bindValue(s, n++, v);
  int rc = sqlite3_step(s);
  if (rc != SQLITE_DONE) fail(rc);
  return sqlite3_changes(m_db);
}

std::unique_ptr<Session> openSqliteSession(const ConnectionProperties& props, bool create,
                                           bool jet) {
  return std::make_unique<SqliteSession>(props, create, jet);
}

}  // namespace qdx::ado
