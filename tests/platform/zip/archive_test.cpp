#include "platform/zip/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

#include "tests/common/test_support.h"

namespace qdx::zip {
namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

// The archive limits for one case.
[[nodiscard]] test::RestoreOnExit limitedTo(Limits value) {
  const Limits saved = limits();
  setLimits(value);
  return test::RestoreOnExit([saved] { setLimits(saved); });
}

TEST(MemoryArchive, KeepsNamedEntriesThroughSaveAndOpen) {
  MemoryArchive archive;
  archive.add(".Component", bytesOf(std::string(10000, 'x')));
  archive.add("second", bytesOf("two"));
  auto bytes = archive.save();
  ASSERT_GT(bytes.size(), 4u);
  EXPECT_EQ(bytes[0], 'P');
  EXPECT_LT(bytes.size(), 1000u);  // deflated
  auto read = MemoryArchive::open(bytes);
  ASSERT_EQ(read.count(), 2u);
  EXPECT_EQ(read.entry(0).name, ".Component");
  EXPECT_EQ(read.entry(0).content, bytesOf(std::string(10000, 'x')));
  EXPECT_EQ(read.entry(1).name, "second");
  EXPECT_EQ(read.entry(1).content, bytesOf("two"));
}

// Bytes that deflate cannot shrink, so an entry of them outgrows the writer's
// buffer and its header is patched after the start has gone to the sink.
std::vector<std::uint8_t> noise(std::size_t size) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

std::uint16_t firstEntryFlags(const std::vector<std::uint8_t>& archive) {
  return static_cast<std::uint16_t>(archive.at(6) | archive.at(7) << 8);
}

TEST(MemoryArchive, SavedArchivesReadBackWhole) {
  struct Case {
    std::string label;
    std::vector<MemoryArchive::Entry> entries;
  };
  std::vector<MemoryArchive::Entry> many;
  for (int i = 0; i < 2000; ++i)
    many.push_back(
        {"part" + std::to_string(i) + ".xml", bytesOf("<p n=\"" + std::to_string(i) + "\"/>")});
  const std::vector<Case> cases = {
      {"no entries", {}},
      {"empty entry", {{"empty", {}}, {"after", bytesOf("x")}}},
      {"large entry", {{"big.bin", noise(3u << 20)}, {"tail", bytesOf("end")}}},
      {"UTF-8 name", {{"Grüße/数据.xml", bytesOf("data")}}},
      {"many entries", many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MemoryArchive archive;
    for (const auto& e : c.entries) archive.add(e.name, e.content);
    const auto bytes = archive.save();
    const auto read = MemoryArchive::open(bytes);
    ASSERT_EQ(read.count(), c.entries.size());
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(read.entry(i).name, c.entries[i].name);
      EXPECT_EQ(read.entry(i).content, c.entries[i].content);
    }
    // Readers take a name without bit 11 for a code-page name.
    if (!c.entries.empty()) {
      const bool ascii = std::all_of(c.entries[0].name.begin(), c.entries[0].name.end(),
                                     [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
      EXPECT_EQ((firstEntryFlags(bytes) & 0x0800) != 0, !ascii);
    }
  }
}

TEST(ZipWriterToMemory, HandsTheArchiveOverOnlyWhenCommitted) {
  std::vector<std::uint8_t> out = {1, 2, 3};
  Deflater deflater;
  const StoredEntry stored = deflateEntry("stored", "copied as it is", deflater);
  {
    ZipWriter abandoned(out);
    abandoned.addStored(stored);
  }
  EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 3}));

  ZipWriter writer(out);
  writer.addStored(stored);
  writer.beginStream("streamed", deflater);
  writer.writeStream("in ");
  writer.writeStream("chunks");
  writer.endStream();
  writer.commit();
  const auto read = MemoryArchive::open(out);
  ASSERT_EQ(read.count(), 2u);
  EXPECT_EQ(read.entry(0).content, bytesOf("copied as it is"));
  EXPECT_EQ(read.entry(1).content, bytesOf("in chunks"));
}

// The method of each entry as its local header and its central record give it.
std::vector<std::pair<int, int>> entryMethods(const std::vector<std::uint8_t>& archive) {
  auto at16 = [&](std::size_t i) { return archive.at(i) | archive.at(i + 1) << 8; };
  auto at32 = [&](std::size_t i) {
    return static_cast<std::uint32_t>(at16(i)) | static_cast<std::uint32_t>(at16(i + 2)) << 16;
  };
  std::vector<std::pair<int, int>> methods;
  const std::size_t end = archive.size() - 22;
  std::size_t central = at32(end + 16);
  for (int n = at16(end + 10); n > 0; --n) {
    methods.emplace_back(at16(at32(central + 42) + 8), at16(central + 10));
    central += 46 + at16(central + 28);
  }
  return methods;
}

TEST(ZipWriterToMemory, StoresAStreamNoLongerThanItsLimitAndDeflatesALongerOne) {
  struct Case {
    std::string label;
    std::vector<std::vector<std::uint8_t>> chunks;
    std::size_t storeUpTo;
    int method;
  };
  const auto k = [](std::size_t n) { return std::vector<std::uint8_t>(n, 'k'); };
  const std::vector<Case> cases = {
      {"no limit", {k(10)}, 0, 8},
      {"empty", {}, 100, 0},
      {"short, in chunks", {k(40), k(60)}, 100, 0},
      {"one byte over in its last chunk", {k(40), k(61)}, 100, 8},
      {"over in its first chunk", {k(101)}, 100, 8},
      // Held, then deflated with the rest past the writer's buffer.
      {"held chunks, then a large one", {noise(3000), noise(1000), noise(3u << 20)}, 4096, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::uint8_t> out;
    Deflater deflater;
    ZipWriter writer(out);
    writer.addDeflated("before", "a short part first", deflater, c.storeUpTo);
    writer.beginStream("streamed", deflater, c.storeUpTo);
    std::vector<std::uint8_t> whole;
    for (const auto& chunk : c.chunks) {
      writer.writeStream({reinterpret_cast<const char*>(chunk.data()), chunk.size()});
      whole.insert(whole.end(), chunk.begin(), chunk.end());
    }
    writer.endStream();
    writer.addDeflated("after", "a short part last", deflater, c.storeUpTo);
    writer.commit();
    const auto read = MemoryArchive::open(out);
    ASSERT_EQ(read.count(), 3u);
    EXPECT_EQ(read.entry(0).content, bytesOf("a short part first"));
    EXPECT_EQ(read.entry(1).content, whole);
    EXPECT_EQ(read.entry(2).content, bytesOf("a short part last"));
    const int shortMethod = c.storeUpTo >= 18 ? 0 : 8;
    EXPECT_EQ(entryMethods(out),
              (std::vector<std::pair<int, int>>{
                  {shortMethod, shortMethod}, {c.method, c.method}, {shortMethod, shortMethod}}));
  }
}

TEST(ZipWriterToMemory, DeflatedEntriesKeepDataNoLongerThanTheirLimit) {
  Deflater deflater;
  const std::string data(100, 'd');
  const StoredEntry kept = deflateEntry("kept", data, deflater, 100);
  const StoredEntry deflated = deflateEntry("deflated", data, deflater, 99);
  const StoredEntry empty = deflateEntry("empty", "", deflater);
  EXPECT_EQ(kept.method, 0);
  EXPECT_EQ(kept.raw, data);
  EXPECT_EQ(deflated.method, 8);
  EXPECT_EQ(empty.method, 8);  // no limit: deflated whatever its length
  std::vector<std::uint8_t> out;
  ZipWriter writer(out);
  for (const StoredEntry* e : {&kept, &deflated, &empty}) writer.addStored(*e);
  writer.commit();
  const auto read = MemoryArchive::open(out);
  ASSERT_EQ(read.count(), 3u);
  EXPECT_EQ(read.entry(0).content, bytesOf(data));
  EXPECT_EQ(read.entry(1).content, bytesOf(data));
  EXPECT_TRUE(read.entry(2).content.empty());
  EXPECT_EQ(entryMethods(out), (std::vector<std::pair<int, int>>{{0, 0}, {8, 8}, {8, 8}}));
}

TEST(MemoryArchive, RefusesWhatIsNotAnArchive) {
  EXPECT_THROW(MemoryArchive::open(bytesOf("PK\x03\x04 not really")), ZipError);
  // An empty buffer is an archive without entries, as libzip reads it.
  EXPECT_EQ(MemoryArchive::open({}).count(), 0u);
}

TEST(MemoryArchive, RefusesAZipBombBeforeItFillsMemory) {
  MemoryArchive bomb;
  bomb.add("zeros", std::vector<std::uint8_t>(8u << 20, 0));
  auto bytes = bomb.save();
  ASSERT_LT(bytes.size(), 64u << 10);
  const auto guard = limitedTo({1u << 20, 4u << 20, 10});
  EXPECT_THROW(MemoryArchive::open(bytes), ZipLimitError);
}

TEST(MemoryArchive, CapsTheTotalAndTheEntryCount) {
  MemoryArchive archive;
  for (int i = 0; i < 4; ++i)
    archive.add("e" + std::to_string(i), std::vector<std::uint8_t>(600u << 10, 1));
  auto bytes = archive.save();
  {
    const auto guard = limitedTo({1u << 20, 2u << 20, 100});
    EXPECT_THROW(MemoryArchive::open(bytes), ZipLimitError);
  }
  {
    const auto guard = limitedTo({1u << 20, 8u << 20, 3});
    EXPECT_THROW(MemoryArchive::open(bytes), ZipLimitError);
  }
  EXPECT_EQ(MemoryArchive::open(bytes).count(), 4u);
}

TEST(ZlibStreams, DecodeGzipAndRawDeflateWithinTheCallersCap) {
  auto text = bytesOf("the answer, encoded twice over");
  EXPECT_EQ(gzipDecode(gzipEncode(text), text.size()), text);
  EXPECT_EQ(rawInflate(rawDeflate(text), text.size()), text);
  EXPECT_THROW(gzipDecode(rawDeflate(text), 1u << 20), ZipError);
  auto truncated = gzipEncode(text);
  truncated.resize(truncated.size() / 2);
  EXPECT_THROW(gzipDecode(truncated, 1u << 20), ZipError);

  // Counted as it inflates: a trailer that says less changes nothing.
  auto bomb = gzipEncode(std::vector<std::uint8_t>(8u << 20, 0));
  EXPECT_THROW(gzipDecode(bomb, 1u << 20), ZipLimitError);
  std::copy_n(std::array<std::uint8_t, 4>{16, 0, 0, 0}.begin(), 4, bomb.end() - 4);
  EXPECT_THROW(gzipDecode(bomb, 1u << 20), ZipLimitError);
  EXPECT_THROW(rawInflate(rawDeflate(std::vector<std::uint8_t>(8u << 20, 0)), 1u << 20),
               ZipLimitError);
  EXPECT_THROW(gzipDecode(gzipEncode(text), text.size() - 1), ZipLimitError);
}

}  // namespace
}  // namespace qdx::zip
