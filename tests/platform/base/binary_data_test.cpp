#include "platform/base/binary_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <stdexcept>
#include <system_error>

#include "tests/common/test_support.h"

namespace qdx {
namespace {

std::vector<std::uint8_t> counting(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes;
}

BinaryData spooled(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& folder) {
  TempSpool spool(folder);
  // In odd pieces, as an answer arrives.
  for (std::size_t pos = 0; pos < bytes.size(); pos += 1000)
    spool.write(std::span(bytes).subspan(pos, std::min<std::size_t>(1000, bytes.size() - pos)));
  EXPECT_EQ(spool.size(), bytes.size());
  return spool.finish();
}

TEST(BinaryData, MemoryAndSpooledBytesReadAlikeWholeInPiecesAndInSlices) {
  const auto folder = test::makeTempDir("spool");
  const std::vector<std::uint8_t> bytes = counting(3 * BinaryData::kChunk + 17);
  for (const BinaryData& data : {BinaryData(bytes), spooled(bytes, folder)}) {
    SCOPED_TRACE(data.inFile() ? "file" : "memory");
    EXPECT_EQ(data.size(), bytes.size());
    EXPECT_EQ(data.bytes(), bytes);
    EXPECT_EQ(data.bytes(5), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 5));
    std::vector<std::uint8_t> joined;
    std::size_t pieces = 0;
    data.forEachChunk([&](std::span<const std::uint8_t> piece) {
      EXPECT_LE(piece.size(), BinaryData::kChunk);
      joined.insert(joined.end(), piece.begin(), piece.end());
      ++pieces;
    });
    EXPECT_EQ(joined, bytes);
    EXPECT_EQ(pieces, 4u);
    // A slice of a slice names the bytes it covers, not the start of the whole.
    const BinaryData inner = data.slice(100, 70000).slice(10, 5);
    EXPECT_EQ(inner.bytes(), std::vector<std::uint8_t>(bytes.begin() + 110, bytes.begin() + 115));
    EXPECT_THROW(data.slice(bytes.size(), 1), std::out_of_range);
    std::uint8_t one = 0;
    EXPECT_THROW(data.read(bytes.size(), std::span(&one, 1)), std::out_of_range);
    EXPECT_TRUE(data.slice(7, 0).empty());
  }
  // The spool leaves no name behind in its folder.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(BinaryData, AFullDiskFailsTheSpoolWithTheSystemsReason) {
  test::SmallFileSystem small(64 * 1024);
  if (!small.mounted()) GTEST_SKIP() << small.reason();
  TempSpool spool(small.path());
  const std::vector<std::uint8_t> bytes = counting(BinaryData::kChunk);
  try {
    for (int i = 0; i < 8; ++i) spool.write(bytes);
    FAIL() << "a full disk was not reported";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENOSPC);
  }
  EXPECT_THROW(TempSpool(small.path() / "missing"), std::system_error);
}

}  // namespace
}  // namespace qdx
