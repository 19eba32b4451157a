// How the engine and the library's windows of a job reach the CRM: what the host gives
// the engine and the windows it shows, and where the host's own answers come from.
// Main thread only.
#pragma once

#include <string>

#include "platform/com/late_bound.h"

namespace qdx::host {

struct EngineLogin {
  std::u16string connection;               // the engine's connection string (a URL over HTTP)
  int transportType = 1;                   // 0 over HTTP, 1 native
  std::u16string cookieName, cookieValue;  // the session cookie over HTTP, as handed over
  std::u16string user;
  // The native connection the host answers the windows' requests from; empty when the
  // host holds none (a job through a running server), whose answers then go through
  // the server as the engine's reads do.
  std::u16string database;
  std::u16string libraryPath, attachmentPath;  // the folders the template editor uses
};

// What login reaches, as the host's window says it: the database file, the PostgreSQL
// database and its server, or the web server's page, with the user ("Database
// /data/crm.db, signed in as ADMIN"). Never a password or the rest of a connection
// string.
std::u16string describeSignIn(const EngineLogin& login);

// Signs a library window in as login says: its transport, connection, user and session
// cookie, so that it reads the CRM the way the job's engine does.
void signIn(const LateBound& window, const EngineLogin& login);

}  // namespace qdx::host
