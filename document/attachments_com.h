// The automation form of a merge document's attachment and enclosure lists:
// TAttachment (attachment_object.h), TEnclosure (its name kept as UTF-16) and the collections
// TAttachments and TEnclosures, which the document fills from and writes back to the stored
// collections of attachments.h. Created only by the merge document. One apartment thread.
#pragma once

#include <string>
#include <vector>

#include "document/attachment_object.h"
#include "document/attachments.h"
#include "document/com_support.h"
#include "shared/enum_variant_collection.h"

namespace qdx::doc {

// The library's attachment item: its IAttachment and type information.
using TAttachment = TAttachmentOf<TDocAutoObject, docw::IAttachment>;

class TEnclosure final : public TDocAutoObject<TEnclosure, docw::IEnclosure> {
 public:
  TEnclosure(std::u16string name, LONG count);
  static const com::DispatchMap<TEnclosure>& dispatchMap();

  HRESULT STDMETHODCALLTYPE get_Count(LONG* value) override;
  HRESULT STDMETHODCALLTYPE put_Count(LONG value) override;
  HRESULT STDMETHODCALLTYPE get_Name(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Name(BSTR value) override;

 private:
  std::u16string m_name;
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
