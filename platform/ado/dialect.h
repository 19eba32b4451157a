// The SQL dialect the CRM sends, read as a driver would before handing a statement
// to SQLite: the ODBC escapes "{oj ...}", "{fn ...}", "{d|t|ts '...'}" and
// "{call ...}", "SELECT TOP n" (becomes LIMIT n), and the procedure calls
// "call name(args)", "{call name(args)}" and "exec name args", and ISNULL(a, b)
// (IFNULL here). String literals, quoted names and comments pass through
// untouched. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/db_value.h"

namespace qdx::ado {

struct ProcedureArg {
  bool placeholder = false;  // "?" (positional) or ":NAME" / "@NAME" (by name)
  std::string name;          // the placeholder's name without its mark; empty for "?"
  DbValue value;             // a literal argument
};

struct TranslatedStatement {
  bool isProcedure = false;
  std::string sql;        // the statement for SQLite (when not a procedure)
  std::string procedure;  // the procedure name as written
  std::vector<ProcedureArg> args;
};

// Raises AdoError DB_E_ERRORSINCOMMAND for a malformed escape or procedure call.
TranslatedStatement translateDialect(std::string_view sql);

}  // namespace qdx::ado
