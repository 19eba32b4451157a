#include "document/attachments_com.h"

#include "platform/base/code_page.h"
#include "platform/com/com_error.h"
#include "platform/vcl/classes.h"

namespace qdx::doc {

// ---- TEnclosure ----------------------------------------------------------------------

TEnclosure::TEnclosure(std::u16string name, LONG count) : m_name(std::move(name)), m_count(count) {}

const com::DispatchMap<TEnclosure>& TEnclosure::dispatchMap() {
  static const com::DispatchMap<TEnclosure> map{
      QDX_DISP_GET(TEnclosure, Count),
      QDX_DISP_PUT(TEnclosure, Count),
      QDX_DISP_GET(TEnclosure, Name),
      QDX_DISP_PUT(TEnclosure, Name),
  };
  return map;
}

HRESULT TEnclosure::get_Count(LONG* value) {
  if (!value) return E_POINTER;
  *value = m_count;
  return S_OK;
}

HRESULT TEnclosure::put_Count(LONG value) {
  m_count = value;
  return S_OK;
}

HRESULT TEnclosure::get_Name(BSTR* value) {
  if (!value) return E_POINTER;
  return guarded([&] { *value = NewBstr(m_name); });
}

HRESULT TEnclosure::put_Name(BSTR value) {
  return guarded([&] { m_name = BstrText(value); });
}

// ---- the collections ----------------------------------------------------------------------

template <typename D, typename I, typename Item>
const com::DispatchMap<D>& TDocCollection<D, I, Item>::dispatchMap() {
  static const com::DispatchMap<D> map{
      QDX_DISP_METHOD(D, Clear), QDX_DISP_METHOD(D, Delete), QDX_DISP_GET(D, Count),
      QDX_DISP_GET(D, Item),     QDX_DISP_GET(D, _NewEnum),
  };
  return map;
}

template <typename D, typename I, typename Item>
const ComPtr<Item>& TDocCollection<D, I, Item>::at(LONG index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_items.size())
    throw vcl::EListError(vcl::msg::kListIndexError, {static_cast<int>(index)});
  return m_items[static_cast<std::size_t>(index)];
}

template <typename D, typename I, typename Item>
HRESULT TDocCollection<D, I, Item>::Clear() {
  m_items.clear();
  return S_OK;
}

template <typename D, typename I, typename Item>
HRESULT TDocCollection<D, I, Item>::Delete(LONG item) {
  return this->guarded([&] {
    at(item);
    m_items.erase(m_items.begin() + item);
  });
}

template <typename D, typename I, typename Item>
HRESULT TDocCollection<D, I, Item>::get_Count(LONG* value) {
  if (!value) return E_POINTER;
  *value = static_cast<LONG>(m_items.size());
  return S_OK;
}

template <typename D, typename I, typename Item>
HRESULT TDocCollection<D, I, Item>::get_Item(LONG index, Item** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  return this->guarded([&] { *value = ComPtr<Item>(at(index)).detach(); });
}

template <typename D, typename I, typename Item>
HRESULT TDocCollection<D, I, Item>::get__NewEnum(IUnknown** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  return this->guarded([&] {
    auto enumerator = makeObject<TEnumVariantCollection>(ComPtr<IVariantCollection>(this));
    *value = enumerator.detach();
  });
}

template <typename D, typename I, typename Item>
ComPtr<IUnknown> TDocCollection<D, I, Item>::GetController() {
  return ComPtr<IUnknown>(this->identity());
}

template <typename D, typename I, typename Item>
Variant TDocCollection<D, I, Item>::GetEnumerableItem(const Variant& index) {
  return Variant(static_cast<IDispatch*>(at(index.toInt32()).get()));
}

template class TDocCollection<TAttachments, docw::IAttachments, docw::IAttachment>;
template class TDocCollection<TEnclosures, docw::IEnclosures, docw::IEnclosure>;

// ---- between the lists and their stored form ------------------------------------------

void TAttachments::LoadFromCollection(const TQDXDocumentAttachments& stored) {
  m_items.clear();
  for (int i = 0; i < stored.count(); ++i) {
    const TQDXDocumentAttachment& item = stored.Items(i);
    Add(makeObject<TAttachment>(item.AttachmentType(), item.FileID(), item.FileName(),
                                item.FullPath(), item.PluginAttachID()));
  }
}

void TAttachments::SaveToCollection(TQDXDocumentAttachments& stored) const {
  stored.clear();
  for (const ComPtr<docw::IAttachment>& entry : m_items) {
    docw::AttachmentType type = docw::atRegularAttachment;
    Bstr fileID, fileName, fullPath, pluginAttachID;
    throwIfFailed(entry->get_AttachmentType(&type));
    throwIfFailed(entry->get_FileID(fileID.put()));
    throwIfFailed(entry->get_FileName(fileName.put()));
    throwIfFailed(entry->get_FullPath(fullPath.put()));
    throwIfFailed(entry->get_PluginAttachID(pluginAttachID.put()));
    TQDXDocumentAttachment& item = stored.Add();
    item.SetAttachmentType(AttachmentKindFromType(type));
    item.SetFileID(fileID.str());
    item.SetFileName(fileName.str());
    item.SetFullPath(fullPath.str());
    item.SetPluginAttachID(pluginAttachID.str());
  }
}

void TEnclosures::LoadFromCollection(const TQDXDocumentEnclosures& stored) {
  m_items.clear();
  for (int i = 0; i < stored.count(); ++i) {
    const TQDXDocumentEnclosure& item = stored.Items(i);
    Add(makeObject<TEnclosure>(item.Name(), item.Count()));
  }
}

void TEnclosures::SaveToCollection(TQDXDocumentEnclosures& stored) const {
  stored.clear();
  for (const ComPtr<docw::IEnclosure>& entry : m_items) {
    LONG count = 0;
    Bstr name;
    throwIfFailed(entry->get_Count(&count));
    throwIfFailed(entry->get_Name(name.put()));
    TQDXDocumentEnclosure& item = stored.Add();
    item.SetCount(count);
    item.SetName(name.str());
  }
}

}  // namespace qdx::doc
