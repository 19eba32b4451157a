// The automation form of a merge document's attachment and enclosure lists:
// TAttachment and TEnclosure (texts held in the ANSI code page) and the collections
// TAttachments and TEnclosures, which the document fills from and writes back to
// the stored collections of attachments.h. Created only by the merge document.
// One apartment thread.
#pragma once

#include <string>
#include <vector>

#include "document/attachments.h"
#include "document/com_support.h"
#include "shared/enum_variant_collection.h"

namespace qdx::doc {

class TAttachment final : public TDocAutoObject<TAttachment, docw::IAttachment> {
 public:
  // Texts in the ANSI code page. EAttachmentError for a type outside 0 to 2.
  TAttachment(LONG attachmentType, std::string fileID, std::string fileName, std::string fullPath,
              std::string pluginAttachID);
  static const com::DispatchMap<TAttachment>& dispatchMap();

  HRESULT STDMETHODCALLTYPE get_AttachmentType(docw::AttachmentType* value) override;
  HRESULT STDMETHODCALLTYPE put_AttachmentType(docw::AttachmentType value) override;
  HRESULT STDMETHODCALLTYPE get_FileID(BSTR* value) override { return getText(m_fileID, value); }
  HRESULT STDMETHODCALLTYPE put_FileID(BSTR value) override { return putText(m_fileID, value); }
  HRESULT STDMETHODCALLTYPE get_FileName(BSTR* value) override {
    return getText(m_fileName, value);
  }
  HRESULT STDMETHODCALLTYPE put_FileName(BSTR value) override { return putText(m_fileName, value); }
  HRESULT STDMETHODCALLTYPE get_FullPath(BSTR* value) override {
    return getText(m_fullPath, value);
  }
  HRESULT STDMETHODCALLTYPE put_FullPath(BSTR value) override { return putText(m_fullPath, value); }
  HRESULT STDMETHODCALLTYPE get_PluginAttachID(BSTR* value) override {
    return getText(m_pluginAttachID, value);
  }
  HRESULT STDMETHODCALLTYPE put_PluginAttachID(BSTR value) override {
    return putText(m_pluginAttachID, value);
  }

 private:
  HRESULT getText(const std::string& text, BSTR* value);
  HRESULT putText(std::string& text, BSTR value);

  LONG m_attachmentType;
  std::string m_fileID, m_fileName, m_fullPath, m_pluginAttachID;
};

class TEnclosure final : public TDocAutoObject<TEnclosure, docw::IEnclosure> {
 public:
  TEnclosure(std::string name, LONG count);  // name in the ANSI code page
  static const com::DispatchMap<TEnclosure>& dispatchMap();

  HRESULT STDMETHODCALLTYPE get_Count(LONG* value) override;
  HRESULT STDMETHODCALLTYPE put_Count(LONG value) override;
  HRESULT STDMETHODCALLTYPE get_Name(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Name(BSTR value) override;

 private:
  std::string m_name;
  LONG m_count;
};

// The two collections differ only in their item interface.
template <typename Derived, typename Iface, typename Item>
class TDocCollection : public TDocAutoObject<Derived, Iface, false, IVariantCollection> {
 public:
  static const com::DispatchMap<Derived>& dispatchMap();

  HRESULT STDMETHODCALLTYPE Clear() override;
  HRESULT STDMETHODCALLTYPE Delete(LONG item) override;
  HRESULT STDMETHODCALLTYPE get_Count(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_Item(LONG index, Item** value) override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** value) override;

  // IVariantCollection
  ComPtr<IUnknown> GetController() override;
  LONG GetEnumerableCount() override { return static_cast<LONG>(m_items.size()); }
  Variant GetEnumerableItem(const Variant& index) override;

  void Add(ComPtr<Item> item) { m_items.push_back(std::move(item)); }
  std::size_t Size() const { return m_items.size(); }

 protected:
  // vcl::EListError "List index out of bounds (%d)" outside 0..Count-1.
  const ComPtr<Item>& at(LONG index) const;
  std::vector<ComPtr<Item>> m_items;
};

class TAttachments final
    : public TDocCollection<TAttachments, docw::IAttachments, docw::IAttachment> {
 public:
  void LoadFromCollection(const TQDXDocumentAttachments& stored);
  void SaveToCollection(TQDXDocumentAttachments& stored) const;
};

class TEnclosures final : public TDocCollection<TEnclosures, docw::IEnclosures, docw::IEnclosure> {
 public:
  void LoadFromCollection(const TQDXDocumentEnclosures& stored);
  void SaveToCollection(TQDXDocumentEnclosures& stored) const;
};

}  // namespace qdx::doc
