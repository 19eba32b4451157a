#include "typelibs/qdxmmguiw.h"

namespace qdx::guiw {
namespace {

using namespace qdx::tlb;

MemberDef hidden(MemberDef member) {
  member.hidden = true;
  return member;
}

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

InterfaceDef libraryFile() {
  const TypeRef text = type(VT_BSTR);
  return {u"ILibraryFile",
          ILibraryFile::iid,
          InterfaceKind::Dual,
          {
              propGet(1, u"Abstract", text),
              propGet(2, u"CreateDate", type(VT_DATE)),
              propGet(3, u"Description", text),
              propGet(4, u"DirID", text),
              propGet(14, u"Downloaded", type(VT_BOOL)),
              propGet(15, u"DownloadError", text),
              propGet(5, u"ExpireDate", type(VT_DATE)),
              propGet(6, u"FileID", text),
              propGet(7, u"FileName", text),
              propGet(8, u"FileSize", type(VT_I4)),
              propGet(9, u"Flags", type(VT_I4)),
              propGet(10, u"Found", type(VT_BOOL)),
              propGet(13, u"FullyQualifiedPath", text),
              propGet(11, u"RevisionDate", type(VT_DATE)),
              propGet(12, u"Status", text),
          },
          u"Dispatch interface for LibraryFile Object"};
}

InterfaceDef libraryFiles() {
  return {u"ILibraryFiles",
          ILibraryFiles::iid,
          InterfaceKind::Dual,
          {
              propGet(1, u"Count", type(VT_I4)),
              propGet(DISPID_VALUE, u"Item", dispatchType(u"ILibraryFile"), {in(u"Index", VT_I4)}),
              hidden(propGet(DISPID_NEWENUM, u"_NewEnum", type(VT_UNKNOWN))),
              method(201, u"Clear"),
          },
          u"Dispatch interface for LibraryFiles Object"};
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
      .interfaces = {multidimensionalArray(), libraryFile(), libraryFiles()},
      .coclasses = {{u"MultidimensionalArray",
                     CLSID_MultidimensionalArray,
                     {{u"IMultidimensionalArray", kImplDefault}},
                     u"MultidimensionalArray Object",
                     true},
                    {u"LibraryFile",
                     CLSID_LibraryFile,
                     {{u"ILibraryFile", kImplDefault}},
                     u"LibraryFile Object",
                     true},
                    {u"LibraryFiles",
                     CLSID_LibraryFiles,
                     {{u"ILibraryFiles", kImplDefault}},
                     u"LibraryFiles Object",
                     true}},
  };
  return library;
}

}  // namespace qdx::guiw
