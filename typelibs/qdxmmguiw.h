// QDXMMGUIW: the type library of the user-interface library. Its interfaces as C++
// abstract classes in their virtual-table order, its identifiers and the library
// definition that type information, registration and IDispatch are built from.
// It grows with the library's classes. Declarations only; any thread.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/typelib_def.h"

namespace qdx::guiw {

inline constexpr GUID LIBID_QDXMMGUIW = makeGuid("{016812A0-8063-4C5D-A6FA-F241441731B2}");

inline constexpr CLSID CLSID_MultidimensionalArray =
    makeGuid("{8EBC3AA7-F873-4EBE-A2FC-F4F810A0D0AB}");
inline constexpr char16_t kMultidimensionalArrayProgId[] = u"QDXMMGUIW.MultidimensionalArray";

// A two-dimensional table of variants, rows by columns, both counted from 0.
struct IMultidimensionalArray : IDispatch {
  QDX_INTERFACE_ID("{4F652F78-380E-40E8-A765-5F61988C2C4F}");
  virtual HRESULT STDMETHODCALLTYPE GetValue(LONG row, LONG column, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetValue(LONG row, LONG column, VARIANT value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ColumnCount(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RowCount(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Resize(LONG rowCount, LONG columnCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_OleArray(VARIANT* value) = 0;

 protected:
  ~IMultidimensionalArray() = default;
};

// The library definition (built once).
const tlb::LibraryDef& typeLibrary();

}  // namespace qdx::guiw
