// Damaged and hostile compound files are refused with the platform's error codes
// and never crash the reader or make it allocate without bound.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/storage/compound_file.h"
#include "tests/common/test_support.h"
#include "tests/platform/storage/storage_helpers.h"

namespace qdx::storage::test {
namespace {

std::uint32_t get32(const std::string& b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void set32(std::string& b, std::size_t at, std::uint32_t v) {
  std::memcpy(b.data() + at, &v, 4);
}
std::size_t sectorAt(std::uint32_t sector) {
  return (std::size_t{sector} + 1) * 512;
}
std::uint32_t fatOf(const std::string& b, std::uint32_t sector) {
  return get32(b, sectorAt(get32(b, 76)) + 4 * sector);  // single-FAT-sector files
}
void setFat(std::string& b, std::uint32_t sector, std::uint32_t value) {
  set32(b, sectorAt(get32(b, 76)) + 4 * sector, value);
}

// Offset of the directory entry with this name (files with one directory sector chain).
std::size_t entryOffset(const std::string& b, std::u16string_view name) {
  for (std::uint32_t s = get32(b, 48); s < 0xFFFFFFFA; s = fatOf(b, s))
    for (std::size_t j = 0; j < 4; ++j) {
      const std::size_t at = sectorAt(s) + 128 * j;
      const std::size_t len = static_cast<unsigned char>(b[at + 64]);
      if (len == 2 * (name.size() + 1) &&
          std::memcmp(b.data() + at, name.data(), 2 * name.size()) == 0)
        return at;
    }
  ADD_FAILURE() << "entry not found";
  return 0;
}

// A small file: a mini stream, two regular streams and a storage with a stream.
std::string sampleFile() {
  const auto path = qdx::test::makeTempDir("dmg") / "sample.cfb";
  {
    auto root = createFile(path);
    writeStream(root.get(), u"Mini", pattern(100, 1));
    writeStream(root.get(), u"Reg", pattern(5000, 2));
    writeStream(root.get(), u"Reg2", pattern(6000, 3));
    ComPtr<IStorage> sub;
    EXPECT_EQ(root->CreateStorage(u"Sub", kCreate, 0, 0, sub.put()), S_OK);
    writeStream(sub.get(), u"In", pattern(70, 4));
  }
  return qdx::test::readFile(path);
}

// Opens the bytes and reads everything there is; returns the first failure code.
HRESULT exercise(const std::string& bytes, bool writable = false) {
  try {
    auto file = CompoundFile::open(std::make_unique<MemoryBacking>(bytes),
                                   writable ? BackingAccess::readWrite : BackingAccess::read);
    std::function<void(CompoundFile::Handle)> walk = [&](CompoundFile::Handle storage) {
      for (const EntryInfo& child : file->children(storage)) {
        const auto h = file->find(storage, child.name);
        if (child.type == kStorage) {
          walk(*h);
          continue;
        }
        std::string buf(4096, '\0');
        for (std::uint64_t at = 0; file->read(*h, at, buf.data(), buf.size()) > 0;
             at += buf.size()) {
        }
      }
    };
    walk(file->rootHandle());
    if (writable) {
      const auto h = file->createElement(file->rootHandle(), u"New", kStream);
      const std::string data = pattern(9000, 7);
      file->write(h, 0, data.data(), data.size());
      file->resize(h, 100);
      file->destroyElement(file->rootHandle(), file->children(file->rootHandle()).front().name);
    }
    return S_OK;
  } catch (const StorageError& e) {
    return e.code();
  }
}

TEST(DamagedFile, SampleIsSound) {
  const std::string b = sampleFile();
  EXPECT_EQ(exercise(b), S_OK);
  EXPECT_EQ(exercise(b, true), S_OK);
}

TEST(DamagedFile, RefusedWithTheirErrorCodes) {
  const std::string good = sampleFile();
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    HRESULT expected;
  };
  const Case cases[] = {
      {"empty file", [](std::string& b) { b.clear(); }, STG_E_FILEALREADYEXISTS},
      {"not a compound file", [](std::string& b) { b[0] = 'X'; }, STG_E_FILEALREADYEXISTS},
      {"header cut short", [](std::string& b) { b.resize(300); }, STG_E_INVALIDHEADER},
      {"only the header", [](std::string& b) { b.resize(512); }, STG_E_DOCFILECORRUPT},
      {"cut inside the data", [](std::string& b) { b.resize(b.size() - 1024); },
       STG_E_DOCFILECORRUPT},
      {"byte order", [](std::string& b) { b[28] = 0; }, STG_E_INVALIDHEADER},
      {"sector shift", [](std::string& b) { b[30] = 10; }, STG_E_INVALIDHEADER},
      {"version 4 with 512-byte sectors", [](std::string& b) { b[26] = 4; }, STG_E_INVALIDHEADER},
      {"mini stream cutoff", [](std::string& b) { set32(b, 56, 8192); }, STG_E_INVALIDHEADER},
      {"huge FAT sector count", [](std::string& b) { set32(b, 44, 0xFFFFFFFF); },
       STG_E_DOCFILECORRUPT},
      {"huge DIFAT sector count", [](std::string& b) { set32(b, 72, 0x7FFFFFFF); },
       STG_E_DOCFILECORRUPT},
      {"FAT sector outside the file", [](std::string& b) { set32(b, 76, 0x00FFFFFF); },
       STG_E_DOCFILECORRUPT},
      {"directory chain loops", [](std::string& b) { setFat(b, get32(b, 48), get32(b, 48)); },
       STG_E_DOCFILECORRUPT},
      {"directory starts outside the file", [](std::string& b) { set32(b, 48, 100000); },
       STG_E_DOCFILECORRUPT},
      {"stream chain loops",
       [](std::string& b) {
         const std::uint32_t start = get32(b, entryOffset(b, u"Reg") + 116);
         setFat(b, fatOf(b, start), start);
       },
       STG_E_DOCFILECORRUPT},
      {"stream chain into a FAT sector",
       [](std::string& b) { setFat(b, get32(b, entryOffset(b, u"Reg") + 116), get32(b, 76)); },
       STG_E_DOCFILECORRUPT},
      {"two streams share sectors",
       [](std::string& b) {
         set32(b, entryOffset(b, u"Reg2") + 116, get32(b, entryOffset(b, u"Reg") + 116));
       },
       STG_E_DOCFILECORRUPT},
      {"stream size far beyond its chain",
       [](std::string& b) { set32(b, entryOffset(b, u"Reg") + 120, 0x7FFFFFFF); },
       STG_E_DOCFILECORRUPT},
      {"stream start outside the file",
       [](std::string& b) { set32(b, entryOffset(b, u"Reg") + 116, 0xFFFFFFF0); },
       STG_E_DOCFILECORRUPT},
      {"mini stream chain outside the mini stream",
       [](std::string& b) { set32(b, entryOffset(b, u"Mini") + 116, 5000); }, STG_E_DOCFILECORRUPT},
      {"mini stream bigger than its chain",
       [](std::string& b) { set32(b, entryOffset(b, u"Root Entry") + 120, 0x10000000); },
       STG_E_DOCFILECORRUPT},
      {"directory child points at the root",
       [](std::string& b) { set32(b, entryOffset(b, u"Sub") + 76, 0); }, STG_E_DOCFILECORRUPT},
      {"directory sibling loops",
       [](std::string& b) {
         const std::size_t sub = entryOffset(b, u"Sub");
         set32(b, sub + 68, (sub - sectorAt(get32(b, 48))) / 128);
       },
       STG_E_DOCFILECORRUPT},
      {"directory link out of range",
       [](std::string& b) { set32(b, entryOffset(b, u"Sub") + 72, 5000); }, STG_E_DOCFILECORRUPT},
      {"name length beyond the field",
       [](std::string& b) { b[entryOffset(b, u"Reg") + 64] = static_cast<char>(200); },
       STG_E_DOCFILECORRUPT},
      {"bad entry type", [](std::string& b) { b[entryOffset(b, u"Reg") + 66] = 7; },
       STG_E_DOCFILECORRUPT},
      {"duplicate names", [](std::string& b) { b[entryOffset(b, u"Reg2") + 64] = 8; },
       STG_E_DOCFILECORRUPT},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    c.damage(bytes);
    EXPECT_EQ(exercise(bytes), c.expected) << c.what;
  }
}

TEST(DamagedFile, DifatLoopIsRefused) {
  // A file big enough for a DIFAT sector; then make that sector point at itself
  // and claim a second one.
  const auto path = qdx::test::makeTempDir("dmg") / "difat.cfb";
  {
    auto root = createFile(path);
    writeStream(root.get(), u"Large", pattern(8 << 20, 1));
  }
  std::string b = qdx::test::readFile(path);
  const std::uint32_t difat = get32(b, 68);
  ASSERT_LT(difat, 0xFFFFFFFAu);
  EXPECT_EQ(exercise(b), S_OK);
  set32(b, 72, 3);
  set32(b, 44, 109 + 3 * 127);
  set32(b, sectorAt(difat) + 508, difat);
  EXPECT_EQ(exercise(b), STG_E_DOCFILECORRUPT);
}

TEST(DamagedFile, DamagedFileThroughTheApiAndNothingChanges) {
  const auto path = qdx::test::makeTempDir("dmg") / "bad.cfb";
  std::string b = sampleFile();
  set32(b, entryOffset(b, u"Reg") + 120, 0x7FFFFFFF);
  qdx::test::writeFile(path, b);
  ComPtr<IStorage> stg;
  EXPECT_EQ(StgOpenStorage(wide(path).c_str(), nullptr, kRW, nullptr, 0, stg.put()),
            STG_E_DOCFILECORRUPT);
  EXPECT_EQ(qdx::test::readFile(path), b);
}

// A mini stream far longer than its one mini FAT sector covers (as another writer
// may leave it): streams that need new mini sectors beyond the mini FAT still
// land in the file whole.
TEST(DamagedFile, MiniStreamLongerThanItsMiniFat) {
  const auto path = qdx::test::makeTempDir("dmg") / "minifat.cfb";
  {
    auto root = createFile(path);
    writeStream(root.get(), u"Mini", pattern(100, 1));
    writeStream(root.get(), u"Big", pattern(20000, 2));
  }
  std::string b = qdx::test::readFile(path);
  // The root takes over Big's 40 sectors as a mini stream of 300 mini sectors;
  // Big becomes empty, so no sector is claimed twice.
  const std::size_t big = entryOffset(b, u"Big");
  const std::size_t rootEntry = sectorAt(get32(b, 48));
  set32(b, rootEntry + 116, get32(b, big + 116));
  set32(b, rootEntry + 120, 300 * 64);
  set32(b, big + 116, 0xFFFFFFFE);
  set32(b, big + 120, 0);
  qdx::test::writeFile(path, b);

  {
    auto root = openFile(path);
    ASSERT_TRUE(root);
    // Two streams fill the mini FAT's free entries; the third needs one sector past it.
    writeStream(root.get(), u"A", pattern(4000, 1));
    writeStream(root.get(), u"B", pattern(4000, 2));
    writeStream(root.get(), u"C", pattern(50, 3));
  }
  auto root = openFile(path);
  ASSERT_TRUE(root);
  EXPECT_EQ(readStream(root.get(), u"A"), pattern(4000, 1));
  EXPECT_EQ(readStream(root.get(), u"B"), pattern(4000, 2));
  EXPECT_EQ(readStream(root.get(), u"C"), pattern(50, 3));
  // Mini's two mini sectors now lie at the start of Big's old data.
  EXPECT_EQ(readStream(root.get(), u"Mini"), pattern(20000, 2).substr(0, 100));
}

// A sparse file: a few real bytes at the start, zeros up to a size of 4 GB, and
// a count of the bytes asked for, so that the test sees what the reader touches.
class SparseBacking final : public Backing {
 public:
  SparseBacking(std::string head, std::uint64_t& bytesRead)
      : m_head(std::move(head)), m_read(bytesRead) {}
  std::size_t readAt(std::uint64_t offset, void* out, std::size_t n) override {
    m_read += n;
    const std::size_t count =
        offset >= kSize ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(n, kSize - offset));
    std::memset(out, 0, count);
    if (offset < m_head.size())
      std::memcpy(out, m_head.data() + offset,
                  std::min<std::size_t>(count, m_head.size() - offset));
    return count;
  }
  void writeAt(std::uint64_t, const void*, std::size_t) override {
    throw StorageError(STG_E_ACCESSDENIED, "read only");
  }
  std::uint64_t size() override { return kSize; }
  void truncate(std::uint64_t) override { throw StorageError(STG_E_ACCESSDENIED, "read only"); }
  void sync() override {}

 private:
  static constexpr std::uint64_t kSize = std::uint64_t{4} << 30;
  std::string m_head;
  std::uint64_t& m_read;
};

// A header that claims a FAT of 262,144 sectors listed by a DIFAT that lies in the
// zeros: the reader must find the damage from the few sectors really there, not
// allocate and read the claimed FAT (128 MB each) first.
TEST(DamagedFile, SparseFileWithHugeClaimedFatIsRefusedCheaply) {
  std::string header = sampleFile().substr(0, 512);
  set32(header, 44, 262144);  // FAT sectors
  set32(header, 68, 1000);    // first DIFAT sector, all zeros
  set32(header, 72, 2100);    // DIFAT sectors
  for (std::uint32_t i = 0; i < 109; ++i) set32(header, 76 + 4 * i, 2000 + i);
  std::uint64_t bytesRead = 0;
  HRESULT hr = S_OK;
  try {
    CompoundFile::open(std::make_unique<SparseBacking>(header, bytesRead), BackingAccess::read);
  } catch (const StorageError& e) {
    hr = e.code();
  }
  EXPECT_EQ(hr, STG_E_DOCFILECORRUPT);
  EXPECT_LT(bytesRead, 64u * 1024);
}

// A version 4 file (4096-byte sectors), built by hand from the format: a mini
// stream "Small" and a regular stream "Large". We read it, change it, read it again.
TEST(Version4File, ReadAndModified) {
  constexpr std::size_t kSector = 4096;
  std::string b(7 * kSector, '\0');
  auto sector = [&](std::uint32_t n) { return (std::size_t{n} + 1) * kSector; };
  const std::string magic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  b.replace(0, 8, magic);
  b[24] = 0x3E;
  b[26] = 4;
  b[28] = '\xFE';
  b[29] = '\xFF';
  b[30] = 12;
  b[32] = 6;
  set32(b, 40, 1);     // directory sectors
  set32(b, 44, 1);     // FAT sectors
  set32(b, 48, 1);     // first directory sector
  set32(b, 56, 4096);  // mini stream cutoff
  set32(b, 60, 2);     // first mini FAT sector
  set32(b, 64, 1);
  set32(b, 68, 0xFFFFFFFE);  // no DIFAT sectors
  for (std::size_t i = 0; i < 109; ++i) set32(b, 76 + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
  const std::uint32_t fat[] = {0xFFFFFFFD, 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFE, 5, 0xFFFFFFFE};
  for (std::size_t i = 0; i < 1024; ++i) set32(b, sector(0) + 4 * i, i < 6 ? fat[i] : 0xFFFFFFFF);
  auto entry = [&](std::uint32_t id, std::u16string_view name, char type, char colour,
                   std::uint32_t left, std::uint32_t right, std::uint32_t child,
                   std::uint32_t start, std::uint32_t size) {
    const std::size_t at = sector(1) + 128 * id;
    std::memcpy(b.data() + at, name.data(), 2 * name.size());
    b[at + 64] = static_cast<char>(2 * (name.size() + 1));
    b[at + 66] = type;
    b[at + 67] = colour;
    set32(b, at + 68, left);
    set32(b, at + 72, right);
    set32(b, at + 76, child);
    set32(b, at + 116, start);
    set32(b, at + 120, size);
  };
  for (std::uint32_t id = 3; id < 32; ++id) {
    set32(b, sector(1) + 128 * id + 68, 0xFFFFFFFF);
    set32(b, sector(1) + 128 * id + 72, 0xFFFFFFFF);
    set32(b, sector(1) + 128 * id + 76, 0xFFFFFFFF);
  }
  entry(0, u"Root Entry", 5, 1, 0xFFFFFFFF, 0xFFFFFFFF, 1, 3, 128);
  entry(1, u"Small", 2, 1, 2, 0xFFFFFFFF, 0xFFFFFFFF, 0, 100);
  entry(2, u"Large", 2, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 4, 5000);
  for (std::size_t i = 0; i < 1024; ++i)
    set32(b, sector(2) + 4 * i, i == 0 ? 1 : i == 1 ? 0xFFFFFFFE : 0xFFFFFFFF);
  const std::string small = pattern(100, 1), large = pattern(5000, 2);
  b.replace(sector(3), small.size(), small);
  b.replace(sector(4), large.size(), large);

  auto read = [](CompoundFile& file, std::u16string_view name) {
    const auto h = file.find(file.rootHandle(), name);
    if (!h) return std::string("<missing>");
    std::string out(file.info(*h).size, '\0');
    out.resize(file.read(*h, 0, out.data(), out.size()));
    return out;
  };
  auto backing = std::make_unique<MemoryBacking>(b);
  MemoryBacking* memory = backing.get();
  std::string changed;
  {
    auto file = CompoundFile::open(std::move(backing), BackingAccess::readWrite);
    EXPECT_EQ(read(*file, u"Small"), small);
    EXPECT_EQ(read(*file, u"Large"), large);
    const auto h = file->createElement(file->rootHandle(), u"Added", kStream);
    const std::string added = pattern(20000, 3);
    file->write(h, 0, added.data(), added.size());
    for (int i = 0; i < 40; ++i)
      file->createElement(file->rootHandle(), u"e" + qdx::utf8ToUtf16(std::to_string(i)), kStream);
    file->destroyElement(file->rootHandle(), u"Small");
    changed = memory->bytes();  // the backing goes with the file
  }
  auto again = CompoundFile::open(std::make_unique<MemoryBacking>(changed), BackingAccess::read);
  EXPECT_EQ(read(*again, u"Small"), "<missing>");
  EXPECT_EQ(read(*again, u"Large"), large);
  EXPECT_EQ(read(*again, u"Added"), pattern(20000, 3));
  EXPECT_EQ(again->children(again->rootHandle()).size(), 42u);
}

// Every single-byte change to the tables and directory of the sample is either
// refused cleanly or read (and written) without harm.
TEST(DamagedFile, EveryByteOfTheMetadataFlipped) {
  const std::string good = sampleFile();
  const std::size_t end = std::min<std::size_t>(good.size(), 4 * 512);
  for (std::size_t at = 0; at < end; ++at) {
    for (const unsigned char value : {0x00, 0x01, 0x7F, 0xFF}) {
      std::string bytes = good;
      if (static_cast<unsigned char>(bytes[at]) == value) continue;
      bytes[at] = static_cast<char>(value);
      const HRESULT hr = exercise(bytes, at % 2 == 0);
      EXPECT_TRUE(hr == S_OK || hr == STG_E_DOCFILECORRUPT || hr == STG_E_INVALIDHEADER ||
                  hr == STG_E_FILEALREADYEXISTS || hr == STG_E_DOCFILETOOLARGE)
          << "byte " << at << " = " << int(value) << ": " << std::hex << hr;
    }
  }
}

}  // namespace
}  // namespace qdx::storage::test
