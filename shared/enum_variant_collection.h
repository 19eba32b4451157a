// ComLib: TEnumVariantCollection, the IEnumVARIANT behind the _NewEnum property of
// every collection of the system, over the collection's IVariantCollection. While an
// enumerator lives it holds a reference on the collection's owner, so the owning COM
// object cannot go away during a walk. One apartment thread.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"

namespace qdx {

// Implemented by each collection class. It has no interface id: it is only ever
// handed over directly, never asked for by QueryInterface.
struct IVariantCollection : IUnknown {
  QDX_INTERFACE_ID("{00000000-0000-0000-0000-000000000000}");
  // The collection's controlling owner, or null.
  virtual ComPtr<IUnknown> GetController() = 0;
  virtual LONG GetEnumerableCount() = 0;
  // The item at a 0-based index given as an integer variant.
  virtual Variant GetEnumerableItem(const Variant& index) = 0;

 protected:
  ~IVariantCollection() = default;
};

class TEnumVariantCollection final : public ComObject<IEnumVARIANT> {
 public:
  explicit TEnumVariantCollection(ComPtr<IVariantCollection> source);

  // Copies up to celt items into rgVar (uninitialised variants); S_FALSE when the
  // collection ended first.
  HRESULT STDMETHODCALLTYPE Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  // A new enumerator over the same collection, from its first item.
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** ppEnum) override;

 private:
  ComPtr<IVariantCollection> m_source;
  ComPtr<IUnknown> m_owner;
  LONG m_position = 0;
};

}  // namespace qdx
