#include "platform/zip/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(ZlibStreams, DecodeGzipAndRawDeflateWithTheSameCap) {
  auto text = bytesOf("the answer, encoded twice over");
  EXPECT_EQ(gzipDecode(gzipEncode(text)), text);
  EXPECT_EQ(rawInflate(rawDeflate(text)), text);
  EXPECT_THROW(gzipDecode(rawDeflate(text)), ZipError);
  auto truncated = gzipEncode(text);
  truncated.resize(truncated.size() / 2);
  EXPECT_THROW(gzipDecode(truncated), ZipError);

  auto bomb = gzipEncode(std::vector<std::uint8_t>(8u << 20, 0));
  const auto guard = limitedTo({1u << 20, 4u << 20, 10});
  EXPECT_THROW(gzipDecode(bomb), ZipLimitError);
  EXPECT_THROW(rawInflate(rawDeflate(std::vector<std::uint8_t>(8u << 20, 0))), ZipLimitError);
}

}  // namespace
}  // namespace qdx::zip
