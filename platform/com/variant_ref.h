// What VariantCopyInd and VariantChangeType share: the value types a VARIANT may
// hold, and reading the value behind a by-reference VARIANT without copying it.
// Internal to the COM layer.
#pragma once

#include "platform/com/oleauto.h"

namespace qdx::detail {

// The value types a VARIANT may hold by value (arrays aside; VT_VARIANT is not one).
bool isValueType(VARTYPE t);

// Sets *view to a borrowed, shallow VARIANT of type src.vt & ~VT_BYREF holding the
// value src points at (src.byref is not null). False for VT_VARIANT and for types a
// VARIANT cannot refer to.
bool borrowReferenced(const VARIANT& src, VARIANT* view);

}  // namespace qdx::detail
