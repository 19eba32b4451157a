// The text of a body file that Word saved for a recipient: the mailers send it and
// the history notes quote it, so both decode it by the one rule below. Any thread.
#pragma once

#include <optional>

#include "platform/base/types.h"

namespace qdx::engine {

// A byte-order mark chooses UTF-16 or UTF-8, otherwise UTF-8 when the bytes are valid
// UTF-8, else the system code page. nullopt when the file cannot be read.
std::optional<WideString> ReadBodyFileText(const WideString& fileName);

}  // namespace qdx::engine
