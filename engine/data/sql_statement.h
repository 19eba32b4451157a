// The SQL texts a template brings (its SQL fields' queries, its address query) run
// with the user's rights once per recipient: they may only read. Any thread.
#pragma once

#include "platform/base/types.h"

namespace qdx::engine {

// A single SELECT statement: one statement (a final ";" and blanks may follow)
// whose first word is SELECT and that writes no table (no INTO), comments and
// quoted texts not counted.
bool IsSingleSelectStatement(WideStringView sql);

}  // namespace qdx::engine
