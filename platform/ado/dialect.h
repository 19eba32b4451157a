// The SQL dialect the CRM sends, read as a driver would before handing a statement
// to SQLite: the ODBC escapes "{oj ...}", "{fn ...}", "{d|t|ts '...'}" and
// "{call ...}", "SELECT TOP n" (becomes LIMIT n), and the procedure calls
// "call name(args)", "{call name(args)}" and "exec name args", and ISNULL(a, b)
// (IFNULL here). String literals, quoted names and comments pass through
// untouched. For PostgreSQL the same statement is written in its own terms:
// markers become $1..$n, ISNULL/IFNULL COALESCE, UCASE/LCASE UPPER/LOWER, the
// argument of UPPER and LOWER takes ICU's root collation (names' case rule, name_case.h),
// GETDATE()/NOW() the local time, LIKE ILIKE, and quoted names fold to lower case as
// unquoted ones do there, since the CRM's names are case-insensitive. Pure
// functions; any thread.
#pragma once

#include <optional>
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

enum class SqlTarget { Sqlite, PostgreSql };

struct TranslatedStatement {
  bool isProcedure = false;
  std::string sql;                   // the statement for the target (when not a procedure)
  std::vector<std::string> markers;  // PostgreSQL: the name behind each $n ("" for '?')
  std::string procedure;             // the procedure name as written
  std::vector<ProcedureArg> args;
};

// Raises AdoError DB_E_ERRORSINCOMMAND for a malformed escape or procedure call.
TranslatedStatement translateDialect(std::string_view sql, SqlTarget target = SqlTarget::Sqlite);

// The columns a SELECT returns, in order, as far as its text names them: a column's own
// name ("A1.NAME" gives NAME), an alias ("... AS NAME"), and an empty name for an
// expression without one. None for another statement, for a list holding "*" (the
// tables name those columns) and for a text that cannot be read.
std::optional<std::vector<std::string>> selectedColumnNames(std::string_view sql);

}  // namespace qdx::ado
