// A private PostgreSQL server for the tests: a throw-away cluster in a temporary
// folder, listening only on a Unix socket in that folder, started on first use and
// stopped (its folder removed) when the test process ends. The cluster is copied
// from one made by initdb once per build (build/pg-cluster), whose superuser has a
// random password kept owner-only beside it. Under root the server runs as the
// unprivileged user "postgres" (or "nobody"), since the server refuses root.
// Test thread only.
#pragma once

#include <string>

namespace qdx::test {

// Creates a new, empty database on the shared cluster, starting the cluster first
// if need be, and gives the connection string of the PostgreSQL provider for it.
// Fails the test with a clear message when the server programs are missing.
std::u16string createPostgresDatabase();
// The same in a server encoding of the caller's choosing ("SQL_ASCII").
std::u16string createPostgresDatabaseIn(const std::string& encoding);

// The connection string for a database of the cluster with a password of its own
// choosing (for the wrong-password case).
std::u16string postgresConnectionString(const std::string& database, const std::string& password);
// The cluster's superuser password.
std::string postgresPassword();

// Restarts the server (fast shutdown, as an operator's restart does): every open
// connection to it is ended by the server.
void restartPostgres();

}  // namespace qdx::test
