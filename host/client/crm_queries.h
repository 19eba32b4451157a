// The look-ups the host makes of the CRM before a job (a template's id, a group's
// members, the check of given contact ids): SELECT queries whose rows are read once,
// in order, either straight from the database or through the running server's
// GetRecords method, as the engine's own reads go over HTTP. A host that merges
// through a server thus needs no database connection of its own. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/connection.h"

namespace qdx::host {

// One row, each column as a text (Null as an empty text).
using CrmRow = std::vector<std::u16string>;

class CrmQueries {
 public:
  virtual ~CrmQueries() = default;
  // Calls visit with each row of the SELECT, whose "?" markers take values in order,
  // each bound as wide text. Failures throw, with the database's or the server's reason.
  virtual void forEachRow(std::u16string_view sql, const std::vector<std::u16string>& values,
                          const std::function<void(const CrmRow&)>& visit) = 0;
};

// Straight from the database: rows are stepped on the connection as they are read,
// so a large group is never held whole.
std::unique_ptr<CrmQueries> databaseQueries(ado::Connection& db);

// Through the server's mail-merge page (GetRecords), with the session cookie as the
// host hands it to the engine (its value scrambled), which forwards it as it is.
// Waits for each answer while the thread's messages flow.
std::unique_ptr<CrmQueries> serverQueries(const std::u16string& page,
                                          const std::u16string& cookieName,
                                          const std::u16string& cookieValue);

}  // namespace qdx::host
