// The platform's event log, kept in the system log: an entry of type error under the
// name of its event source, as ReportEvent writes one. Any thread; entries are whole.
#pragma once

#include <string_view>

namespace qdx {

// Writes one error entry; text is UTF-8 and may span lines.
void reportErrorEvent(std::string_view source, std::string_view text);

}  // namespace qdx
