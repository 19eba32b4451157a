// The COM faces of the compound-file engine: IStorage, IStream and IEnumSTATSTG
// objects, and the Stg* entry points that open and create files.
#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/base/unicode.h"
#include "platform/storage/compound_file.h"
#include "platform/storage/storage.h"

namespace qdx::storage {

namespace {

constexpr DWORD kAccessMask = 0x3;
constexpr DWORD kShareMask = 0x70;
constexpr DWORD kUnsupported = STGM_TRANSACTED | STGM_PRIORITY | STGM_CONVERT | STGM_SIMPLE |
                               STGM_DELETEONRELEASE | STGM_NOSCRATCH | STGM_NOSNAPSHOT |
                               STGM_DIRECT_SWMR;
constexpr std::size_t kCopyChunk = 64 * 1024;

// Every COM method body runs inside this: exceptions become HRESULTs here.
template <typename F>
HRESULT guarded(F&& body) noexcept {
  try {
    return body();
  } catch (const StorageError& e) {
    return e.code();
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  } catch (...) {
    return STG_E_UNKNOWN;
  }
}

bool canWrite(DWORD mode) { return (mode & kAccessMask) != STGM_READ; }

// Modes of elements inside a file: exclusive sharing, a known access, nothing else
// but STGM_CREATE where creating.
HRESULT checkElementMode(DWORD mode, bool creating) {
  if ((mode & kAccessMask) == kAccessMask) return STG_E_INVALIDFLAG;
  if ((mode & kShareMask) != STGM_SHARE_EXCLUSIVE) return STG_E_INVALIDFLAG;
  if (mode & kUnsupported) return STG_E_INVALIDFLAG;
  if ((mode & STGM_CREATE) && !creating) return STG_E_INVALIDFLAG;
  if (creating && !canWrite(mode)) return STG_E_INVALIDFLAG;
  return S_OK;
}

std::u16string toName(LPCOLESTR name) { return std::u16string(name); }

HRESULT fillStat(STATSTG* out, const std::u16string& name, DWORD type, const EntryInfo& info,
                 DWORD mode, DWORD flag) {
  std::memset(out, 0, sizeof *out);
  if (!(flag & STATFLAG_NONAME)) {
    auto* text = static_cast<WCHAR*>(CoTaskMemAlloc((name.size() + 1) * sizeof(WCHAR)));
    if (!text) return STG_E_INSUFFICIENTMEMORY;
    std::memcpy(text, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    out->pwcsName = text;
  }
  out->type = type;
  out->cbSize = info.size;
  out->mtime = info.mtime;
  out->ctime = info.ctime;
  out->grfMode = mode;
  out->clsid = info.clsid;
  out->grfStateBits = info.stateBits;
  return S_OK;
}

DWORD stgType(std::uint8_t type) { return type == kStream ? STGTY_STREAM : STGTY_STORAGE; }

// Reference counting shared by the three object kinds.
template <typename Derived>
class RefCounted {
 public:
  ULONG addRef() noexcept { return ++m_refs; }
  ULONG release() noexcept {
    const ULONG left = --m_refs;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

 private:
  std::atomic<ULONG> m_refs{1};
};

class StreamObject final : public IStream, public RefCounted<StreamObject> {
 public:
  StreamObject(std::shared_ptr<CompoundFile> file, CompoundFile::Handle handle, DWORD mode,
               std::uint64_t position = 0)
      : m_file(std::move(file)), m_handle(handle), m_mode(mode), m_position(position) {}
  ~StreamObject() { m_file->release(m_handle); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IUnknown::iid || riid == ISequentialStream::iid || riid == IStream::iid) {
      *ppv = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return release(); }

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    return guarded([&] {
      if (pcbRead) *pcbRead = 0;
      if (!pv && cb) return STG_E_INVALIDPOINTER;
      const std::size_t n = m_file->read(m_handle, m_position, pv, cb);
      m_position += n;
      if (pcbRead) *pcbRead = static_cast<ULONG>(n);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    return guarded([&] {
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
    return guarded([&] {
      LONGLONG base;
      switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(m_position); break;
        case STREAM_SEEK_END: base = static_cast<LONGLONG>(m_file->info(m_handle).size); break;
        default: return STG_E_INVALIDFUNCTION;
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
    return guarded([&] {
      if (!canWrite(m_mode)) return STG_E_ACCESSDENIED;
      m_file->resize(m_handle, size);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULONGLONG cb, ULONGLONG* pcbRead,
                                   ULONGLONG* pcbWritten) override {
    return guarded([&] {
      if (pcbRead) *pcbRead = 0;
      if (pcbWritten) *pcbWritten = 0;
      if (!target) return STG_E_INVALIDPOINTER;
      std::vector<std::uint8_t> buffer(kCopyChunk);
      ULONGLONG read = 0, written = 0;
      HRESULT hr = S_OK;
      while (read < cb) {
        const std::size_t want = static_cast<std::size_t>(std::min<ULONGLONG>(cb - read, kCopyChunk));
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
    return guarded([&] {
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
    return guarded([&] {
      if (!out) return STG_E_INVALIDPOINTER;
      const EntryInfo info = m_file->info(m_handle);
      return fillStat(out, info.name, STGTY_STREAM, info, m_mode, flag);
    });
  }

  HRESULT STDMETHODCALLTYPE Clone(IStream** out) override {
    return guarded([&] {
      if (!out) return STG_E_INVALIDPOINTER;
      *out = nullptr;
      m_file->addUse(m_handle);
      *out = new StreamObject(m_file, m_handle, m_mode, m_position);
      return S_OK;
    });
  }

 private:
  std::shared_ptr<CompoundFile> m_file;
  CompoundFile::Handle m_handle;
  DWORD m_mode;
  ULONGLONG m_position;
};

class EnumObject final : public IEnumSTATSTG, public RefCounted<EnumObject> {
 public:
  explicit EnumObject(std::vector<EntryInfo> items, std::size_t position = 0)
      : m_items(std::move(items)), m_position(position) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IUnknown::iid || riid == IEnumSTATSTG::iid) {
      *ppv = static_cast<IEnumSTATSTG*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return release(); }

  HRESULT STDMETHODCALLTYPE Next(ULONG celt, STATSTG* rgelt, ULONG* fetched) override {
    if (!rgelt || (celt > 1 && !fetched)) return STG_E_INVALIDPOINTER;
    ULONG n = 0;
    for (; n < celt && m_position < m_items.size(); ++n, ++m_position) {
      const EntryInfo& info = m_items[m_position];
      if (HRESULT hr = fillStat(&rgelt[n], info.name, stgType(info.type), info, 0, STATFLAG_DEFAULT);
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
    return guarded([&] {
      if (!out) return STG_E_INVALIDPOINTER;
      *out = new EnumObject(m_items, m_position);
      return S_OK;
    });
  }

 private:
  std::vector<EntryInfo> m_items;
  std::size_t m_position;
};

class StorageObject final : public IStorage, public RefCounted<StorageObject> {
 public:
  StorageObject(std::shared_ptr<CompoundFile> file, CompoundFile::Handle handle, DWORD mode,
                std::u16string rootPath = {})
      : m_file(std::move(file)), m_handle(handle), m_mode(mode), m_rootPath(std::move(rootPath)) {}

  ~StorageObject() {
    if (m_handle.id != kRootId) {
      m_file->release(m_handle);
      return;
    }
    // Releasing the root closes the file; elements still open are reverted.
    try {
      m_file->close();
    } catch (const StorageError&) {
      // Release cannot report; callers that must know call Commit first.
    }
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IUnknown::iid || riid == IStorage::iid) {
      *ppv = static_cast<IStorage*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return release(); }

  HRESULT STDMETHODCALLTYPE CreateStream(LPCOLESTR name, DWORD mode, DWORD, DWORD,
                                         IStream** out) override {
    return guarded([&]() -> HRESULT {
      if (!out || !name) return STG_E_INVALIDPOINTER;
      *out = nullptr;
      const auto handle = createElement(toName(name), mode, kStream);
      if (!handle) return m_lastError;
      *out = new StreamObject(m_file, *handle, mode);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE OpenStream(LPCOLESTR name, void* reserved1, DWORD mode, DWORD,
                                       IStream** out) override {
    return guarded([&]() -> HRESULT {
      if (!out || !name) return STG_E_INVALIDPOINTER;
      *out = nullptr;
      if (reserved1) return STG_E_INVALIDPARAMETER;
      const auto handle = openElement(toName(name), mode, kStream);
      if (!handle) return m_lastError;
      *out = new StreamObject(m_file, *handle, mode);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE CreateStorage(LPCOLESTR name, DWORD mode, DWORD, DWORD,
                                          IStorage** out) override {
    return guarded([&]() -> HRESULT {
      if (!out || !name) return STG_E_INVALIDPOINTER;
      *out = nullptr;
      const auto handle = createElement(toName(name), mode, kStorage);
      if (!handle) return m_lastError;
      *out = new StorageObject(m_file, *handle, mode);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE OpenStorage(LPCOLESTR name, IStorage* priority, DWORD mode, SNB exclude,
                                        DWORD, IStorage** out) override {
    return guarded([&]() -> HRESULT {
      if (!out || !name) return STG_E_INVALIDPOINTER;
      *out = nullptr;
      if (priority || exclude) return STG_E_INVALIDPARAMETER;
      const auto handle = openElement(toName(name), mode, kStorage);
      if (!handle) return m_lastError;
      *out = new StorageObject(m_file, *handle, mode);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude,
                                   IStorage* dest) override {
    return guarded([&]() -> HRESULT {
      if (!dest) return STG_E_INVALIDPOINTER;
      if (ciidExclude && !rgiidExclude) return STG_E_INVALIDPOINTER;
      if (auto* same = dynamic_cast<StorageObject*>(dest);
          same && same->m_file == m_file && m_file->isWithin(m_handle, same->m_handle))
        return STG_E_ACCESSDENIED;  // copying into itself would never end
      bool streams = true, storages = true;
      for (DWORD i = 0; i < ciidExclude; ++i) {
        if (rgiidExclude[i] == IStream::iid) streams = false;
        if (rgiidExclude[i] == IStorage::iid) storages = false;
      }
      std::vector<std::u16string> excluded;
      for (SNB p = snbExclude; p && *p; ++p) excluded.emplace_back(*p);
      return copyInto(m_handle, dest, streams, storages, excluded);
    });
  }

  HRESULT STDMETHODCALLTYPE MoveElementTo(LPCOLESTR, IStorage*, LPCOLESTR, DWORD) override {
    return E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE Commit(DWORD) override {
    return guarded([&] {
      m_file->check(m_handle);
      m_file->commit();
      return S_OK;
    });
  }
  // Direct mode: there is nothing to take back.
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }

  HRESULT STDMETHODCALLTYPE EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** out) override {
    return guarded([&] {
      if (!out) return STG_E_INVALIDPOINTER;
      *out = nullptr;
      *out = new EnumObject(m_file->children(m_handle));
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE DestroyElement(LPCOLESTR name) override {
    return guarded([&] {
      if (!name) return STG_E_INVALIDPOINTER;
      if (!canWrite(m_mode)) return STG_E_ACCESSDENIED;
      m_file->destroyElement(m_handle, name);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE RenameElement(LPCOLESTR from, LPCOLESTR to) override {
    return guarded([&] {
      if (!from || !to) return STG_E_INVALIDPOINTER;
      if (!canWrite(m_mode)) return STG_E_ACCESSDENIED;
      m_file->renameElement(m_handle, from, to);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE SetElementTimes(LPCOLESTR name, const FILETIME* ctime, const FILETIME*,
                                            const FILETIME* mtime) override {
    return guarded([&] {
      if (!canWrite(m_mode)) return STG_E_ACCESSDENIED;
      CompoundFile::Handle target = m_handle;
      if (name) {
        const auto found = m_file->find(m_handle, name);
        if (!found) return STG_E_FILENOTFOUND;
        target = *found;
      }
      m_file->setTimes(target, ctime, mtime);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE SetClass(REFCLSID clsid) override {
    return guarded([&] {
      if (!canWrite(m_mode)) return STG_E_ACCESSDENIED;
      m_file->setClass(m_handle, clsid);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE SetStateBits(DWORD bits, DWORD mask) override {
    return guarded([&] {
      if (!canWrite(m_mode)) return STG_E_ACCESSDENIED;
      m_file->setStateBits(m_handle, bits, mask);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE Stat(STATSTG* out, DWORD flag) override {
    return guarded([&] {
      if (!out) return STG_E_INVALIDPOINTER;
      const EntryInfo info = m_file->info(m_handle);
      return fillStat(out, m_handle.id == kRootId ? m_rootPath : info.name, STGTY_STORAGE, info,
                      m_mode, flag);
    });
  }

 private:
  std::optional<CompoundFile::Handle> createElement(const std::u16string& name, DWORD mode,
                                                    std::uint8_t type) {
    if ((m_lastError = checkElementMode(mode, true)) != S_OK) return std::nullopt;
    if (!canWrite(m_mode)) return fail(STG_E_ACCESSDENIED);
    if (const auto existing = m_file->find(m_handle, name)) {
      if (!(mode & STGM_CREATE)) return fail(STG_E_FILEALREADYEXISTS);
      if (m_file->inUse(*existing)) return fail(STG_E_ACCESSDENIED);
      m_file->destroyElement(m_handle, name);
    }
    const auto handle = m_file->createElement(m_handle, name, type);
    m_file->acquire(handle);
    return handle;
  }

  std::optional<CompoundFile::Handle> openElement(const std::u16string& name, DWORD mode,
                                                  std::uint8_t type) {
    if ((m_lastError = checkElementMode(mode, false)) != S_OK) return std::nullopt;
    if (canWrite(mode) && !canWrite(m_mode)) return fail(STG_E_ACCESSDENIED);
    const auto handle = m_file->find(m_handle, name);
    if (!handle) return fail(STG_E_FILENOTFOUND);
    const std::uint8_t found = m_file->info(*handle).type;
    if ((type == kStream) != (found == kStream)) return fail(STG_E_FILENOTFOUND);
    if (!m_file->acquire(*handle)) return fail(STG_E_ACCESSDENIED);
    return handle;
  }

  std::nullopt_t fail(HRESULT hr) {
    m_lastError = hr;
    return std::nullopt;
  }

  HRESULT copyInto(const CompoundFile::Handle& from, IStorage* dest, bool streams, bool storages,
                   const std::vector<std::u16string>& excluded) {
    const EntryInfo self = m_file->info(from);
    if (HRESULT hr = dest->SetClass(self.clsid); FAILED(hr)) return hr;
    if (HRESULT hr = dest->SetStateBits(self.stateBits, 0xFFFFFFFF); FAILED(hr)) return hr;
    constexpr DWORD kMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    for (const EntryInfo& child : m_file->children(from)) {
      bool skip = false;
      for (const auto& name : excluded) skip = skip || compareNames(name, child.name) == 0;
      if (skip) continue;
      const auto handle = m_file->find(from, child.name);
      if (!handle) return STG_E_DOCFILECORRUPT;
      if (child.type == kStream) {
        if (!streams) continue;
        IStream* raw = nullptr;
        HRESULT hr = dest->CreateStream(child.name.c_str(), kMode | STGM_CREATE, 0, 0, &raw);
        if (FAILED(hr)) return hr;
        ComPtr<IStream> target = ComPtr<IStream>::attach(raw);
        std::vector<std::uint8_t> buffer(kCopyChunk);
        for (std::uint64_t at = 0;;) {
          const std::size_t got = m_file->read(*handle, at, buffer.data(), buffer.size());
          if (got == 0) break;
          ULONG done = 0;
          if (FAILED(hr = target->Write(buffer.data(), static_cast<ULONG>(got), &done))) return hr;
          if (done != got) return STG_E_MEDIUMFULL;
          at += got;
        }
      } else {
        if (!storages) continue;
        IStorage* raw = nullptr;
        HRESULT hr = dest->OpenStorage(child.name.c_str(), nullptr, kMode, nullptr, 0, &raw);
        if (hr == STG_E_FILENOTFOUND)
          hr = dest->CreateStorage(child.name.c_str(), kMode | STGM_CREATE, 0, 0, &raw);
        if (FAILED(hr)) return hr;
        ComPtr<IStorage> target = ComPtr<IStorage>::attach(raw);
        if (FAILED(hr = copyInto(*handle, target.get(), true, true, {}))) return hr;
        if (FAILED(hr = target->SetElementTimes(nullptr, &child.ctime, nullptr, &child.mtime)))
          return hr;
      }
    }
    return S_OK;
  }

  std::shared_ptr<CompoundFile> m_file;
  CompoundFile::Handle m_handle;
  DWORD m_mode;
  std::u16string m_rootPath;
  HRESULT m_lastError = S_OK;
};

// The root's mode: access and sharing checked, the lock it needs chosen.
HRESULT checkRootMode(DWORD mode, bool creating, ShareMode& share) {
  if ((mode & kAccessMask) == kAccessMask || (mode & kUnsupported)) return STG_E_INVALIDFLAG;
  if ((mode & STGM_CREATE) && !creating) return STG_E_INVALIDFLAG;
  const DWORD sharing = mode & kShareMask;
  if (sharing > STGM_SHARE_DENY_NONE) return STG_E_INVALIDFLAG;
  // Direct mode lets only one writer at a time touch a file.
  if (canWrite(mode) && sharing != STGM_SHARE_EXCLUSIVE) return STG_E_INVALIDFLAG;
  if (creating && !canWrite(mode)) return STG_E_INVALIDFLAG;
  share = sharing == STGM_SHARE_EXCLUSIVE || sharing == STGM_SHARE_DENY_READ ? ShareMode::exclusive
                                                                             : ShareMode::shared;
  return S_OK;
}

}  // namespace

}  // namespace qdx::storage

using namespace qdx::storage;

STDAPI StgCreateDocfile(LPCOLESTR pwcsName, DWORD grfMode, DWORD, IStorage** ppstgOpen) {
  return guarded([&]() -> HRESULT {
    if (!ppstgOpen) return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    if (!pwcsName || !*pwcsName) return STG_E_INVALIDNAME;
    ShareMode share;
    if (HRESULT hr = checkRootMode(grfMode, true, share); FAILED(hr)) return hr;
    const std::u16string name(pwcsName);
    auto backing = openFileBacking(qdx::utf16ToUtf8(name), true, true, !(grfMode & STGM_CREATE), share);
    auto file = CompoundFile::create(std::move(backing));
    const auto root = file->rootHandle();
    *ppstgOpen = new StorageObject(std::move(file), root, grfMode & ~DWORD{STGM_CREATE}, name);
    return S_OK;
  });
}

STDAPI StgOpenStorage(LPCOLESTR pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude,
                      DWORD, IStorage** ppstgOpen) {
  return guarded([&]() -> HRESULT {
    if (!ppstgOpen) return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    if (!pwcsName || !*pwcsName) return STG_E_INVALIDNAME;
    if (pstgPriority || snbExclude) return STG_E_INVALIDPARAMETER;
    ShareMode share;
    if (HRESULT hr = checkRootMode(grfMode, false, share); FAILED(hr)) return hr;
    const std::u16string name(pwcsName);
    auto backing = openFileBacking(qdx::utf16ToUtf8(name), canWrite(grfMode), false, false, share);
    auto file = CompoundFile::open(std::move(backing), canWrite(grfMode));
    const auto root = file->rootHandle();
    *ppstgOpen = new StorageObject(std::move(file), root, grfMode, name);
    return S_OK;
  });
}

STDAPI StgIsStorageFile(LPCOLESTR pwcsName) {
  return guarded([&]() -> HRESULT {
    if (!pwcsName || !*pwcsName) return STG_E_INVALIDNAME;
    auto backing = openFileBacking(qdx::utf16ToUtf8(pwcsName), false, false, false, ShareMode::none);
    static constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::uint8_t head[8] = {};
    if (backing->readAt(0, head, sizeof head) != sizeof head) return S_FALSE;
    return std::memcmp(head, kSignature, sizeof head) == 0 ? S_OK : S_FALSE;
  });
}
