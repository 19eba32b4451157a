#include "typelibs/qdxmmguiw.h"

namespace qdx::guiw {
namespace {

using namespace qdx::tlb;

InterfaceDef multidimensionalArray() {
  return {u"IMultidimensionalArray",
          IMultidimensionalArray::iid,
          InterfaceKind::Dual,
          {
              method(201, u"GetValue", {in(u"Row", VT_I4), in(u"Column", VT_I4)}, type(VT_VARIANT)),
              method(202, u"SetValue",
                     {in(u"Row", VT_I4), in(u"Column", VT_I4), in(u"Value", VT_VARIANT)}),
              propGet(203, u"ColumnCount", type(VT_I4)),
              propGet(204, u"RowCount", type(VT_I4)),
              method(205, u"Resize", {in(u"RowCount", VT_I4), in(u"ColumnCount", VT_I4)}),
              propGet(206, u"OleArray", type(VT_VARIANT)),
          },
          u"Dispatch interface for MultidimensionalArray Object"};
}

}  // namespace

const LibraryDef& typeLibrary() {
  static const LibraryDef library{
      .name = u"QDXMMGUIW",
      .libid = LIBID_QDXMMGUIW,
      .major = 1,
      .minor = 0,
      .doc = {},
      .enums = {},
      .interfaces = {multidimensionalArray()},
      .coclasses = {{u"MultidimensionalArray",
                     CLSID_MultidimensionalArray,
                     {{u"IMultidimensionalArray", kImplDefault}},
                     u"MultidimensionalArray Object",
                     true}},
  };
  return library;
}

}  // namespace qdx::guiw
