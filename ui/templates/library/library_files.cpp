#include "ui/templates/library/library_files.h"

#include "platform/com/bstr.h"
#include "platform/vcl/classes.h"

namespace qdx {

// --- TLibraryFile -------------------------------------------------------------------

const com::DispatchMap<TLibraryFile>& TLibraryFile::dispatchMap() {
  using T = TLibraryFile;
  static const com::DispatchMap<T> map{
      QDX_DISP_GET(T, Abstract),
      QDX_DISP_GET(T, CreateDate),
      QDX_DISP_GET(T, Description),
      QDX_DISP_GET(T, DirID),
      QDX_DISP_GET(T, Downloaded),
      QDX_DISP_GET(T, DownloadError),
      QDX_DISP_GET(T, ExpireDate),
      QDX_DISP_GET(T, FileID),
      QDX_DISP_GET(T, FileName),
      QDX_DISP_GET(T, FileSize),
      QDX_DISP_GET(T, Flags),
      QDX_DISP_GET(T, Found),
      QDX_DISP_GET(T, FullyQualifiedPath),
      QDX_DISP_GET(T, RevisionDate),
      QDX_DISP_GET(T, Status),
  };
  return map;
}

TLibraryFile::TLibraryFile(const TLibraryDocItem& document, WideString fullyQualifiedPath)
    : m_document(document), m_path(std::move(fullyQualifiedPath)) {}

HRESULT TLibraryFile::text(BSTR* value, const WideString& text) {
  if (!value) return E_POINTER;
  return guarded([&] { *value = Bstr(text).detach(); });
}

template <typename T, typename V>
static HRESULT copyOut(T* out, V value) {
  if (!out) return E_POINTER;
  *out = static_cast<T>(value);
  return S_OK;
}

HRESULT TLibraryFile::get_Abstract(BSTR* value) {
  return text(value, m_document.Abstract_);
}
HRESULT TLibraryFile::get_CreateDate(DATE* value) {
  return copyOut(value, m_document.CreateDate);
}
HRESULT TLibraryFile::get_Description(BSTR* value) {
  return text(value, m_document.Description);
}
HRESULT TLibraryFile::get_DirID(BSTR* value) {
  return text(value, m_document.DirID);
}
HRESULT TLibraryFile::get_Downloaded(VARIANT_BOOL* value) {
  return copyOut(value, VARIANT_FALSE);
}
HRESULT TLibraryFile::get_DownloadError(BSTR* value) {
  return text(value, {});
}
HRESULT TLibraryFile::get_ExpireDate(DATE* value) {
  return copyOut(value, m_document.ExpireDate);
}
HRESULT TLibraryFile::get_FileID(BSTR* value) {
  return text(value, m_document.FileID);
}
HRESULT TLibraryFile::get_FileName(BSTR* value) {
  return text(value, m_document.FileName);
}
HRESULT TLibraryFile::get_FileSize(LONG* value) {
  return copyOut(value, m_document.FileSize);
}
HRESULT TLibraryFile::get_Flags(LONG* value) {
  return copyOut(value, m_document.Flags);
}
HRESULT TLibraryFile::get_Found(VARIANT_BOOL* value) {
  return copyOut(value, m_document.Found ? VARIANT_TRUE : VARIANT_FALSE);
}
HRESULT TLibraryFile::get_FullyQualifiedPath(BSTR* value) {
  return text(value, m_path);
}
HRESULT TLibraryFile::get_RevisionDate(DATE* value) {
  return copyOut(value, m_document.RevisionDate);
}
HRESULT TLibraryFile::get_Status(BSTR* value) {
  return text(value, m_document.Status);
}

// --- TLibraryFiles ------------------------------------------------------------------

const com::DispatchMap<TLibraryFiles>& TLibraryFiles::dispatchMap() {
  using T = TLibraryFiles;
  static const com::DispatchMap<T> map{
      QDX_DISP_GET(T, Count),
      QDX_DISP_GET(T, Item),
      QDX_DISP_GET(T, _NewEnum),
      QDX_DISP_METHOD(T, Clear),
  };
  return map;
}

void TLibraryFiles::Load(WideStringView libraryPath, const TLibraryDirectories& directories,
                         const TLibraryDocuments& documents) {
  if (libraryPath.empty()) throw Exception(kNoLibraryPath);
  for (int i = 0; i < documents.Count(); ++i) {
    const TLibraryDocItem& document = documents.GetItem(i);
    m_items.emplace_back(makeObject<TLibraryFile>(
        document, LibraryFilePath(libraryPath, directories, document.DirID, document.FileName)));
  }
}

const ComPtr<guiw::ILibraryFile>& TLibraryFiles::at(LONG index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_items.size())
    throw vcl::EListError(vcl::msg::kListIndexError, {static_cast<int>(index)});
  return m_items[static_cast<size_t>(index)];
}

HRESULT TLibraryFiles::get_Count(LONG* value) {
  return copyOut(value, m_items.size());
}

HRESULT TLibraryFiles::get_Item(LONG index, guiw::ILibraryFile** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  return guarded([&] { *value = ComPtr<guiw::ILibraryFile>(at(index)).detach(); });
}

HRESULT TLibraryFiles::get__NewEnum(IUnknown** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  return guarded([&] {
    *value = makeObject<TEnumVariantCollection>(ComPtr<IVariantCollection>(this)).detach();
  });
}

HRESULT TLibraryFiles::Clear() {
  m_items.clear();
  return S_OK;
}

Variant TLibraryFiles::GetEnumerableItem(const Variant& index) {
  return Variant(static_cast<IDispatch*>(at(index.toInt32()).get()));
}

}  // namespace qdx
