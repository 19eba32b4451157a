// The one case rule stored names (templates, groups, layouts, pick lists, users,
// options) are compared under: ICU's full case mapping of the root locale, whatever
// the user's locale, so the length may change ("ß" becomes "SS"). SQL's UPPER and
// LOWER are these on every database the system reaches (the SQLite provider's own
// functions; an ICU collation on PostgreSQL), so names are compared in SQL as
// UPPER(column) = UPPER(?), never against a value folded in code by another rule.
// Pure functions, any thread.
#pragma once

#include "platform/base/types.h"

namespace qdx {

WideString nameUpperCase(WideStringView text);
WideString nameLowerCase(WideStringView text);

}  // namespace qdx
