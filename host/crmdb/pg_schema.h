// The CRM database in PostgreSQL: schema.sql in the server's terms, split into
// its statements, and the CRM's procedures as PL/pgSQL routines. Pure functions;
// any thread.
#pragma once

#include <string>
#include <vector>

namespace qdx::crmdb {

// The statements of schema.sql with the column types PostgreSQL spells otherwise.
std::vector<std::string> postgresSchemaStatements();
// CREATE statements of the procedures (new keys, global id, context, connection info).
std::vector<std::string> postgresProcedureStatements();

}  // namespace qdx::crmdb
