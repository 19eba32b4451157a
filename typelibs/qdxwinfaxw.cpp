#include "typelibs/qdxwinfaxw.h"

namespace qdx::winfaxw {

const tlb::LibraryDef& typeLibrary() {
  static const tlb::LibraryDef lib{
      .name = u"QDXWinFaxW",
      .libid = LIBID_QDXWinFaxW,
      .major = 1,
      .minor = 0,
      .doc = u"Quendrel WinFax Library - Web",
      .enums = {},
      .interfaces = {{u"IWinFaxProvider",
                      IWinFaxProvider::iid,
                      tlb::InterfaceKind::Dual,
                      {},
                      u"Dispatch interface for WinFaxProvider Object"}},
      // The class also implements IFaxProvider, which lives in QDXFaxW's library.
      .coclasses = {{u"WinFaxProvider",
                     CLSID_WinFaxProvider,
                     {{u"IWinFaxProvider", tlb::kImplDefault}},
                     u"WinFaxProvider Object"}},
  };
  return lib;
}

}  // namespace qdx::winfaxw
