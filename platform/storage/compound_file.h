// CompoundFile: the engine under IStorage and IStream. It keeps the header, the
// FAT, DIFAT and mini FAT, and the directory in memory, reads and writes stream
// data straight through to its backing, and writes changed tables back after
// every change (direct mode). A file is checked whole when it is opened: every
// sector number, chain, size and directory link, so that later calls need not
// trust the file. Errors are StorageError. Calls are serialised by an internal
// mutex; elements are addressed by directory entry id.
//
// Header (512 bytes, little-endian): 0 signature D0 CF 11 E0 A1 B1 1A E1,
// 24 u16 minor version 3E, 26 u16 major version 3 or 4, 28 u16 byte order FFFE,
// 30 u16 sector shift (9 or 12), 32 u16 mini sector shift 6, 40 u32 directory
// sectors (version 4 only), 44 u32 FAT sectors, 48 u32 first directory sector,
// 56 u32 mini stream cutoff 4096, 60 u32 first mini FAT sector, 64 u32 mini FAT
// sectors, 68 u32 first DIFAT sector, 72 u32 DIFAT sectors, 76 first 109 FAT
// sector numbers. Sector n starts at (n + 1) * sector size.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/storage/backing.h"
#include "platform/storage/directory.h"

namespace qdx::storage {

constexpr std::uint32_t kRootId = 0;

struct EntryInfo {
  std::u16string name;
  std::uint8_t type;  // kStorage, kStream or kRoot
  std::uint64_t size;
  GUID clsid;
  std::uint32_t stateBits;
  FILETIME ctime;
  FILETIME mtime;
};

class CompoundFile {
 public:
  // A new, empty version 3 file over the backing.
  static std::shared_ptr<CompoundFile> create(std::unique_ptr<Backing> backing);
  // Reads and checks an existing file; STG_E_FILEALREADYEXISTS when the bytes are
  // not a compound file, STG_E_INVALIDHEADER or STG_E_DOCFILECORRUPT when damaged.
  static std::shared_ptr<CompoundFile> open(std::unique_ptr<Backing> backing, BackingAccess access);
  ~CompoundFile();
  CompoundFile(const CompoundFile&) = delete;
  CompoundFile& operator=(const CompoundFile&) = delete;

  bool writable() const { return m_writable; }
  // Writes what is pending and releases the backing; later calls give STG_E_REVERTED.
  void close();
  // Writes what is pending and asks the system to put it on the disk.
  void commit();

  // A live element: its id with the generation it had, so that a destroyed
  // element's handles fail with STG_E_REVERTED even when the id is reused.
  struct Handle {
    std::uint32_t id;
    std::uint64_t generation;
  };
  Handle rootHandle();
  void check(const Handle& h);

  std::optional<Handle> find(const Handle& storage, std::u16string_view name);
  // Children of a storage in tree order.
  std::vector<EntryInfo> children(const Handle& storage);
  EntryInfo info(const Handle& h);
  // A new, empty element (STG_E_FILEALREADYEXISTS when the name is taken).
  Handle createElement(const Handle& storage, std::u16string_view name, std::uint8_t type);
  // Removes an element and, for a storage, everything below it.
  void destroyElement(const Handle& storage, std::u16string_view name);
  void renameElement(const Handle& storage, std::u16string_view from, std::u16string_view to);
  void setClass(const Handle& h, const GUID& clsid);
  void setStateBits(const Handle& h, std::uint32_t bits, std::uint32_t mask);
  void setTimes(const Handle& h, const FILETIME* ctime, const FILETIME* mtime);

  // Stream data. Reads stop at the end; writes past the end grow the stream and
  // fill any gap with zeros.
  std::size_t read(const Handle& stream, std::uint64_t offset, void* out, std::size_t n);
  void write(const Handle& stream, std::uint64_t offset, const void* in, std::size_t n);
  void resize(const Handle& stream, std::uint64_t size);

  // Exclusive use of an element by one open object (and its clones).
  bool acquire(const Handle& h);
  void addUse(const Handle& h);
  void release(const Handle& h);
  // Whether an element or anything below it is in use.
  bool inUse(const Handle& h);
  // Whether h is ancestor itself or lies below it.
  bool isWithin(const Handle& ancestor, const Handle& h);

  // Largest stream a version 3 file may hold.
  static constexpr std::uint64_t kMaxStreamSize = 0x80000000ull;

 private:
  CompoundFile(std::unique_ptr<Backing> backing, BackingAccess access);

  // Loading and checking.
  void load();
  void loadHeader();
  void loadFat();
  void loadDirectory();
  void loadMiniFat();
  void checkStreams();
  std::vector<std::uint32_t> walk(std::uint32_t start, const std::vector<std::uint32_t>& table,
                                  std::uint32_t limit, const char* what) const;

  // Sector I/O.
  std::uint64_t sectorOffset(std::uint32_t sector) const;
  // Whether the byte at offset of a regular chain lies inside a file of fileSize bytes.
  bool inFile(const std::vector<std::uint32_t>& chain, std::uint64_t offset,
              std::uint64_t fileSize) const;
  void readSector(std::uint32_t sector, std::vector<std::uint8_t>& out);
  void ensureFileCovers(std::uint32_t sector);

  // Allocation.
  std::uint32_t allocateSector();
  void addFatSector();
  void setFat(std::uint32_t sector, std::uint32_t value);
  void freeChain(std::vector<std::uint32_t>& table, std::uint32_t start, bool mini);
  std::uint32_t allocateMiniSector();
  void setMiniFat(std::uint32_t sector, std::uint32_t value);
  std::uint32_t allocateEntry();

  // Chains of elements (regular or mini), cached per entry.
  bool isMini(std::uint32_t id) const;
  std::vector<std::uint32_t>& chainOf(std::uint32_t id);
  void resizeChain(std::uint32_t id, std::uint64_t sectors);
  void convert(std::uint32_t id, std::uint64_t newSize);
  // A stream's new size, moved between the mini stream and regular sectors when it
  // crosses the cutoff; bytes past the old size are left for the caller to fill.
  void setStreamSize(std::uint32_t id, std::uint64_t size);
  std::uint64_t streamLimit() const {
    return m_major == 3 ? kMaxStreamSize : std::uint64_t{1} << 40;
  }
  void transfer(std::uint32_t id, std::uint64_t offset, void* out, const void* in, std::size_t n);
  void zeroFill(std::uint32_t id, std::uint64_t from, std::uint64_t to);

  // Directory.
  DirEntry& entry(std::uint32_t id) { return m_entries[id]; }
  void touchEntry(std::uint32_t id) { m_dirtyEntries.push_back(id); }
  std::optional<std::uint32_t> findChild(std::uint32_t storage, std::u16string_view name) const;
  void relink(std::uint32_t storage);
  void freeEntry(std::uint32_t id);

  void flush();
  void requireWritable() const;
  void requireOpen() const;

  std::unique_ptr<Backing> m_backing;
  bool m_writable;
  bool m_closed = false;
  std::mutex m_mutex;

  // Header.
  std::uint16_t m_major = 3;
  std::uint32_t m_sectorShift = 9;
  std::uint32_t m_sectorSize = 512;
  std::uint32_t m_firstDirSector = 0;
  std::uint32_t m_firstMiniFatSector = 0;
  std::uint32_t m_firstDifatSector = 0;
  bool m_headerDirty = false;

  // Tables.
  std::uint32_t m_fileSectors = 0;  // sectors the backing holds (or will)
  std::vector<std::uint32_t> m_fat;
  std::vector<std::uint32_t> m_fatSectors;  // the DIFAT: where each FAT sector lives
  std::vector<std::uint32_t> m_difatSectors;
  std::vector<std::uint32_t> m_dirtyFat;  // FAT sector indexes to write
  bool m_difatDirty = false;
  std::uint32_t m_freeHint = 0;
  std::vector<std::uint32_t> m_miniFat;
  std::vector<std::uint32_t> m_miniFatChain;
  std::vector<std::uint32_t> m_dirtyMiniFat;
  std::uint32_t m_miniFreeHint = 0;

  // Directory.
  std::vector<DirEntry> m_entries;
  std::vector<std::uint32_t> m_dirChain;
  std::vector<std::uint32_t> m_parent;
  std::vector<std::vector<std::uint32_t>> m_children;  // sorted by compareNames
  std::vector<std::uint64_t> m_generation;
  std::vector<std::uint32_t> m_dirtyEntries;
  std::uint64_t m_nextGeneration = 1;

  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> m_chains;
  std::unordered_map<std::uint32_t, int> m_uses;
};

}  // namespace qdx::storage
