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
    m_globalId = args[0];
    return none;
  }
  if (name == "QDX_CLEARGLOBALID") {
    arity(0);
    m_globalId.clear();
    return none;
  }
  if (name == "SP_QDXSETCONTEXT") {
    arity(1);
    m_context = args[0];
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
  exec(keyTableDefinition());
  exec("SAVEPOINT qdx_keys");
  try {
    std::string prefix, site;
    std::int64_t next = 0;
    {
      sqlite3_stmt* s =
          prepare("SELECT KEYPREFIX, SITECODE, NEXTVALUE FROM SITEKEYS WHERE KEYTYPE = ?");
      StmtLease lease(s);
      bindValue(s, 1, DbValue(keyType));
      int rc = sqlite3_step(s);
      if (rc == SQLITE_ROW) {
        prefix = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        site = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        next = sqlite3_column_int64(s, 2);
      } else if (rc != SQLITE_DONE) {
        fail(rc);
      }
    }
    if (prefix.empty()) {
      prefix = keyPrefixFor(keyType);
      site = defaultSiteCode();
      {
        sqlite3_stmt* s = prepare("SELECT SITECODE FROM SITEKEYS WHERE KEYTYPE = '*'");
        StmtLease lease(s);
        if (sqlite3_step(s) == SQLITE_ROW)
          site = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      }
      next = 1;
      sqlite3_stmt* s = prepare(
          "INSERT INTO SITEKEYS (KEYTYPE, KEYPREFIX, SITECODE, NEXTVALUE) VALUES (?, ?, ?, ?)");
      StmtLease lease(s);
      bindValue(s, 1, DbValue(keyType));
      bindValue(s, 2, DbValue(prefix));
      bindValue(s, 3, DbValue(site));
      bindValue(s, 4, DbValue(next));
      if (int rc = sqlite3_step(s); rc != SQLITE_DONE) fail(rc);
    }
    if (next + count > maxKeyCounter())
      raise(E_FAIL, "The keys of table " + keyType + " are used up.");
    {
      sqlite3_stmt* s = prepare("UPDATE SITEKEYS SET NEXTVALUE = ? WHERE KEYTYPE = ?");
      StmtLease lease(s);
      bindValue(s, 1, DbValue(next + count));
      bindValue(s, 2, DbValue(keyType));
      if (int rc = sqlite3_step(s); rc != SQLITE_DONE) fail(rc);
    }
    exec("RELEASE qdx_keys");
    r.rows.rows.reserve(static_cast<size_t>(count));
    for (std::int64_t i = 0; i < count; ++i)
      r.rows.rows.push_back({DbValue(formatKey(prefix, site, next + i))});
  } catch (...) {
    exec("ROLLBACK TO qdx_keys");
    exec("RELEASE qdx_keys");
    throw;
  }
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
