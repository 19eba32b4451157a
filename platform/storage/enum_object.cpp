// IEnumSTATSTG over a snapshot of a storage's children, taken when the
// enumerator was made.
#include <algorithm>

#include "platform/com/object.h"
#include "platform/storage/storage_objects.h"

namespace qdx::storage {

namespace {

DWORD stgType(std::uint8_t type) {
  return type == kStream ? STGTY_STREAM : STGTY_STORAGE;
}

class EnumObject final : public ComObject<IEnumSTATSTG> {
 public:
  EnumObject(std::vector<EntryInfo> items, std::size_t position)
      : m_items(std::move(items)), m_position(position) {}

  HRESULT STDMETHODCALLTYPE Next(ULONG celt, STATSTG* rgelt, ULONG* fetched) override {
    if (!rgelt || (celt > 1 && !fetched)) return STG_E_INVALIDPOINTER;
    ULONG n = 0;
    for (; n < celt && m_position < m_items.size(); ++n, ++m_position) {
      const EntryInfo& info = m_items[m_position];
      if (HRESULT hr =
              fillStat(&rgelt[n], info.name, stgType(info.type), info, 0, STATFLAG_DEFAULT);
          FAILED(hr)) {
        for (ULONG i = 0; i < n; ++i) CoTaskMemFree(rgelt[i].pwcsName);
        m_position -= n;
        if (fetched) *fetched = 0;
        return hr;
      }
    }
    if (fetched) *fetched = n;
    return n == celt ? S_OK : S_FALSE;
  }

  HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override {
    const std::size_t left = m_items.size() - m_position;
    m_position += std::min<std::size_t>(celt, left);
    return celt <= left ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    m_position = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumSTATSTG** out) override {
    return guarded<StorageErrorPolicy>([&] {
      if (!out) return STG_E_INVALIDPOINTER;
      *out = makeEnumObject(m_items, m_position).detach();
      return S_OK;
    });
  }

 private:
  std::vector<EntryInfo> m_items;
  std::size_t m_position;
};

}  // namespace

ComPtr<IEnumSTATSTG> makeEnumObject(std::vector<EntryInfo> items, std::size_t position) {
  return makeObject<EnumObject>(std::move(items), position);
}

}  // namespace qdx::storage
