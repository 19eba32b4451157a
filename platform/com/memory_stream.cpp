#include "platform/com/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/com/com_error.h"
#include "platform/com/object.h"

namespace qdx {

namespace {

class MemoryStream final : public ComObject<IStream> {
 public:
  explicit MemoryStream(std::shared_ptr<std::vector<BYTE>> bytes, ULONGLONG position = 0)
      : m_bytes(std::move(bytes)), m_position(position) {}

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    const ULONGLONG available = m_position < m_bytes->size() ? m_bytes->size() - m_position : 0;
    const ULONG n = static_cast<ULONG>(std::min<ULONGLONG>(cb, available));
    if (n) std::memcpy(pv, m_bytes->data() + m_position, n);
    m_position += n;
    if (pcbRead) *pcbRead = n;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    try {
      if (m_position + cb > m_bytes->size())
        m_bytes->resize(static_cast<std::size_t>(m_position + cb));
    } catch (const std::exception&) {  // too large for memory, or for a vector at all
      return STG_E_MEDIUMFULL;
    }
    if (cb) std::memcpy(m_bytes->data() + m_position, pv, cb);
    m_position += cb;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Seek(LONGLONG move, DWORD origin, ULONGLONG* newPosition) override {
    long long base;
    switch (origin) {
      case STREAM_SEEK_SET:
        base = 0;
        break;
      case STREAM_SEEK_CUR:
        base = static_cast<long long>(m_position);
        break;
      case STREAM_SEEK_END:
        base = static_cast<long long>(m_bytes->size());
        break;
      default:
        return STG_E_INVALIDFUNCTION;
    }
    if (move < -base || move > std::numeric_limits<long long>::max() - base)
      return STG_E_INVALIDFUNCTION;
    m_position = static_cast<ULONGLONG>(base + move);
    if (newPosition) *newPosition = m_position;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULONGLONG size) override {
    try {
      m_bytes->resize(static_cast<std::size_t>(size));
    } catch (const std::exception&) {
      return STG_E_MEDIUMFULL;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* to, ULONGLONG cb, ULONGLONG* pcbRead,
                                   ULONGLONG* pcbWritten) override {
    if (!to) return STG_E_INVALIDPOINTER;
    const ULONGLONG available = m_position < m_bytes->size() ? m_bytes->size() - m_position : 0;
    const ULONG n = static_cast<ULONG>(std::min<ULONGLONG>({cb, available, 0xFFFFFFFFull}));
    ULONG written = 0;
    const HRESULT hr = to->Write(m_bytes->data() + m_position, n, &written);
    m_position += n;
    if (pcbRead) *pcbRead = n;
    if (pcbWritten) *pcbWritten = written;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULONGLONG, ULONGLONG, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULONGLONG, ULONGLONG, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    stat->cbSize = m_bytes->size();
    stat->grfMode = STGM_READWRITE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = makeObject<MemoryStream>(m_bytes, m_position).detach();
    return S_OK;
  }

 private:
  std::shared_ptr<std::vector<BYTE>> m_bytes;
  ULONGLONG m_position;
};

}  // namespace

ComPtr<IStream> createMemoryStream(std::vector<BYTE> initial) {
  return makeObject<MemoryStream>(std::make_shared<std::vector<BYTE>>(std::move(initial)));
}

// Past this a stream's own size is taken as no hint (a file stream may name anything).
constexpr ULONGLONG kReserveAtMost = 1ull << 30;

std::vector<BYTE> readAllBytes(IStream* stream) {
  throwIfFailed(stream->Seek(0, STREAM_SEEK_SET, nullptr));
  std::vector<BYTE> bytes;
  // Held once at the size the stream knows, not grown by doubling through a copy.
  STATSTG stat{};
  if (SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) && stat.cbSize <= kReserveAtMost)
    bytes.reserve(static_cast<std::size_t>(stat.cbSize));
  BYTE chunk[8192];
  for (;;) {
    ULONG got = 0;
    throwIfFailed(stream->Read(chunk, sizeof chunk, &got));
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return bytes;
}

}  // namespace qdx

extern "C" HRESULT CreateStreamOnHGlobal(void* hGlobal, BOOL, IStream** ppstm) {
  if (!ppstm) return E_INVALIDARG;
  *ppstm = nullptr;
  if (hGlobal) return E_INVALIDARG;  // memory handles do not exist here
  try {
    *ppstm = qdx::createMemoryStream().detach();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
