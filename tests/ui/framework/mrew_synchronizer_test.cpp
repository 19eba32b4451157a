// The class manager's lock: readers re-enter while a writer waits, a writer
// re-enters and reads, and writers exclude everybody.
#include "ui/framework/mrew_synchronizer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/common/test_support.h"

namespace qdx {
namespace {

using namespace std::chrono_literals;

TEST(MrewSynchronizer, AReaderReentersWhileAWriterWaits) {
  TMultiReadExclusiveWriteSynchronizer sync;
  std::atomic<bool> wrote{false};
  sync.BeginRead();
  std::thread writer([&] {
    WriteLock lock(sync);
    wrote = true;
  });
  // The writer now waits for the reader. Nothing shows that from outside; should it
  // not be there yet, the case proves less but cannot fail wrongly.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(wrote);
  sync.BeginRead();  // must not wait for the waiting writer
  sync.EndRead();
  EXPECT_FALSE(wrote);
  sync.EndRead();
  writer.join();
  EXPECT_TRUE(wrote);
}

TEST(MrewSynchronizer, AWriterReentersAndReads) {
  TMultiReadExclusiveWriteSynchronizer sync;
  std::atomic<bool> otherRead{false};
  std::thread other;
  {
    WriteLock outer(sync);
    { WriteLock inner(sync); }
    { ReadLock read(sync); }
    // Leaving the inner locks gave nothing away: another thread still waits to read.
    other = std::thread([&] {
      ReadLock lock(sync);
      otherRead = true;
    });
    // A wrong early release shows itself within the wait; a right lock never fails it.
    EXPECT_FALSE(test::waitUntil([&] { return otherRead.load(); }, 50ms));
  }
  // Leaving the outer lock frees it for everyone.
  EXPECT_TRUE(test::waitUntil([&] { return otherRead.load(); }));
  other.join();
}

TEST(MrewSynchronizer, WritersExcludeReadersAndEachOther) {
  TMultiReadExclusiveWriteSynchronizer sync;
  int shared = 0;  // guarded by sync
  std::atomic<int> insideWriters{0};
  std::atomic<bool> overlap{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int k = 0; k < 500; ++k) {
        WriteLock lock(sync);
        if (++insideWriters != 1) overlap = true;
        ++shared;
        { ReadLock again(sync); }
        --insideWriters;
      }
    });
    threads.emplace_back([&] {
      for (int k = 0; k < 500; ++k) {
        ReadLock lock(sync);
        if (insideWriters != 0) overlap = true;
        ReadLock again(sync);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(overlap);
  EXPECT_EQ(shared, 2000);
}

}  // namespace
}  // namespace qdx
