#include "platform/zip/archive.h"

#include <gtest/gtest.h>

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
