// The CRM's stored procedures, run by the SQLite session itself: new keys
// (qdx_DBIDs, counters in SITEKEYS, see crm_keys.h), the native connection
// information, and the session's global id and context that the CRM's triggers
// read back through SQL functions.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ado/ado_error.h"
#include "platform/ado/crm_keys.h"
#include "platform/ado/sqlite_session.h"
#include "platform/base/case_map.h"

namespace qdx::ado {
namespace {

constexpr std::int64_t kMaxKeysPerCall = 1000000;

}  // namespace

ExecResult SqliteSession::callProcedure(const TranslatedStatement& st,
                                        const std::vector<BoundValue>& params) {
  const std::string name = UpperCase(st.procedure);
  std::vector<std::string> args;
  for (const DbValue& v : procedureArguments(st, params)) args.push_back(v.toText());
  auto arity = [&](size_t n) {
    if (args.size() != n)
      raise(DB_E_ERRORSINCOMMAND,
            "The procedure " + st.procedure + " expects " + std::to_string(n) + " arguments.");
  };
  ExecResult none;
  none.affected = 0;
  if (name == "QDX_DBIDS") {
    arity(2);
    char* end = nullptr;
    const long long count = std::strtoll(args[1].c_str(), &end, 10);
    if (args[1].empty() || *end)
      raise(DB_E_ERRORSINCOMMAND, "The key count of qdx_DBIDs must be a number.");
    return newKeys(args[0], count);
  }
  if (name == "QDX_GETNATIVECONNINFO") {
    arity(0);
    return nativeConnInfo();
  }
  if (name == "QDX_SETGLOBALID") {
    arity(1);
    m_state->globalId = args[0];
    return none;
  }
  if (name == "QDX_CLEARGLOBALID") {
    arity(0);
    m_state->globalId.clear();
    return none;
  }
  if (name == "SP_QDXSETCONTEXT") {
    arity(1);
    m_state->context = args[0];
    return none;
  }
  raise(DB_E_ERRORSINCOMMAND, "Could not find stored procedure '" + st.procedure + "'.");
}

ExecResult SqliteSession::newKeys(const std::string& table, std::int64_t count) {
  if (count < 0 || count > kMaxKeysPerCall)
    raise(DB_E_ERRORSINCOMMAND, "The key count of qdx_DBIDs must be between 0 and " +
                                    std::to_string(kMaxKeysPerCall) + ".");
  ExecResult r;
  r.hasRows = true;
  ColumnInfo id = columnInfoFromDeclaredType("CHAR(12)", m_jet);
  id.name = "ID";
  id.nullable = false;
  r.rows.columns.push_back(id);
  if (count == 0) return r;
  const std::string keyType = UpperCase(table);
  // The write lock comes first, so that a writer holding the database is waited for
  // within the busy timeout. A read first would hold a read lock that SQLite cannot
  // wait to upgrade: with another writer about, the write would fail at once. In a
  // caller's transaction the first statement here writes, for the same reason (the
  // session's own transactions hold the write lock from their start).
  const bool outer = inTransaction();
  exec(outer ? "SAVEPOINT qdx_keys" : "BEGIN IMMEDIATE");
  std::string prefix, site;
  std::int64_t next = 0;
  try {
    if (sqlite3_table_column_metadata(m_db, "main", "SITEKEYS", nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr) != SQLITE_OK)
      exec(keyTableDefinition());
    {
      sqlite3_stmt* s = prepare(
          "UPDATE SITEKEYS SET NEXTVALUE = NEXTVALUE + ? WHERE KEYTYPE = ? RETURNING KEYPREFIX, "
          "SITECODE, NEXTVALUE - ?");
      StmtLease lease(s);
      bindValue(s, 1, DbValue(count));
      bindValue(s, 2, DbValue(keyType));
      bindValue(s, 3, DbValue(count));
      if (stepRow(s)) {
        prefix = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        site = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        next = sqlite3_column_int64(s, 2);
      }  // the row's counter is written by the first step already
    }
    if (prefix.empty()) {
      prefix = keyPrefixFor(keyType);
      site = defaultSiteCode();
      {
        sqlite3_stmt* s = prepare("SELECT SITECODE FROM SITEKEYS WHERE KEYTYPE = '*'");
        StmtLease lease(s);
        if (stepRow(s)) site = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      }
      next = 1;
      sqlite3_stmt* s = prepare(
          "INSERT INTO SITEKEYS (KEYTYPE, KEYPREFIX, SITECODE, NEXTVALUE) VALUES (?, ?, ?, ?)");
      StmtLease lease(s);
      bindValue(s, 1, DbValue(keyType));
      bindValue(s, 2, DbValue(prefix));
      bindValue(s, 3, DbValue(site));
      bindValue(s, 4, DbValue(next + count));
      if (int rc = sqlite3_step(s); rc != SQLITE_DONE) fail(rc);
    }
    if (next + count > maxKeyCounter())
      raise(E_FAIL, "The keys of table " + keyType + " are used up.");
    exec(outer ? "RELEASE qdx_keys" : "COMMIT");
  } catch (...) {
    if (outer) {
      exec("ROLLBACK TO qdx_keys");
      exec("RELEASE qdx_keys");
    } else if (inTransaction()) {
      exec("ROLLBACK");
    }
    throw;
  }
  r.rows.rows.reserve(static_cast<size_t>(count));
  for (std::int64_t i = 0; i < count; ++i)
    r.rows.rows.push_back({DbValue(formatKey(prefix, site, next + i))});
  return r;
}

ExecResult SqliteSession::nativeConnInfo() {
  ExecResult r;
  r.hasRows = true;
  ColumnInfo c = columnInfoFromDeclaredType("VARCHAR(255)", m_jet);
  c.name = "CONNINFO";
  r.rows.columns.push_back(c);
  auto names = tableNames();
  if (std::find(names.begin(), names.end(), "QDX_SETTINGS") == names.end()) return r;
  sqlite3_stmt* s = prepare("SELECT VALUE FROM QDX_SETTINGS WHERE NAME = 'NativeConnInfo'");
  StmtLease lease(s);
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    const unsigned char* v = sqlite3_column_text(s, 0);
    r.rows.rows.push_back({v ? DbValue(std::string(reinterpret_cast<const char*>(v))) : DbValue()});
  }
  if (rc != SQLITE_DONE) fail(rc);
  return r;
}

}  // namespace qdx::ado
