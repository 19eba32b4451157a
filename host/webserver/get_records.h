// The GetRecords method: each entry of the request is a streamed command of one data
// island; each is run as a query with its parameters bound and answered by an entry
// of the same name holding the record set by value. Only a single SELECT statement
// is run; a request holding anything else is refused whole, before any of it runs.
// The answer is bounded in rows and bytes, and its query can be stopped from another
// thread. One call per request thread.
#pragma once

#include <memory>
#include <mutex>
#include <string_view>

#include "host/webserver/mail_merge_server.h"
#include "platform/zip/archive.h"

namespace qdx::ado {
class Connection;
}

namespace qdx::webserver {

inline constexpr char kOnlySelect[] = "Only a single SELECT statement is run.";
inline constexpr char kTooManyRows[] = "The answer would hold more rows than the server sends.";
inline constexpr char kTooManyBytes[] = "The answer would be larger than the server sends.";
inline constexpr char kQueryCancelled[] = "The query was stopped: its client has gone.";

// Stops the query of a GetRecords call from another thread (its client went away).
// Any thread; once cancel() was called, the call fails at its next statement.
class QueryCanceller {
 public:
  void cancel();
  void attach(std::shared_ptr<ado::Connection> connection);
  void detach();
  void throwIfCancelled();

 private:
  std::mutex m_lock;
  std::shared_ptr<ado::Connection> m_connection;
  bool m_cancelled = false;
};

// One SELECT statement and nothing after it but blanks, comments and semicolons; no
// SELECT ... INTO, which would write.
bool IsSingleSelect(std::u16string_view sql);

zip::MemoryArchive GetRecords(const zip::MemoryArchive& request, const ServerOptions& options,
                              QueryCanceller& canceller);

}  // namespace qdx::webserver
