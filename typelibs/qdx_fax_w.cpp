#include "typelibs/qdx_fax_w.h"

namespace qdx::typelibs {

const tlb::LibraryDef& QDXFaxW() {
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

}  // namespace qdx::typelibs
