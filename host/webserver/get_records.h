// The GetRecords method: each entry of the request is a streamed command of one data
// island; each is run as a query with its parameters bound and answered by an entry
// of the same name holding the record set by value. Only a single SELECT statement
// is run; a request holding anything else is refused whole, before any of it runs.
// One call per request thread.
#pragma once

#include <string_view>

#include "host/webserver/mail_merge_server.h"
#include "platform/zip/archive.h"

namespace qdx::webserver {

inline constexpr char kOnlySelect[] = "Only a single SELECT statement is run.";

// One SELECT statement and nothing after it but blanks, comments and semicolons; no
// SELECT ... INTO, which would write.
bool IsSingleSelect(std::u16string_view sql);

zip::MemoryArchive GetRecords(const zip::MemoryArchive& request, const ServerOptions& options);

}  // namespace qdx::webserver
