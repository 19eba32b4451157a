// Saves one after another and at once from several threads: each archive comes out
// as if it were the only one saved, whatever was saved before or beside it.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/zip/archive.h"

namespace qdx::zip {
namespace {

std::vector<std::uint8_t> bytesOfText(const std::string& text) {
  return {text.begin(), text.end()};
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
  EXPECT_EQ(small.save(), first);
  EXPECT_EQ(big.save(), bigBytes);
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
