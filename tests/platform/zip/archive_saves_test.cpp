// Saves one after another and at once from several threads: each archive comes out
// as if it were the only one saved, whatever was saved before or beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/zip/archive.h"

namespace qdx::zip {
namespace {

std::vector<std::uint8_t> bytesOfText(const std::string& text) {
  return {text.begin(), text.end()};
}

// The bytes of a one-entry archive with its modification time and date cleared: two
// saves a moment apart may fall in different two-second steps of that stamp.
std::vector<std::uint8_t> withoutTimes(std::vector<std::uint8_t> bytes) {
  const auto u32 = [&bytes](std::size_t at) {
    return static_cast<std::size_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                    static_cast<std::uint32_t>(bytes[at + 3]) << 24);
  };
  const std::size_t endRecord = bytes.size() - 22;  // no archive comment
  const std::size_t central = u32(endRecord + 16);
  std::fill_n(bytes.begin() + 10, 4, 0);            // the local header's time and date
  std::fill_n(bytes.begin() + central + 12, 4, 0);  // the central header's
  return bytes;
}

MemoryArchive archiveOf(const std::string& name, const std::string& text) {
  MemoryArchive archive;
  archive.add(name, bytesOfText(text));
  return archive;
}

TEST(MemoryArchiveSaves, ASaveIsTheSameWhateverWasSavedBefore) {
  const MemoryArchive small = archiveOf("Island0.Component", "TADOCommand SELECT 1 FROM CONTACT");
  std::string large;
  for (int i = 0; i < 20000; ++i) large += "row " + std::to_string(i % 97) + " of a big answer\n";
  const MemoryArchive big = archiveOf("Answer.Component", large);

  const std::vector<std::uint8_t> first = small.save();
  const std::vector<std::uint8_t> bigBytes = big.save();
  EXPECT_EQ(withoutTimes(small.save()), withoutTimes(first));
  EXPECT_EQ(withoutTimes(big.save()), withoutTimes(bigBytes));
  EXPECT_EQ(MemoryArchive::open(bigBytes).entry(0).content, bytesOfText(large));
}

TEST(MemoryArchiveSaves, SavesAtOnceFromSeveralThreadsAreEachWhole) {
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 25; ++i) {
        const std::string text(static_cast<std::size_t>(100 + 37 * i), static_cast<char>('a' + t));
        const MemoryArchive archive = archiveOf("T" + std::to_string(t), text);
        const MemoryArchive back = MemoryArchive::open(archive.save());
        if (back.count() != 1 || back.entry(0).content != bytesOfText(text)) ++wrong[t];
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

}  // namespace
}  // namespace qdx::zip
