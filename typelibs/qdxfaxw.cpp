#include "typelibs/qdxfaxw.h"

namespace qdx::faxw {

const tlb::LibraryDef& typeLibrary() {
  // The provider interfaces and classes are added with the fax providers.
  static const tlb::LibraryDef lib{
      .name = u"QDXFaxW",
      .libid = LIBID_QDXFaxW,
      .major = 1,
      .minor = 0,
      .doc = u"Quendrel Fax Library - Web",
      .enums = {},
      .interfaces = {},
      .coclasses = {},
  };
  return lib;
}

}  // namespace qdx::faxw
