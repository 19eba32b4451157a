// IStorage over one storage of a compound file (the root or one inside it).
// Releasing the root closes the file; elements still open are then reverted.
#include <optional>

#include "platform/com/object.h"
#include "platform/storage/storage_objects.h"

namespace qdx::storage {

namespace {

// Modes of elements inside a file: exclusive sharing, a known access, nothing else
// but STGM_CREATE where creating.
enum class ElementCall { Open, Create };

HRESULT checkElementMode(DWORD mode, ElementCall call) {
  const bool creating = call == ElementCall::Create;
  if ((mode & kAccessMask) == kAccessMask) return STG_E_INVALIDFLAG;
  if ((mode & kShareMask) != STGM_SHARE_EXCLUSIVE) return STG_E_INVALIDFLAG;
  if (mode & kUnsupportedModes) return STG_E_INVALIDFLAG;
  if ((mode & STGM_CREATE) && !creating) return STG_E_INVALIDFLAG;
  if (creating && !canWrite(mode)) return STG_E_INVALIDFLAG;
  return S_OK;
}

std::u16string toName(LPCOLESTR name) {
  return std::u16string(name);
}

class StorageObject final : public ComObject<IStorage> {
 public:
  StorageObject(std::shared_ptr<CompoundFile> file, CompoundFile::Handle handle, DWORD mode,
                std::u16string rootPath = {})
      : m_file(std::move(file)), m_handle(handle), m_mode(mode), m_rootPath(std::move(rootPath)) {}

  ~StorageObject() override {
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

  HRESULT STDMETHODCALLTYPE CreateStream(LPCOLESTR name, DWORD mode, DWORD, DWORD,
                                         IStream** out) override {
    return guarded<StorageErrorPolicy>([&]() -> HRESULT {
      if (!out || !name) return STG_E_INVALIDPOINTER;
      *out = nullptr;
      const auto handle = createElement(toName(name), mode, kStream);
      if (!handle) return m_lastError;
      *out = makeStreamObject(m_file, *handle, mode).detach();
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE OpenStream(LPCOLESTR name, void* reserved1, DWORD mode, DWORD,
                                       IStream** out) override {
    return guarded<StorageErrorPolicy>([&]() -> HRESULT {
      if (!out || !name) return STG_E_INVALIDPOINTER;
      *out = nullptr;
      if (reserved1) return STG_E_INVALIDPARAMETER;
      const auto handle = openElement(toName(name), mode, kStream);
      if (!handle) return m_lastError;
      *out = makeStreamObject(m_file, *handle, mode).detach();
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE CreateStorage(LPCOLESTR name, DWORD mode, DWORD, DWORD,
                                          IStorage** out) override {
    return guarded<StorageErrorPolicy>([&]() -> HRESULT {
      if (!out || !name) return STG_E_INVALIDPOINTER;
      *out = nullptr;
      const auto handle = createElement(toName(name), mode, kStorage);
      if (!handle) return m_lastError;
      *out = makeStorageObject(m_file, *handle, mode).detach();
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE OpenStorage(LPCOLESTR name, IStorage* priority, DWORD mode, SNB exclude,
                                        DWORD, IStorage** out) override {
    return guarded<StorageErrorPolicy>([&]() -> HRESULT {
      if (!out || !name) return STG_E_INVALIDPOINTER;
      *out = nullptr;
      if (priority || exclude) return STG_E_INVALIDPARAMETER;
      const auto handle = openElement(toName(name), mode, kStorage);
      if (!handle) return m_lastError;
      *out = makeStorageObject(m_file, *handle, mode).detach();
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude,
                                   IStorage* dest) override {
    return guarded<StorageErrorPolicy>([&]() -> HRESULT {
      if (!dest) return STG_E_INVALIDPOINTER;
      if (ciidExclude && !rgiidExclude) return STG_E_INVALIDPOINTER;
      if (auto* same = dynamic_cast<StorageObject*>(dest);
          same && same->m_file == m_file && m_file->isWithin(m_handle, same->m_handle))
        return STG_E_ACCESSDENIED;  // copying into itself would never end
      CopyFilter filter;
      for (DWORD i = 0; i < ciidExclude; ++i) {
        if (rgiidExclude[i] == IStream::iid) filter.streams = false;
        if (rgiidExclude[i] == IStorage::iid) filter.storages = false;
      }
      for (SNB p = snbExclude; p && *p; ++p) filter.excludedNames.emplace_back(*p);
      return copyInto(m_handle, dest, filter);
    });
  }

  HRESULT STDMETHODCALLTYPE MoveElementTo(LPCOLESTR, IStorage*, LPCOLESTR, DWORD) override {
    return E_NOTIMPL;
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

  HRESULT STDMETHODCALLTYPE EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** out) override {
    return guarded<StorageErrorPolicy>([&] {
      if (!out) return STG_E_INVALIDPOINTER;
      *out = nullptr;
      *out = makeEnumObject(m_file->children(m_handle)).detach();
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE DestroyElement(LPCOLESTR name) override {
    return guarded<StorageErrorPolicy>([&] {
      if (!name) return STG_E_INVALIDPOINTER;
      if (!canWrite(m_mode)) return STG_E_ACCESSDENIED;
      m_file->destroyElement(m_handle, name);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE RenameElement(LPCOLESTR from, LPCOLESTR to) override {
    return guarded<StorageErrorPolicy>([&] {
      if (!from || !to) return STG_E_INVALIDPOINTER;
      if (!canWrite(m_mode)) return STG_E_ACCESSDENIED;
      m_file->renameElement(m_handle, from, to);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE SetElementTimes(LPCOLESTR name, const FILETIME* ctime, const FILETIME*,
                                            const FILETIME* mtime) override {
    return guarded<StorageErrorPolicy>([&] {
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
    return guarded<StorageErrorPolicy>([&] {
      if (!canWrite(m_mode)) return STG_E_ACCESSDENIED;
      m_file->setClass(m_handle, clsid);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE SetStateBits(DWORD bits, DWORD mask) override {
    return guarded<StorageErrorPolicy>([&] {
      if (!canWrite(m_mode)) return STG_E_ACCESSDENIED;
      m_file->setStateBits(m_handle, bits, mask);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE Stat(STATSTG* out, DWORD flag) override {
    return guarded<StorageErrorPolicy>([&] {
      if (!out) return STG_E_INVALIDPOINTER;
      const EntryInfo info = m_file->info(m_handle);
      return fillStat(out, m_handle.id == kRootId ? m_rootPath : info.name, STGTY_STORAGE, info,
                      m_mode, flag);
    });
  }

 private:
  std::optional<CompoundFile::Handle> createElement(const std::u16string& name, DWORD mode,
                                                    std::uint8_t type) {
    if ((m_lastError = checkElementMode(mode, ElementCall::Create)) != S_OK) return std::nullopt;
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
    if ((m_lastError = checkElementMode(mode, ElementCall::Open)) != S_OK) return std::nullopt;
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

  // What CopyTo takes along: the kinds of element not excluded, less the names excluded
  // at the top level.
  struct CopyFilter {
    bool streams = true;
    bool storages = true;
    std::vector<std::u16string> excludedNames;
  };

  HRESULT copyInto(const CompoundFile::Handle& from, IStorage* dest, const CopyFilter& filter) {
    const EntryInfo self = m_file->info(from);
    if (HRESULT hr = dest->SetClass(self.clsid); FAILED(hr)) return hr;
    if (HRESULT hr = dest->SetStateBits(self.stateBits, 0xFFFFFFFF); FAILED(hr)) return hr;
    constexpr DWORD kMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    for (const EntryInfo& child : m_file->children(from)) {
      bool skip = false;
      for (const auto& name : filter.excludedNames)
        skip = skip || compareNames(name, child.name) == 0;
      if (skip) continue;
      const auto handle = m_file->find(from, child.name);
      if (!handle) return STG_E_DOCFILECORRUPT;
      if (child.type == kStream) {
        if (!filter.streams) continue;
        ComPtr<IStream> target;
        HRESULT hr =
            dest->CreateStream(child.name.c_str(), kMode | STGM_CREATE, 0, 0, target.put());
        if (FAILED(hr)) return hr;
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
        if (!filter.storages) continue;
        ComPtr<IStorage> target;
        HRESULT hr =
            dest->OpenStorage(child.name.c_str(), nullptr, kMode, nullptr, 0, target.put());
        if (hr == STG_E_FILENOTFOUND)
          hr = dest->CreateStorage(child.name.c_str(), kMode | STGM_CREATE, 0, 0, target.put());
        if (FAILED(hr)) return hr;
        if (FAILED(hr = copyInto(*handle, target.get(), CopyFilter{}))) return hr;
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

}  // namespace

ComPtr<IStorage> makeStorageObject(std::shared_ptr<CompoundFile> file, CompoundFile::Handle handle,
                                   DWORD mode, std::u16string rootPath) {
  return makeObject<StorageObject>(std::move(file), handle, mode, std::move(rootPath));
}

}  // namespace qdx::storage
