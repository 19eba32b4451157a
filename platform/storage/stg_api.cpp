// The Stg* entry points: create, open and test compound files on disk.
#include <cstring>

#include "platform/base/unicode.h"
#include "platform/storage/storage_objects.h"

namespace qdx::storage {

namespace {

// The root's mode: access and sharing checked, the lock it needs chosen.
HRESULT checkRootMode(DWORD mode, Disposition disposition, ShareMode& share) {
  const bool creating = disposition != Disposition::existing;
  if ((mode & kAccessMask) == kAccessMask || (mode & kUnsupportedModes)) return STG_E_INVALIDFLAG;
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
  return qdx::guarded<StorageErrorPolicy>([&]() -> HRESULT {
    if (!ppstgOpen) return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    if (!pwcsName || !*pwcsName) return STG_E_INVALIDNAME;
    const Disposition disposition =
        grfMode & STGM_CREATE ? Disposition::replace : Disposition::createNew;
    ShareMode share;
    if (HRESULT hr = checkRootMode(grfMode, disposition, share); FAILED(hr)) return hr;
    const std::u16string name(pwcsName);
    auto backing =
        openFileBacking(qdx::utf16ToUtf8(name), BackingAccess::readWrite, disposition, share);
    auto file = CompoundFile::create(std::move(backing));
    const auto root = file->rootHandle();
    *ppstgOpen =
        makeStorageObject(std::move(file), root, grfMode & ~DWORD{STGM_CREATE}, name).detach();
    return S_OK;
  });
}

STDAPI StgOpenStorage(LPCOLESTR pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude,
                      DWORD, IStorage** ppstgOpen) {
  return qdx::guarded<StorageErrorPolicy>([&]() -> HRESULT {
    if (!ppstgOpen) return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    if (!pwcsName || !*pwcsName) return STG_E_INVALIDNAME;
    if (pstgPriority || snbExclude) return STG_E_INVALIDPARAMETER;
    ShareMode share;
    if (HRESULT hr = checkRootMode(grfMode, Disposition::existing, share); FAILED(hr)) return hr;
    const std::u16string name(pwcsName);
    auto backing = openFileBacking(
        qdx::utf16ToUtf8(name), canWrite(grfMode) ? BackingAccess::readWrite : BackingAccess::read,
        Disposition::existing, share);
    auto file = CompoundFile::open(
        std::move(backing), canWrite(grfMode) ? BackingAccess::readWrite : BackingAccess::read);
    const auto root = file->rootHandle();
    *ppstgOpen = makeStorageObject(std::move(file), root, grfMode, name).detach();
    return S_OK;
  });
}

STDAPI StgIsStorageFile(LPCOLESTR pwcsName) {
  return qdx::guarded<StorageErrorPolicy>([&]() -> HRESULT {
    if (!pwcsName || !*pwcsName) return STG_E_INVALIDNAME;
    auto backing = openFileBacking(qdx::utf16ToUtf8(pwcsName), BackingAccess::read,
                                   Disposition::existing, ShareMode::none);
    static constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::uint8_t head[8] = {};
    if (backing->readAt(0, head, sizeof head) != sizeof head) return S_FALSE;
    return std::memcmp(head, kSignature, sizeof head) == 0 ? S_OK : S_FALSE;
  });
}
