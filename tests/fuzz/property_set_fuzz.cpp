// fuzz-libs: qdxdocument
// The property-set reader on untrusted bytes: a malformed stream is refused with
// EPropertySetError or a False result; what is read writes back and reads again.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "document/property_set_stream.h"
#include "platform/com/stream.h"

namespace {

class MemoryStream final : public IStream {
 public:
  explicit MemoryStream(std::string bytes) : m_bytes(std::move(bytes)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* read) override {
    const std::size_t n = m_pos >= m_bytes.size() ? 0 : std::min<std::size_t>(cb, m_bytes.size() - m_pos);
    std::memcpy(pv, m_bytes.data() + m_pos, n);
    m_pos += n;
    if (read) *read = static_cast<ULONG>(n);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* written) override {
    if (m_bytes.size() < m_pos + cb) m_bytes.resize(m_pos + cb);
    std::memcpy(m_bytes.data() + m_pos, pv, cb);
    m_pos += cb;
    if (written) *written = cb;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Seek(LONGLONG move, DWORD origin, ULONGLONG* pos) override {
    const LONGLONG base = origin == STREAM_SEEK_SET ? 0
                          : origin == STREAM_SEEK_CUR ? static_cast<LONGLONG>(m_pos)
                                                      : static_cast<LONGLONG>(m_bytes.size());
    if (base + move < 0 || base + move > (LONGLONG{1} << 32)) return STG_E_INVALIDFUNCTION;
    m_pos = static_cast<std::size_t>(base + move);
    if (pos) *pos = m_pos;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULONGLONG size) override {
    m_bytes.resize(size);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULONGLONG, ULONGLONG*, ULONGLONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULONGLONG, ULONGLONG, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULONGLONG, ULONGLONG, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

 private:
  std::string m_bytes;
  std::size_t m_pos = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qdx::doc;
  MemoryStream input(std::string(reinterpret_cast<const char*>(data), size));
  TPropertySet set(GUID_NULL, GUID_NULL);
  try {
    if (!set.ReadFromStream(&input)) return 0;
  } catch (const EPropertySetError&) {
    return 0;
  }
  set.ForEach(0, [](DWORD type, DWORD, DWORD, std::span<const BYTE> value) {
    (void)ValueAsI2(value);
    (void)ValueAsI4(value);
    (void)ValueAsString(value);
    (void)ValueIsTrue(value);
    (void)ValueAsDateTime(value, -1);
    (void)VarTypeName(type);
  });

  // What was read writes back and reads again to the same items.
  MemoryStream output("");
  set.WriteToStream(&output);
  TPropertySet again(GUID_NULL, GUID_NULL);
  try {
    if (!again.ReadFromStream(&output)) __builtin_trap();
  } catch (const EPropertySetError&) {
    __builtin_trap();
  }
  if (again.Count() != set.Count()) __builtin_trap();
  return 0;
}
