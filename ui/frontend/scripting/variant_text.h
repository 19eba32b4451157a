// The texts a traced call of page script shows: a variant's type and its value.
// Any thread.
#pragma once

#include "platform/base/types.h"
#include "platform/com/variant.h"

namespace qdx {

// The name of a variant type (its low 12 bits), prefixed "Array of " for an array.
WideString VarTypeToText(VARTYPE type);
// A variant as a traced call shows it: numbers in decimal, dates in the short date
// and time formats ("<not set>" for the 4501-01-01 placeholder), a one-dimensional
// array element by element on lines of their own.
WideString VariantToDisplayText(const VARIANT& value);

}  // namespace qdx
