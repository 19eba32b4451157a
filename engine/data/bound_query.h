// A query's text with the values its markers take. Values (ids, names, anything a
// user or a document supplies) are bound, never spliced into the text; both
// transports bind them. Plain values; any thread.
#pragma once

#include <vector>

#include "platform/base/types.h"
#include "platform/com/variant.h"

namespace qdx::engine {

// A value bound to a named marker (":NAME") or, without a name, to the next "?".
struct TBoundValue {
  WideString Name;
  Variant Value;
};

struct TBoundQuery {
  WideString SQL;
  std::vector<TBoundValue> Values;
};

}  // namespace qdx::engine
