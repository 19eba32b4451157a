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

// The sales-library documents a user picked, handed to the host in an event; no
// factories: the objects are only handed out.
inline constexpr CLSID CLSID_LibraryFile = makeGuid("{3AA373DF-4E8E-4346-9B2A-D92035979E2C}");
inline constexpr CLSID CLSID_LibraryFiles = makeGuid("{AB3250C7-60DD-42D1-896B-65CF7BD7DD91}");

struct ILibraryFile : IDispatch {
  QDX_INTERFACE_ID("{39AA82AE-6B1F-4728-B268-D98CAEBE1F75}");
  virtual HRESULT STDMETHODCALLTYPE get_Abstract(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CreateDate(DATE* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Description(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DirID(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Downloaded(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DownloadError(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ExpireDate(DATE* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FileID(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FileName(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FileSize(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Flags(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Found(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FullyQualifiedPath(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RevisionDate(DATE* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Status(BSTR* value) = 0;

 protected:
  ~ILibraryFile() = default;
};

struct ILibraryFiles : IDispatch {
  QDX_INTERFACE_ID("{CB952C76-3178-4A59-A1D3-A72BAD6D484E}");
  virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, ILibraryFile** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Clear() = 0;

 protected:
  ~ILibraryFiles() = default;
};

// The library definition (built once).
const tlb::LibraryDef& typeLibrary();

}  // namespace qdx::guiw
