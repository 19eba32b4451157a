// IStream over one stream of a compound file. Clones share the element's use and
// keep their own position.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/com/object.h"
#include "platform/storage/storage_objects.h"

namespace qdx::storage {

namespace {

class StreamObject final : public ComObject<IStream> {
 public:
  StreamObject(std::shared_ptr<CompoundFile> file, CompoundFile::Handle handle, DWORD mode,
               std::uint64_t position)
      : m_file(std::move(file)), m_handle(handle), m_mode(mode), m_position(position) {}
  ~StreamObject() override { m_file->release(m_handle); }

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    return guarded<StorageErrorPolicy>([&] {
      if (pcbRead) *pcbRead = 0;
      if (!pv && cb) return STG_E_INVALIDPOINTER;
      const std::size_t n = m_file->read(m_handle, m_position, pv, cb);
      m_position += n;
      if (pcbRead) *pcbRead = static_cast<ULONG>(n);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    return guarded<StorageErrorPolicy>([&] {
      if (pcbWritten) *pcbWritten = 0;
      if (!pv && cb) return STG_E_INVALIDPOINTER;
      if (!canWrite(m_mode)) return STG_E_ACCESSDENIED;
      m_file->write(m_handle, m_position, pv, cb);
      m_position += cb;
      if (pcbWritten) *pcbWritten = cb;
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE Seek(LONGLONG move, DWORD origin, ULONGLONG* newPosition) override {
    return guarded<StorageErrorPolicy>([&] {
      LONGLONG base;
      switch (origin) {
        case STREAM_SEEK_SET:
          base = 0;
          break;
        case STREAM_SEEK_CUR:
          base = static_cast<LONGLONG>(m_position);
          break;
        case STREAM_SEEK_END:
          base = static_cast<LONGLONG>(m_file->info(m_handle).size);
          break;
        default:
          return STG_E_INVALIDFUNCTION;
      }
      if ((move < 0 && base + move < 0) || (move > 0 && base > INT64_MAX - move))
        return STG_E_INVALIDFUNCTION;
      m_file->check(m_handle);
      m_position = static_cast<ULONGLONG>(base + move);
      if (newPosition) *newPosition = m_position;
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE SetSize(ULONGLONG size) override {
    return guarded<StorageErrorPolicy>([&] {
      if (!canWrite(m_mode)) return STG_E_ACCESSDENIED;
      m_file->resize(m_handle, size);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULONGLONG cb, ULONGLONG* pcbRead,
                                   ULONGLONG* pcbWritten) override {
    return guarded<StorageErrorPolicy>([&] {
      if (pcbRead) *pcbRead = 0;
      if (pcbWritten) *pcbWritten = 0;
      if (!target) return STG_E_INVALIDPOINTER;
      std::vector<std::uint8_t> buffer(kCopyChunk);
      ULONGLONG read = 0, written = 0;
      HRESULT hr = S_OK;
      while (read < cb) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<ULONGLONG>(cb - read, kCopyChunk));
        const std::size_t got = m_file->read(m_handle, m_position, buffer.data(), want);
        if (got == 0) break;
        m_position += got;
        read += got;
        ULONG done = 0;
        hr = target->Write(buffer.data(), static_cast<ULONG>(got), &done);
        written += done;
        if (FAILED(hr)) break;
        if (done < got) {
          hr = STG_E_MEDIUMFULL;
          break;
        }
      }
      if (pcbRead) *pcbRead = read;
      if (pcbWritten) *pcbWritten = written;
      return hr;
    });
  }

  HRESULT STDMETHODCALLTYPE Commit(DWORD) override {
    return guarded<StorageErrorPolicy>([&] {
      m_file->check(m_handle);
      m_file->commit();
      return S_OK;
    });
  }
  // Direct mode: there is nothing to take back.
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULONGLONG, ULONGLONG, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULONGLONG, ULONGLONG, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }

  HRESULT STDMETHODCALLTYPE Stat(STATSTG* out, DWORD flag) override {
    return guarded<StorageErrorPolicy>([&] {
      if (!out) return STG_E_INVALIDPOINTER;
      const EntryInfo info = m_file->info(m_handle);
      return fillStat(out, info.name, STGTY_STREAM, info, m_mode, flag);
    });
  }

  HRESULT STDMETHODCALLTYPE Clone(IStream** out) override {
    return guarded<StorageErrorPolicy>([&] {
      if (!out) return STG_E_INVALIDPOINTER;
      *out = nullptr;
      m_file->addUse(m_handle);
      *out = makeStreamObject(m_file, m_handle, m_mode, m_position).detach();
      return S_OK;
    });
  }

 protected:
  // IStream's base, which has no id of its own in the interface list.
  HRESULT queryOther(REFIID riid, void** ppv) override {
    if (riid != ISequentialStream::iid) return E_NOINTERFACE;
    *ppv = static_cast<ISequentialStream*>(this);
    AddRef();
    return S_OK;
  }

 private:
  std::shared_ptr<CompoundFile> m_file;
  CompoundFile::Handle m_handle;
  DWORD m_mode;
  ULONGLONG m_position;
};

}  // namespace

ComPtr<IStream> makeStreamObject(std::shared_ptr<CompoundFile> file, CompoundFile::Handle handle,
                                 DWORD mode, std::uint64_t position) {
  return makeObject<StreamObject>(std::move(file), handle, mode, position);
}

}  // namespace qdx::storage
