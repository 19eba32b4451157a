// Type library QDXWinFaxW: the WinFax plug-in's class, whose default interface has
// no members of its own (callers use its IFaxProvider from QDXFaxW).
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/typelib_def.h"

namespace qdx::winfaxw {

inline constexpr GUID LIBID_QDXWinFaxW = makeGuid("{3DA4AC67-CF7B-49D9-83A3-ADCA7FBD0A00}");
inline constexpr CLSID CLSID_WinFaxProvider = makeGuid("{078DD899-3083-435B-9FAE-802431BE52C1}");
inline constexpr char16_t kWinFaxProviderProgId[] = u"QDXWinFaxW.WinFaxProvider";

struct IWinFaxProvider : IDispatch {
  QDX_INTERFACE_ID("{9AF8F5B7-F01F-413F-AC34-6133466965B9}");

 protected:
  ~IWinFaxProvider() = default;
};

// The library definition (built once).
const tlb::LibraryDef& typeLibrary();

}  // namespace qdx::winfaxw
