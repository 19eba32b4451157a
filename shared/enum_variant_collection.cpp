#include "shared/enum_variant_collection.h"

#include "platform/com/com_error.h"

namespace qdx {

TEnumVariantCollection::TEnumVariantCollection(ComPtr<IVariantCollection> source)
    : m_source(std::move(source)), m_owner(m_source ? m_source->GetController() : nullptr) {}

HRESULT TEnumVariantCollection::Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) {
  if (pCeltFetched) *pCeltFetched = 0;
  if (celt && !rgVar) return E_POINTER;
  ULONG fetched = 0;
  try {
    const LONG count = m_source->GetEnumerableCount();
    while (fetched < celt && m_position < count) {
      Variant item = m_source->GetEnumerableItem(Variant(m_position));
      item.detach(&rgVar[fetched]);
      ++fetched;
      ++m_position;
    }
  } catch (...) {
    // The items already handed out stay the caller's; report how many there are.
    if (pCeltFetched) *pCeltFetched = fetched;
    return handleException();
  }
  if (pCeltFetched) *pCeltFetched = fetched;
  return fetched == celt ? S_OK : S_FALSE;
}

HRESULT TEnumVariantCollection::Skip(ULONG celt) {
  try {
    const LONG count = m_source->GetEnumerableCount();
    if (static_cast<long long>(m_position) + celt <= count) {
      m_position += static_cast<LONG>(celt);
      return S_OK;
    }
    m_position = count;
    return S_FALSE;
  } catch (...) {
    return handleException();
  }
}

HRESULT TEnumVariantCollection::Reset() {
  m_position = 0;
  return S_OK;
}

HRESULT TEnumVariantCollection::Clone(IEnumVARIANT** ppEnum) {
  if (!ppEnum) return E_POINTER;
  try {
    *ppEnum = makeObject<TEnumVariantCollection>(m_source).detach();
    return S_OK;
  } catch (...) {
    *ppEnum = nullptr;
    return handleException();
  }
}

}  // namespace qdx
