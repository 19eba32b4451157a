// Quoting of SQL names that must be spliced into a statement (tables, columns,
// indexes): double quotes, inner quotes doubled, NUL refused. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace qdx::ado {

std::string quoteName(std::string_view name);

}  // namespace qdx::ado
