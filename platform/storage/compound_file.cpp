#include "platform/storage/compound_file.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <unordered_set>

#include "platform/base/date_time.h"
#include "platform/storage/storage.h"

namespace qdx::storage {

namespace {

constexpr std::uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kMiniSectorShift = 6;
constexpr std::uint32_t kMiniStreamCutoff = 4096;
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kHeaderDifat = 109;
constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

[[noreturn]] void fail(HRESULT code, const char* what) {
  throw StorageError(code, what);
}
[[noreturn]] void corrupt(const char* what) {
  fail(STG_E_DOCFILECORRUPT, what);
}

std::uint32_t get32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}
std::uint16_t get16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

FILETIME now() {
  return toFileTime(std::chrono::system_clock::now());
}

template <typename T>
void sortUnique(std::vector<T>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

CompoundFile::CompoundFile(std::unique_ptr<Backing> backing, BackingAccess access)
    : m_backing(std::move(backing)), m_writable(access == BackingAccess::readWrite) {}

CompoundFile::~CompoundFile() {
  try {
    close();
  } catch (const StorageError&) {
    // A destructor cannot report; callers that care call close() or commit() first.
  }
}

std::shared_ptr<CompoundFile> CompoundFile::create(std::unique_ptr<Backing> backing) {
  std::shared_ptr<CompoundFile> cf(new CompoundFile(std::move(backing), BackingAccess::readWrite));
  cf->m_fat.assign(cf->m_sectorSize / 4, kFree);
  cf->m_fatSectors = {0};
  cf->m_fat[0] = kFatSect;
  cf->m_fat[1] = kEndOfChain;
  cf->m_dirChain = {1};
  cf->m_firstDirSector = 1;
  cf->m_firstMiniFatSector = kEndOfChain;
  cf->m_firstDifatSector = kEndOfChain;
  cf->m_freeHint = 2;
  const std::size_t perSector = cf->m_sectorSize / kDirEntrySize;
  cf->m_entries.resize(perSector);
  cf->m_entries[0].name = u"Root Entry";
  cf->m_entries[0].type = kRoot;
  cf->m_entries[0].start = kEndOfChain;
  cf->m_parent.assign(perSector, kNoStream);
  cf->m_children.resize(perSector);
  cf->m_generation.assign(perSector, 0);
  cf->m_generation[0] = cf->m_nextGeneration++;
  for (std::uint32_t i = 0; i < perSector; ++i) cf->touchEntry(i);
  cf->m_dirtyFat = {0};
  cf->m_headerDirty = true;
  cf->ensureFileCovers(1);
  cf->flush();
  return cf;
}

std::shared_ptr<CompoundFile> CompoundFile::open(std::unique_ptr<Backing> backing,
                                                 BackingAccess access) {
  std::shared_ptr<CompoundFile> cf(new CompoundFile(std::move(backing), access));
  try {
    cf->load();
  } catch (const std::bad_alloc&) {
    fail(STG_E_INSUFFICIENTMEMORY, "out of memory while reading the compound file");
  } catch (const std::length_error&) {
    corrupt("table too large");
  }
  return cf;
}

// ---------------------------------------------------------------------------
// Loading and checking

void CompoundFile::load() {
  loadHeader();
  loadFat();
  loadDirectory();
  loadMiniFat();
  checkStreams();
}

void CompoundFile::loadHeader() {
  std::uint8_t h[kHeaderSize] = {};
  const std::size_t got = m_backing->readAt(0, h, kHeaderSize);
  if (got < sizeof kSignature || std::memcmp(h, kSignature, sizeof kSignature) != 0)
    fail(STG_E_FILEALREADYEXISTS, "not a compound file");
  if (got < kHeaderSize) fail(STG_E_INVALIDHEADER, "truncated header");
  if (get16(h + 28) != 0xFFFE) fail(STG_E_INVALIDHEADER, "bad byte order mark");
  m_major = get16(h + 26);
  m_sectorShift = get16(h + 30);
  if (!((m_major == 3 && m_sectorShift == 9) || (m_major == 4 && m_sectorShift == 12)))
    fail(STG_E_INVALIDHEADER, "unsupported version or sector size");
  if (get16(h + 32) != kMiniSectorShift || get32(h + 56) != kMiniStreamCutoff)
    fail(STG_E_INVALIDHEADER, "unsupported mini sector size or cutoff");
  m_sectorSize = 1u << m_sectorShift;

  const std::uint64_t fileSize = m_backing->size();
  const std::uint64_t sectors =
      fileSize <= m_sectorSize ? 0 : (fileSize - m_sectorSize + m_sectorSize - 1) >> m_sectorShift;
  if (sectors > kMaxRegSect) fail(STG_E_DOCFILETOOLARGE, "file too large");
  m_fileSectors = static_cast<std::uint32_t>(sectors);

  const std::uint32_t fatCount = get32(h + 44);
  m_firstDirSector = get32(h + 48);
  m_firstMiniFatSector = get32(h + 60);
  m_firstDifatSector = get32(h + 68);
  const std::uint32_t difatCount = get32(h + 72);
  if (fatCount == 0 || fatCount > m_fileSectors || difatCount > m_fileSectors)
    corrupt("sector counts exceed the file");

  // The DIFAT: where the FAT sectors are. Each must be a distinct sector of the
  // file, checked as the list grows, so that what is allocated below is bounded by
  // what the file really holds and not by the counts it claims.
  std::unordered_set<std::uint32_t> listed;
  auto list = [&](std::uint32_t sector, const char* what) {
    if (sector >= m_fileSectors) corrupt(what);
    if (!listed.insert(sector).second) corrupt("table sectors overlap");
  };
  for (std::size_t i = 0; i < kHeaderDifat && m_fatSectors.size() < fatCount; ++i) {
    m_fatSectors.push_back(get32(h + 76 + 4 * i));
    list(m_fatSectors.back(), "FAT sector outside the file");
  }
  const std::uint32_t perDifat = m_sectorSize / 4 - 1;
  std::uint32_t next = m_firstDifatSector;
  std::vector<std::uint8_t> buf;
  for (std::uint32_t i = 0; i < difatCount && m_fatSectors.size() < fatCount; ++i) {
    list(next, "DIFAT chain leaves the file");
    m_difatSectors.push_back(next);
    readSector(next, buf);
    for (std::uint32_t j = 0; j < perDifat && m_fatSectors.size() < fatCount; ++j) {
      m_fatSectors.push_back(get32(&buf[4 * j]));
      list(m_fatSectors.back(), "FAT sector outside the file");
    }
    next = get32(&buf[4 * perDifat]);
  }
  if (m_fatSectors.size() < fatCount) corrupt("DIFAT lists fewer FAT sectors than the header");
}

void CompoundFile::loadFat() {
  const std::uint32_t perSector = m_sectorSize / 4;
  m_fat.assign(std::size_t{m_fatSectors.size()} * perSector, kFree);
  std::vector<std::uint8_t> buf;
  for (std::size_t k = 0; k < m_fatSectors.size(); ++k) {
    // A FAT sector that describes only sectors past the end of the file has
    // nothing to say about it: it is not read, and its entries count as free.
    if (k * perSector >= m_fileSectors) break;
    readSector(m_fatSectors[k], buf);
    for (std::uint32_t j = 0; j < perSector; ++j) m_fat[k * perSector + j] = get32(&buf[4 * j]);
  }
  // The tables' own sectors must be marked as such, or they could be handed out
  // again; a file that says otherwise is repaired when it is next written. They
  // were checked to be distinct sectors of the file as they were listed.
  auto own = [&](std::uint32_t sector, std::uint32_t mark) {
    if (sector >= m_fat.size()) corrupt("table sector beyond the FAT");
    if (m_fat[sector] != mark) setFat(sector, mark);
  };
  for (std::uint32_t s : m_fatSectors) own(s, kFatSect);
  for (std::uint32_t s : m_difatSectors) own(s, kDifSect);
  if (!m_writable) m_dirtyFat.clear();
}

std::vector<std::uint32_t> CompoundFile::walk(std::uint32_t start,
                                              const std::vector<std::uint32_t>& table,
                                              std::uint32_t limit, const char* what) const {
  std::vector<std::uint32_t> chain;
  for (std::uint32_t s = start; s != kEndOfChain; s = table[s]) {
    if (s >= table.size() || s >= limit) corrupt(what);
    // Longer than the sectors it may use: a loop.
    if (chain.size() >= std::min<std::size_t>(table.size(), limit)) corrupt(what);
    chain.push_back(s);
  }
  return chain;
}

void CompoundFile::loadDirectory() {
  // Sector ownership: every sector belongs to at most one chain or table.
  // Chains stay inside the file, so only its sectors need a mark.
  std::vector<std::uint8_t> owned(std::min<std::size_t>(m_fat.size(), m_fileSectors), 0);
  for (std::uint32_t s : m_fatSectors) owned[s] = 1;
  for (std::uint32_t s : m_difatSectors) owned[s] = 1;
  auto claim = [&](const std::vector<std::uint32_t>& chain) {
    for (std::uint32_t s : chain) {
      if (owned[s]) corrupt("sector used twice");
      owned[s] = 1;
    }
  };

  m_dirChain = walk(m_firstDirSector, m_fat, m_fileSectors, "bad directory chain");
  if (m_dirChain.empty()) corrupt("no directory");
  claim(m_dirChain);
  const std::size_t perSector = m_sectorSize / kDirEntrySize;
  m_entries.resize(m_dirChain.size() * perSector);
  std::vector<std::uint8_t> buf;
  for (std::size_t k = 0; k < m_dirChain.size(); ++k) {
    readSector(m_dirChain[k], buf);
    for (std::size_t j = 0; j < perSector; ++j)
      if (!parseDirEntry(std::span(buf).subspan(j * kDirEntrySize, kDirEntrySize),
                         m_entries[k * perSector + j]))
        corrupt("bad directory entry");
  }
  if (m_entries[0].type != kRoot) corrupt("no root entry");

  const std::size_t count = m_entries.size();
  m_parent.assign(count, kNoStream);
  m_children.assign(count, {});
  m_generation.assign(count, 0);
  std::vector<std::uint8_t> seen(count, 0);
  seen[0] = 1;
  m_generation[0] = m_nextGeneration++;
  std::vector<std::uint32_t> storages = {kRootId};
  std::vector<std::uint32_t> nodes;
  while (!storages.empty()) {
    const std::uint32_t storage = storages.back();
    storages.pop_back();
    nodes.assign(1, m_entries[storage].child);
    while (!nodes.empty()) {
      const std::uint32_t id = nodes.back();
      nodes.pop_back();
      if (id == kNoStream) continue;
      if (id >= count || seen[id]) corrupt("directory tree link out of range or looping");
      DirEntry& e = m_entries[id];
      if (e.type != kStorage && e.type != kStream) corrupt("directory tree reaches a bad entry");
      seen[id] = 1;
      m_generation[id] = m_nextGeneration++;
      m_parent[id] = storage;
      m_children[storage].push_back(id);
      nodes.push_back(e.left);
      nodes.push_back(e.right);
      if (e.type == kStorage) storages.push_back(id);
    }
    auto& kids = m_children[storage];
    std::sort(kids.begin(), kids.end(), [&](std::uint32_t a, std::uint32_t b) {
      return compareNames(m_entries[a].name, m_entries[b].name) < 0;
    });
    for (std::size_t i = 1; i < kids.size(); ++i)
      if (compareNames(m_entries[kids[i - 1]].name, m_entries[kids[i]].name) == 0)
        corrupt("two elements with one name");
  }
  // Entries outside the tree are left alone: never listed, never reused.
  for (std::size_t id = 1; id < count; ++id)
    if (!seen[id] && m_entries[id].type == kRoot) corrupt("second root entry");

  // Version 3 files may carry garbage in the high half of a size.
  for (DirEntry& e : m_entries)
    if (m_major == 3) e.size &= 0xFFFFFFFF;

  // Chains of the mini FAT, the mini stream and the regular streams.
  if (m_firstMiniFatSector != kEndOfChain) {
    m_miniFatChain = walk(m_firstMiniFatSector, m_fat, m_fileSectors, "bad mini FAT chain");
    claim(m_miniFatChain);
  }
  // A file cut short keeps whole sectors of its chains but loses their data: every
  // byte a stream claims must be in the file, or its reader would see zeros.
  const std::uint64_t fileSize = m_backing->size();
  auto requireData = [&](const std::vector<std::uint32_t>& chain, std::uint64_t size) {
    if (size != 0 && !inFile(chain, size - 1, fileSize))
      corrupt("stream data past the end of the file");
  };
  DirEntry& root = m_entries[kRootId];
  if (root.size == 0) root.start = kEndOfChain;
  auto rootChain = walk(root.start, m_fat, m_fileSectors, "bad mini stream chain");
  if (std::uint64_t{rootChain.size()} << m_sectorShift < root.size)
    corrupt("mini stream too short");
  claim(rootChain);
  m_chains[kRootId] = std::move(rootChain);
  for (std::size_t id = 1; id < count; ++id) {
    DirEntry& e = m_entries[id];
    if (!seen[id] || e.type != kStream) continue;
    if (e.size == 0) e.start = kEndOfChain;
    if (e.size < kMiniStreamCutoff) continue;
    auto chain = walk(e.start, m_fat, m_fileSectors, "bad stream chain");
    if (std::uint64_t{chain.size()} << m_sectorShift < e.size)
      corrupt("stream longer than its chain");
    requireData(chain, e.size);
    claim(chain);
    m_chains[static_cast<std::uint32_t>(id)] = std::move(chain);
  }
}

void CompoundFile::loadMiniFat() {
  const std::uint32_t perSector = m_sectorSize / 4;
  m_miniFat.resize(m_miniFatChain.size() * perSector);
  std::vector<std::uint8_t> buf;
  for (std::size_t k = 0; k < m_miniFatChain.size(); ++k) {
    readSector(m_miniFatChain[k], buf);
    for (std::uint32_t j = 0; j < perSector; ++j) m_miniFat[k * perSector + j] = get32(&buf[4 * j]);
  }
}

void CompoundFile::checkStreams() {
  const std::uint64_t fileSize = m_backing->size();
  const std::uint64_t miniSectors = m_entries[kRootId].size >> kMiniSectorShift;
  const auto limit = static_cast<std::uint32_t>(std::min<std::uint64_t>(miniSectors, kMaxRegSect));
  std::vector<std::uint8_t> owned(m_miniFat.size(), 0);
  for (std::size_t id = 1; id < m_entries.size(); ++id) {
    DirEntry& e = m_entries[id];
    if (m_generation[id] == 0 || e.type != kStream || e.size == 0 || e.size >= kMiniStreamCutoff)
      continue;
    auto chain = walk(e.start, m_miniFat, limit, "bad mini stream chain");
    if (std::uint64_t{chain.size()} << kMiniSectorShift < e.size)
      corrupt("stream longer than its chain");
    for (std::uint32_t s : chain) {
      if (owned[s]) corrupt("mini sector used twice");
      owned[s] = 1;
    }
    // Its last byte, in the mini stream and there in the file (see loadDirectory).
    const std::uint64_t last = e.size - 1;
    const std::uint64_t inMini =
        (std::uint64_t{chain[last >> kMiniSectorShift]} << kMiniSectorShift) +
        (last & ((1u << kMiniSectorShift) - 1));
    if (!inFile(m_chains[kRootId], inMini, fileSize))
      corrupt("stream data past the end of the file");
    m_chains[static_cast<std::uint32_t>(id)] = std::move(chain);
  }
}

// ---------------------------------------------------------------------------
// Sector I/O and allocation

std::uint64_t CompoundFile::sectorOffset(std::uint32_t sector) const {
  return (std::uint64_t{sector} + 1) << m_sectorShift;
}

bool CompoundFile::inFile(const std::vector<std::uint32_t>& chain, std::uint64_t offset,
                          std::uint64_t fileSize) const {
  return sectorOffset(chain[offset >> m_sectorShift]) + (offset & (m_sectorSize - 1)) < fileSize;
}

void CompoundFile::readSector(std::uint32_t sector, std::vector<std::uint8_t>& out) {
  out.assign(m_sectorSize, 0);
  // A short last sector reads as zero-padded.
  m_backing->readAt(sectorOffset(sector), out.data(), m_sectorSize);
}

void CompoundFile::ensureFileCovers(std::uint32_t sector) {
  if (sector < m_fileSectors) return;
  const std::uint64_t length = sectorOffset(sector) + m_sectorSize;
  if (m_backing->size() < length) m_backing->truncate(length);
  m_fileSectors = sector + 1;
}

void CompoundFile::setFat(std::uint32_t sector, std::uint32_t value) {
  m_fat[sector] = value;
  m_dirtyFat.push_back(sector / (m_sectorSize / 4));
  if (value == kFree && sector < m_freeHint) m_freeHint = sector;
}

void CompoundFile::setMiniFat(std::uint32_t sector, std::uint32_t value) {
  m_miniFat[sector] = value;
  m_dirtyMiniFat.push_back(sector / (m_sectorSize / 4));
  if (value == kFree && sector < m_miniFreeHint) m_miniFreeHint = sector;
}

std::uint32_t CompoundFile::allocateSector() {
  for (;;) {
    for (std::size_t i = m_freeHint; i < m_fat.size() && i <= kMaxRegSect; ++i) {
      if (m_fat[i] != kFree) continue;
      const auto s = static_cast<std::uint32_t>(i);
      ensureFileCovers(s);
      setFat(s, kEndOfChain);
      m_freeHint = s + 1;
      return s;
    }
    m_freeHint = static_cast<std::uint32_t>(std::min<std::size_t>(m_fat.size(), kMaxRegSect));
    addFatSector();
  }
}

void CompoundFile::addFatSector() {
  const std::uint32_t perSector = m_sectorSize / 4;
  if (m_fat.size() + perSector > kMaxRegSect) fail(STG_E_DOCFILETOOLARGE, "compound file full");
  const auto s = static_cast<std::uint32_t>(m_fat.size());
  m_fat.resize(m_fat.size() + perSector, kFree);
  ensureFileCovers(s);
  m_fatSectors.push_back(s);
  setFat(s, kFatSect);
  m_headerDirty = true;
  if (m_fatSectors.size() > kHeaderDifat + m_difatSectors.size() * (perSector - 1)) {
    const std::uint32_t d = s + 1;
    ensureFileCovers(d);
    setFat(d, kDifSect);
    m_difatSectors.push_back(d);
    if (m_difatSectors.size() == 1) m_firstDifatSector = d;
  }
  if (m_fatSectors.size() > kHeaderDifat) m_difatDirty = true;
}

std::uint32_t CompoundFile::allocateMiniSector() {
  DirEntry& root = m_entries[kRootId];
  const std::uint64_t capacity = root.size >> kMiniSectorShift;
  for (std::size_t i = m_miniFreeHint; i < capacity && i < m_miniFat.size(); ++i) {
    if (m_miniFat[i] != kFree) continue;
    const auto s = static_cast<std::uint32_t>(i);
    setMiniFat(s, kEndOfChain);
    m_miniFreeHint = s + 1;
    return s;
  }
  if (capacity >= kMaxRegSect) fail(STG_E_DOCFILETOOLARGE, "mini stream full");
  const auto s = static_cast<std::uint32_t>(capacity);
  // A file written elsewhere may have a mini stream longer than its mini FAT
  // covers; grow the mini FAT until it reaches the new sector.
  while (s >= m_miniFat.size()) {
    const std::uint32_t sector = allocateSector();
    if (m_miniFatChain.empty())
      m_firstMiniFatSector = sector;
    else
      setFat(m_miniFatChain.back(), sector);
    m_miniFatChain.push_back(sector);
    m_miniFat.resize(m_miniFat.size() + m_sectorSize / 4, kFree);
    m_dirtyMiniFat.push_back(static_cast<std::uint32_t>(m_miniFatChain.size() - 1));
    m_headerDirty = true;
  }
  const std::uint64_t rootSize = (std::uint64_t{s} + 1) << kMiniSectorShift;
  resizeChain(kRootId, (rootSize + m_sectorSize - 1) >> m_sectorShift);
  m_entries[kRootId].size = rootSize;
  touchEntry(kRootId);
  setMiniFat(s, kEndOfChain);
  m_miniFreeHint = s + 1;
  return s;
}

std::uint32_t CompoundFile::allocateEntry() {
  for (std::size_t id = 1; id < m_entries.size(); ++id)
    if (m_entries[id].type == kUnused) return static_cast<std::uint32_t>(id);
  const std::uint32_t sector = allocateSector();
  setFat(m_dirChain.back(), sector);
  m_dirChain.push_back(sector);
  const std::size_t first = m_entries.size();
  const std::size_t count = first + m_sectorSize / kDirEntrySize;
  m_entries.resize(count);
  m_parent.resize(count, kNoStream);
  m_children.resize(count);
  m_generation.resize(count, 0);
  for (std::size_t id = first; id < count; ++id) touchEntry(static_cast<std::uint32_t>(id));
  if (m_major == 4) m_headerDirty = true;
  return static_cast<std::uint32_t>(first);
}

// ---------------------------------------------------------------------------
// Stream chains and data

bool CompoundFile::isMini(std::uint32_t id) const {
  const DirEntry& e = m_entries[id];
  return e.type == kStream && e.size < kMiniStreamCutoff;
}

std::vector<std::uint32_t>& CompoundFile::chainOf(std::uint32_t id) {
  auto it = m_chains.find(id);
  if (it != m_chains.end()) return it->second;
  const DirEntry& e = m_entries[id];
  std::vector<std::uint32_t> chain;
  if (e.size != 0 || e.start != kEndOfChain)
    chain = isMini(id) ? walk(e.start, m_miniFat, static_cast<std::uint32_t>(m_miniFat.size()),
                              "bad chain")
                       : walk(e.start, m_fat, m_fileSectors, "bad chain");
  return m_chains[id] = std::move(chain);
}

void CompoundFile::resizeChain(std::uint32_t id, std::uint64_t sectors) {
  std::vector<std::uint32_t>& chain = chainOf(id);
  const bool mini = isMini(id);
  DirEntry& e = m_entries[id];
  if (sectors < chain.size()) {
    for (std::size_t i = sectors; i < chain.size(); ++i)
      mini ? setMiniFat(chain[i], kFree) : setFat(chain[i], kFree);
    chain.resize(sectors);
    if (chain.empty())
      e.start = kEndOfChain;
    else
      mini ? setMiniFat(chain.back(), kEndOfChain) : setFat(chain.back(), kEndOfChain);
    touchEntry(id);
  }
  while (chain.size() < sectors) {
    const std::uint32_t s = mini ? allocateMiniSector() : allocateSector();
    // allocateMiniSector may grow the root's chain, never this one.
    if (chain.empty())
      e.start = s;
    else
      mini ? setMiniFat(chain.back(), s) : setFat(chain.back(), s);
    chain.push_back(s);
    touchEntry(id);
  }
}

void CompoundFile::convert(std::uint32_t id, std::uint64_t newSize) {
  DirEntry& e = m_entries[id];
  // One side is below the cutoff, so this is at most 4 KiB.
  std::vector<std::uint8_t> keep(std::min(e.size, newSize));
  transfer(id, 0, keep.data(), nullptr, keep.size());
  resizeChain(id, 0);
  m_chains.erase(id);
  e.start = kEndOfChain;
  e.size = newSize;
  const std::uint32_t shift = isMini(id) ? kMiniSectorShift : m_sectorShift;
  resizeChain(id, (newSize + (1u << shift) - 1) >> shift);
  transfer(id, 0, nullptr, keep.data(), keep.size());
}

void CompoundFile::setStreamSize(std::uint32_t id, std::uint64_t size) {
  DirEntry& e = m_entries[id];
  if ((e.size < kMiniStreamCutoff) != (size < kMiniStreamCutoff)) {
    convert(id, size);
  } else {
    const std::uint32_t shift = isMini(id) ? kMiniSectorShift : m_sectorShift;
    resizeChain(id, (size + (1u << shift) - 1) >> shift);
    e.size = size;
  }
  touchEntry(id);
}

void CompoundFile::transfer(std::uint32_t id, std::uint64_t offset, void* out, const void* in,
                            std::size_t n) {
  const bool mini = isMini(id);
  const std::uint32_t shift = mini ? kMiniSectorShift : m_sectorShift;
  const std::uint64_t unit = std::uint64_t{1} << shift;
  const std::vector<std::uint32_t>& chain = chainOf(id);
  auto* outBytes = static_cast<std::uint8_t*>(out);
  const auto* inBytes = static_cast<const std::uint8_t*>(in);
  while (n > 0) {
    const std::uint64_t index = offset >> shift;
    if (index >= chain.size()) corrupt("stream data beyond its chain");
    // Coalesce runs of consecutive sectors into one transfer.
    std::uint64_t run = 1;
    while (index + run < chain.size() && chain[index + run] == chain[index] + run &&
           run * unit < (offset & (unit - 1)) + n)
      ++run;
    const std::size_t len =
        static_cast<std::size_t>(std::min<std::uint64_t>(n, run * unit - (offset & (unit - 1))));
    const std::uint64_t where = (std::uint64_t{chain[index]} << shift) + (offset & (unit - 1));
    if (mini) {
      transfer(kRootId, where, outBytes, inBytes, len);
    } else if (outBytes) {
      const std::size_t got = m_backing->readAt(where + m_sectorSize, outBytes, len);
      std::memset(outBytes + got, 0, len - got);  // a short last sector
    } else {
      m_backing->writeAt(where + m_sectorSize, inBytes, len);
    }
    if (outBytes) outBytes += len;
    if (inBytes) inBytes += len;
    offset += len;
    n -= len;
  }
}

void CompoundFile::zeroFill(std::uint32_t id, std::uint64_t from, std::uint64_t to) {
  static const std::uint8_t zeros[65536] = {};
  while (from < to) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(to - from, sizeof zeros));
    transfer(id, from, nullptr, zeros, n);
    from += n;
  }
}

// ---------------------------------------------------------------------------
// Directory

std::optional<std::uint32_t> CompoundFile::findChild(std::uint32_t storage,
                                                     std::u16string_view name) const {
  const auto& kids = m_children[storage];
  auto it = std::lower_bound(kids.begin(), kids.end(), name,
                             [&](std::uint32_t id, std::u16string_view n) {
                               return compareNames(m_entries[id].name, n) < 0;
                             });
  if (it == kids.end() || compareNames(m_entries[*it].name, name) != 0) return std::nullopt;
  return *it;
}

void CompoundFile::relink(std::uint32_t storage) {
  m_entries[storage].child = buildTree(m_entries, m_children[storage]);
  touchEntry(storage);
  for (std::uint32_t id : m_children[storage]) touchEntry(id);
}

void CompoundFile::freeEntry(std::uint32_t id) {
  if (m_entries[id].type == kStream) resizeChain(id, 0);
  m_chains.erase(id);
  m_uses.erase(id);
  m_entries[id] = DirEntry{};
  m_parent[id] = kNoStream;
  m_children[id].clear();
  m_generation[id] = 0;
  touchEntry(id);
}

// ---------------------------------------------------------------------------
// Writing back

void CompoundFile::flush() {
  if (!m_writable || m_closed) return;
  const std::uint32_t perSector = m_sectorSize / 4;
  std::vector<std::uint8_t> buf(m_sectorSize);
  auto writeTable = [&](const std::vector<std::uint32_t>& table, std::size_t k,
                        std::uint32_t sector) {
    for (std::uint32_t j = 0; j < perSector; ++j) put32(&buf[4 * j], table[k * perSector + j]);
    m_backing->writeAt(sectorOffset(sector), buf.data(), m_sectorSize);
  };

  sortUnique(m_dirtyFat);
  for (std::uint32_t k : m_dirtyFat) writeTable(m_fat, k, m_fatSectors[k]);
  m_dirtyFat.clear();
  sortUnique(m_dirtyMiniFat);
  for (std::uint32_t k : m_dirtyMiniFat) writeTable(m_miniFat, k, m_miniFatChain[k]);
  m_dirtyMiniFat.clear();

  if (m_difatDirty) {
    for (std::size_t j = 0; j < m_difatSectors.size(); ++j) {
      for (std::uint32_t t = 0; t + 1 < perSector; ++t) {
        const std::size_t i = kHeaderDifat + j * (perSector - 1) + t;
        put32(&buf[4 * t], i < m_fatSectors.size() ? m_fatSectors[i] : kFree);
      }
      put32(&buf[4 * (perSector - 1)],
            j + 1 < m_difatSectors.size() ? m_difatSectors[j + 1] : kEndOfChain);
      m_backing->writeAt(sectorOffset(m_difatSectors[j]), buf.data(), m_sectorSize);
    }
    m_difatDirty = false;
    m_headerDirty = true;
  }

  const std::size_t entriesPerSector = m_sectorSize / kDirEntrySize;
  for (std::uint32_t& id : m_dirtyEntries) id = static_cast<std::uint32_t>(id / entriesPerSector);
  sortUnique(m_dirtyEntries);
  for (std::uint32_t k : m_dirtyEntries) {
    for (std::size_t j = 0; j < entriesPerSector; ++j)
      serializeDirEntry(m_entries[k * entriesPerSector + j],
                        std::span(buf).subspan(j * kDirEntrySize, kDirEntrySize));
    m_backing->writeAt(sectorOffset(m_dirChain[k]), buf.data(), m_sectorSize);
  }
  m_dirtyEntries.clear();

  if (m_headerDirty) {
    std::uint8_t h[kHeaderSize] = {};
    std::memcpy(h, kSignature, sizeof kSignature);
    put16(h + 24, 0x003E);
    put16(h + 26, m_major);
    put16(h + 28, 0xFFFE);
    put16(h + 30, static_cast<std::uint16_t>(m_sectorShift));
    put16(h + 32, kMiniSectorShift);
    put32(h + 40, m_major == 4 ? static_cast<std::uint32_t>(m_dirChain.size()) : 0);
    put32(h + 44, static_cast<std::uint32_t>(m_fatSectors.size()));
    put32(h + 48, m_dirChain.front());
    put32(h + 56, kMiniStreamCutoff);
    put32(h + 60, m_miniFatChain.empty() ? kEndOfChain : m_miniFatChain.front());
    put32(h + 64, static_cast<std::uint32_t>(m_miniFatChain.size()));
    put32(h + 68, m_difatSectors.empty() ? kEndOfChain : m_difatSectors.front());
    put32(h + 72, static_cast<std::uint32_t>(m_difatSectors.size()));
    for (std::size_t i = 0; i < kHeaderDifat; ++i)
      put32(h + 76 + 4 * i, i < m_fatSectors.size() ? m_fatSectors[i] : kFree);
    m_backing->writeAt(0, h, kHeaderSize);
    m_headerDirty = false;
  }
}

void CompoundFile::requireOpen() const {
  if (m_closed) fail(STG_E_REVERTED, "the compound file is closed");
}

void CompoundFile::requireWritable() const {
  requireOpen();
  if (!m_writable) fail(STG_E_ACCESSDENIED, "the compound file is open for reading only");
}

void CompoundFile::close() {
  std::lock_guard lock(m_mutex);
  if (m_closed) return;
  flush();
  m_closed = true;
  m_backing.reset();
}

void CompoundFile::commit() {
  std::lock_guard lock(m_mutex);
  requireOpen();
  if (!m_writable) return;
  flush();
  m_backing->sync();
}

// ---------------------------------------------------------------------------
// Elements

CompoundFile::Handle CompoundFile::rootHandle() {
  std::lock_guard lock(m_mutex);
  requireOpen();
  return Handle{kRootId, m_generation[kRootId]};
}

void CompoundFile::check(const Handle& h) {
  requireOpen();
  if (h.id >= m_generation.size() || h.generation == 0 || m_generation[h.id] != h.generation)
    fail(STG_E_REVERTED, "the element no longer exists");
}

std::optional<CompoundFile::Handle> CompoundFile::find(const Handle& storage,
                                                       std::u16string_view name) {
  std::lock_guard lock(m_mutex);
  check(storage);
  const auto id = findChild(storage.id, name);
  if (!id) return std::nullopt;
  return Handle{*id, m_generation[*id]};
}

EntryInfo CompoundFile::info(const Handle& h) {
  std::lock_guard lock(m_mutex);
  check(h);
  const DirEntry& e = m_entries[h.id];
  return EntryInfo{e.name,  e.type, e.type == kStream ? e.size : 0, e.clsid, e.stateBits,
                   e.ctime, e.mtime};
}

std::vector<EntryInfo> CompoundFile::children(const Handle& storage) {
  std::lock_guard lock(m_mutex);
  check(storage);
  std::vector<EntryInfo> out;
  for (std::uint32_t id : m_children[storage.id]) {
    const DirEntry& e = m_entries[id];
    out.push_back(EntryInfo{e.name, e.type, e.type == kStream ? e.size : 0, e.clsid, e.stateBits,
                            e.ctime, e.mtime});
  }
  return out;
}

CompoundFile::Handle CompoundFile::createElement(const Handle& storage, std::u16string_view name,
                                                 std::uint8_t type) {
  std::lock_guard lock(m_mutex);
  requireWritable();
  check(storage);
  if (m_entries[storage.id].type == kStream) fail(STG_E_INVALIDFUNCTION, "not a storage");
  if (!isValidName(name)) fail(STG_E_INVALIDNAME, "invalid element name");
  if (findChild(storage.id, name)) fail(STG_E_FILEALREADYEXISTS, "the element exists");
  const std::uint32_t id = allocateEntry();
  DirEntry& e = m_entries[id];
  e = DirEntry{};
  e.name = std::u16string(name);
  e.type = type;
  if (type == kStorage) e.ctime = e.mtime = now();
  m_generation[id] = m_nextGeneration++;
  m_parent[id] = storage.id;
  auto& kids = m_children[storage.id];
  kids.insert(std::lower_bound(kids.begin(), kids.end(), id,
                               [&](std::uint32_t a, std::uint32_t b) {
                                 return compareNames(m_entries[a].name, m_entries[b].name) < 0;
                               }),
              id);
  relink(storage.id);
  flush();
  return Handle{id, m_generation[id]};
}

void CompoundFile::destroyElement(const Handle& storage, std::u16string_view name) {
  std::lock_guard lock(m_mutex);
  requireWritable();
  check(storage);
  const auto id = findChild(storage.id, name);
  if (!id) fail(STG_E_FILENOTFOUND, "no such element");
  std::vector<std::uint32_t> doomed = {*id};
  for (std::size_t i = 0; i < doomed.size(); ++i)
    for (std::uint32_t child : m_children[doomed[i]]) doomed.push_back(child);
  auto& kids = m_children[storage.id];
  kids.erase(std::find(kids.begin(), kids.end(), *id));
  for (std::uint32_t d : doomed) freeEntry(d);
  relink(storage.id);
  flush();
}

void CompoundFile::renameElement(const Handle& storage, std::u16string_view from,
                                 std::u16string_view to) {
  std::lock_guard lock(m_mutex);
  requireWritable();
  check(storage);
  const auto id = findChild(storage.id, from);
  if (!id) fail(STG_E_FILENOTFOUND, "no such element");
  if (!isValidName(to)) fail(STG_E_INVALIDNAME, "invalid element name");
  if (findChild(storage.id, to)) fail(STG_E_FILEALREADYEXISTS, "the new name is taken");
  m_entries[*id].name = std::u16string(to);
  auto& kids = m_children[storage.id];
  std::sort(kids.begin(), kids.end(), [&](std::uint32_t a, std::uint32_t b) {
    return compareNames(m_entries[a].name, m_entries[b].name) < 0;
  });
  relink(storage.id);
  flush();
}

void CompoundFile::setClass(const Handle& h, const GUID& clsid) {
  std::lock_guard lock(m_mutex);
  requireWritable();
  check(h);
  m_entries[h.id].clsid = clsid;
  touchEntry(h.id);
  flush();
}

void CompoundFile::setStateBits(const Handle& h, std::uint32_t bits, std::uint32_t mask) {
  std::lock_guard lock(m_mutex);
  requireWritable();
  check(h);
  DirEntry& e = m_entries[h.id];
  e.stateBits = (e.stateBits & ~mask) | (bits & mask);
  touchEntry(h.id);
  flush();
}

void CompoundFile::setTimes(const Handle& h, const FILETIME* ctime, const FILETIME* mtime) {
  std::lock_guard lock(m_mutex);
  requireWritable();
  check(h);
  DirEntry& e = m_entries[h.id];
  if (e.type == kStream) return;  // streams carry no times in the file
  if (ctime && h.id != kRootId) e.ctime = *ctime;
  if (mtime) e.mtime = *mtime;
  touchEntry(h.id);
  flush();
}

std::size_t CompoundFile::read(const Handle& stream, std::uint64_t offset, void* out,
                               std::size_t n) {
  std::lock_guard lock(m_mutex);
  check(stream);
  const DirEntry& e = m_entries[stream.id];
  if (e.type != kStream) fail(STG_E_INVALIDFUNCTION, "not a stream");
  if (offset >= e.size) return 0;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, e.size - offset));
  transfer(stream.id, offset, out, nullptr, n);
  return n;
}

void CompoundFile::write(const Handle& stream, std::uint64_t offset, const void* in,
                         std::size_t n) {
  std::lock_guard lock(m_mutex);
  requireWritable();
  check(stream);
  DirEntry& e = m_entries[stream.id];
  if (e.type != kStream) fail(STG_E_INVALIDFUNCTION, "not a stream");
  if (n == 0) return;
  const std::uint64_t limit = streamLimit();
  if (offset > limit || n > limit - offset) fail(STG_E_DOCFILETOOLARGE, "stream too large");
  const std::uint64_t oldSize = e.size;
  if (offset + n > oldSize) {
    setStreamSize(stream.id, offset + n);
    if (offset > oldSize) zeroFill(stream.id, oldSize, offset);
  }
  transfer(stream.id, offset, nullptr, in, n);
  flush();
}

void CompoundFile::resize(const Handle& stream, std::uint64_t size) {
  std::lock_guard lock(m_mutex);
  requireWritable();
  check(stream);
  DirEntry& e = m_entries[stream.id];
  if (e.type != kStream) fail(STG_E_INVALIDFUNCTION, "not a stream");
  if (size > streamLimit()) fail(STG_E_DOCFILETOOLARGE, "stream too large");
  const std::uint64_t oldSize = e.size;
  if (size == oldSize) return;
  setStreamSize(stream.id, size);
  if (size > oldSize) zeroFill(stream.id, oldSize, size);
  flush();
}

bool CompoundFile::acquire(const Handle& h) {
  std::lock_guard lock(m_mutex);
  check(h);
  int& uses = m_uses[h.id];
  if (uses > 0) return false;
  uses = 1;
  return true;
}

void CompoundFile::addUse(const Handle& h) {
  std::lock_guard lock(m_mutex);
  check(h);
  ++m_uses[h.id];
}

void CompoundFile::release(const Handle& h) {
  std::lock_guard lock(m_mutex);
  if (m_closed || h.id >= m_generation.size() || m_generation[h.id] != h.generation) return;
  auto it = m_uses.find(h.id);
  if (it != m_uses.end() && --it->second <= 0) m_uses.erase(it);
}

bool CompoundFile::inUse(const Handle& h) {
  std::lock_guard lock(m_mutex);
  check(h);
  std::vector<std::uint32_t> todo = {h.id};
  for (std::size_t i = 0; i < todo.size(); ++i) {
    if (m_uses.count(todo[i])) return true;
    for (std::uint32_t child : m_children[todo[i]]) todo.push_back(child);
  }
  return false;
}

bool CompoundFile::isWithin(const Handle& ancestor, const Handle& h) {
  std::lock_guard lock(m_mutex);
  check(ancestor);
  check(h);
  for (std::uint32_t id = h.id, steps = 0; id != kNoStream && steps <= m_entries.size(); ++steps) {
    if (id == ancestor.id) return true;
    id = m_parent[id];
  }
  return false;
}

}  // namespace qdx::storage
