// What the COM faces of the compound-file engine share: the boundary that turns
// the engine's exceptions into the platform's codes, the checks of access modes
// and the filling of STATSTG, and the factories of the three object kinds (one
// file each). Objects of one file belong to the thread that opened it.
#pragma once

#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/guarded.h"
#include "platform/com/unknown.h"
#include "platform/storage/compound_file.h"
#include "platform/storage/storage.h"

namespace qdx::storage {

inline constexpr DWORD kAccessMask = 0x3;
inline constexpr DWORD kShareMask = 0x70;
inline constexpr DWORD kUnsupportedModes = STGM_TRANSACTED | STGM_PRIORITY | STGM_CONVERT |
                                           STGM_SIMPLE | STGM_DELETEONRELEASE | STGM_NOSCRATCH |
                                           STGM_NOSNAPSHOT | STGM_DIRECT_SWMR;
// Stream data is copied in pieces of this size.
inline constexpr std::size_t kCopyChunk = 64 * 1024;

// How the storage objects report a failure at their COM boundary
// (`return guarded<StorageErrorPolicy>([&] {...});`): the engine's own code, the
// storage code for out of memory, STG_E_UNKNOWN for anything else, and no error
// info, as the platform's storage functions set none.
struct StorageErrorPolicy {
  static HRESULT report(std::u16string_view, REFIID) noexcept {
    try {
      throw;
    } catch (const StorageError& e) {
      return e.code();
    } catch (const std::bad_alloc&) {
      return STG_E_INSUFFICIENTMEMORY;
    } catch (...) {
      return STG_E_UNKNOWN;
    }
  }
};

inline bool canWrite(DWORD mode) {
  return (mode & kAccessMask) != STGM_READ;
}

// Fills a STATSTG; the name (unless STATFLAG_NONAME) in task memory for the caller.
HRESULT fillStat(STATSTG* out, const std::u16string& name, DWORD type, const EntryInfo& info,
                 DWORD mode, DWORD flag);

ComPtr<IStream> makeStreamObject(std::shared_ptr<CompoundFile> file, CompoundFile::Handle handle,
                                 DWORD mode, std::uint64_t position = 0);
ComPtr<IEnumSTATSTG> makeEnumObject(std::vector<EntryInfo> items, std::size_t position = 0);
// The root storage (rootPath is the file's name, as Stat reports it) or an inner one.
ComPtr<IStorage> makeStorageObject(std::shared_ptr<CompoundFile> file, CompoundFile::Handle handle,
                                   DWORD mode, std::u16string rootPath = {});

}  // namespace qdx::storage
