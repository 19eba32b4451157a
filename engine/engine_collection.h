// TEngineCollection: what the engine's host-facing collections (attachments, edit
// information) share: an ordered list of item interfaces addressed from 0, where an
// index outside the list is the list's index error and changes nothing, and a
// _NewEnum that walks the items through TEnumVariantCollection. The derived class
// adds its own Add (and look-ups). One apartment thread.
#pragma once

#include <vector>

#include "engine/com_support.h"
#include "platform/vcl/classes.h"
#include "shared/enum_variant_collection.h"

namespace qdx::engine {

template <typename Derived, typename Iface, typename Item>
class TEngineCollection : public TEngineAutoObject<Derived, Iface, false, IVariantCollection> {
 public:
  HRESULT STDMETHODCALLTYPE Clear() override {
    m_items.clear();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Delete(LONG index) override {
    return this->guarded([&] {
      at(index);
      m_items.erase(m_items.begin() + index);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_Count(LONG* value) override {
    if (!value) return E_POINTER;
    *value = GetEnumerableCount();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Item(LONG index, Item** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return this->guarded([&] {
      ComPtr<Item> item = at(index);
      *value = item.detach();
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetItem(LONG index, Item** value) override {
    return get_Item(index, value);
  }
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return this->guarded([&] {
      auto enumerator = makeObject<TEnumVariantCollection>(ComPtr<IVariantCollection>(this));
      *value = enumerator.detach();
      return S_OK;
    });
  }

  // IVariantCollection
  ComPtr<IUnknown> GetController() override { return ComPtr<IUnknown>(this->identity()); }
  LONG GetEnumerableCount() override { return static_cast<LONG>(m_items.size()); }
  Variant GetEnumerableItem(const Variant& index) override {
    return Variant(static_cast<IDispatch*>(at(index.toInt32()).get()));
  }

  // The engine's own access: an existing item appended, the items in order.
  void Append(ComPtr<Item> item) { m_items.push_back(std::move(item)); }
  const std::vector<ComPtr<Item>>& Items() const { return m_items; }

 protected:
  const ComPtr<Item>& at(LONG index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size())
      throw vcl::EListError(vcl::msg::kListIndexError, {static_cast<int>(index)});
    return m_items[static_cast<std::size_t>(index)];
  }

  std::vector<ComPtr<Item>> m_items;
};

}  // namespace qdx::engine
