// Reading the value behind a by-reference VARIANT without copying it; shared by
// VariantCopyInd and VariantChangeType. Internal to the COM layer.
#pragma once

#include "platform/com/oleauto.h"

namespace qdx::detail {

// Sets *view to a borrowed, shallow VARIANT of type src.vt & ~VT_BYREF holding the
// value src points at (src.byref is not null). False for VT_VARIANT and for types a
// VARIANT cannot refer to.
bool borrowReferenced(const VARIANT& src, VARIANT* view);

}  // namespace qdx::detail
