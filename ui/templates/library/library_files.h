// LibraryFile and LibraryFiles: the sales-library documents a user picked, as the
// automation objects handed to the host with the OnInsert event. They have no class
// factory; their type information is this library's. One apartment thread.
#pragma once

#include "platform/com/server/automation.h"
#include "shared/enum_variant_collection.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/templates/library/sales_library_data.h"

namespace qdx {

inline constexpr char kNoLibraryPath[] = "The Library path has not been defined.";

class TLibraryFile final : public com::AutomationObject<TLibraryFile, guiw::ILibraryFile> {
 public:
  static const tlb::LibraryDef& typeLibrary() { return guiw::typeLibrary(); }
  static const com::DispatchMap<TLibraryFile>& dispatchMap();

  // The document's values and its path, fixed from now on.
  TLibraryFile(const TLibraryDocItem& document, WideString fullyQualifiedPath);

  HRESULT STDMETHODCALLTYPE get_Abstract(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_CreateDate(DATE* value) override;
  HRESULT STDMETHODCALLTYPE get_Description(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_DirID(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_Downloaded(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_DownloadError(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_ExpireDate(DATE* value) override;
  HRESULT STDMETHODCALLTYPE get_FileID(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_FileName(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_FileSize(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_Flags(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_Found(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_FullyQualifiedPath(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_RevisionDate(DATE* value) override;
  HRESULT STDMETHODCALLTYPE get_Status(BSTR* value) override;

 private:
  HRESULT text(BSTR* value, const WideString& text);

  const TLibraryDocItem m_document;
  const WideString m_path;
};

class TLibraryFiles final
    : public com::AutomationObject<TLibraryFiles, guiw::ILibraryFiles, IVariantCollection> {
 public:
  static const tlb::LibraryDef& typeLibrary() { return guiw::typeLibrary(); }
  static const com::DispatchMap<TLibraryFiles>& dispatchMap();

  // Appends one file per document, in order; an empty library path raises
  // kNoLibraryPath.
  void Load(WideStringView libraryPath, const TLibraryDirectories& directories,
            const TLibraryDocuments& documents);

  HRESULT STDMETHODCALLTYPE get_Count(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_Item(LONG index, guiw::ILibraryFile** value) override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** value) override;
  HRESULT STDMETHODCALLTYPE Clear() override;

  // IVariantCollection
  ComPtr<IUnknown> GetController() override { return ComPtr<IUnknown>(identity()); }
  LONG GetEnumerableCount() override { return static_cast<LONG>(m_items.size()); }
  Variant GetEnumerableItem(const Variant& index) override;

 private:
  const ComPtr<guiw::ILibraryFile>& at(LONG index) const;

  std::vector<ComPtr<guiw::ILibraryFile>> m_items;
};

}  // namespace qdx
