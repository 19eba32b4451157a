// Type library QDXFaxW, the fax-provider contract shared by both fax plug-ins.
#pragma once

#include "platform/com/typelib_def.h"

namespace qdx::faxw {

inline constexpr GUID LIBID_QDXFaxW = makeGuid("{40D82F81-67AB-429D-BE2A-9CF0D158830A}");

// The library definition (built once).
const tlb::LibraryDef& typeLibrary();

}  // namespace qdx::faxw
