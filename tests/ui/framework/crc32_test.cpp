#include "ui/framework/crc32.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/base/unicode.h"
#include "platform/base/unique_fd.h"
#include "platform/vcl/classes.h"
#include "tests/common/test_support.h"

namespace qdx {
namespace {

TEST(CRC32Test, ReferenceValuesDifferFromCrc32) {
  struct Case {
    std::string input;
    DWORD checksum;
    DWORD crc32;  // what the standard reading of the table would give
  };
  const Case cases[] = {
      {"", 0x00000000, 0x00000000},
      {"a", 0x57FAA50A, 0xE8B7BE43},
      {"abc", 0x932BC606, 0x352441C2},
      {"123456789", 0x1B948A57, 0xCBF43926},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(BufferCRC32(c.input.data(), c.input.size()), c.checksum);
    if (!c.input.empty()) {
      EXPECT_NE(BufferCRC32(c.input.data(), c.input.size()), c.crc32);
    }
  }
}

TEST(CRC32Test, UpdateRunsOnAcrossPiecesAndIgnoresEmptyInput) {
  const std::string text = "123456789";
  DWORD crc = 0xFFFFFFFF;
  crc = UpdateCRC32(crc, text.data(), 4);
  crc = UpdateCRC32(crc, nullptr, 5);
  crc = UpdateCRC32(crc, text.data() + 4, 0);
  crc = UpdateCRC32(crc, text.data() + 4, 5);
  EXPECT_EQ(~crc, 0x1B948A57u);
  EXPECT_EQ(UpdateCRC32(0x12345678, nullptr, 0), 0x12345678u);
}

TEST(CRC32Test, FileChecksumIsTheStoredSignedValue) {
  const auto folder = test::makeTempDir();
  test::writeFile(folder / "abc.txt", "abc");
  test::writeFile(folder / "empty.txt", "");
  // 0x932BC606 is stored in the signed column as -1825847802.
  EXPECT_EQ(FileCRC32(wideFromPath(folder / "abc.txt")), -1825847802);
  EXPECT_EQ(FileCRC32(wideFromPath(folder / "empty.txt")), 0);
}

TEST(CRC32Test, FileThatCannotBeOpenedRaises) {
  const auto folder = test::makeTempDir();
  EXPECT_THROW(FileCRC32(wideFromPath(folder / "missing.doc")), vcl::EStreamError);

  // A document still held for writing by another program.
  const auto busy = folder / "busy.doc";
  test::writeFile(busy, "draft");
  UniqueFd writer(::open(busy.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(writer);
  ASSERT_EQ(::flock(writer.get(), LOCK_EX | LOCK_NB), 0);
  try {
    FileCRC32(wideFromPath(busy));
    FAIL() << "a file locked by a writer was read";
  } catch (const vcl::EStreamError& e) {
    EXPECT_NE(e.message().find("busy.doc"), std::string::npos) << e.message();
  }
  writer.reset();
  EXPECT_NE(FileCRC32(wideFromPath(busy)), 0);

  // A folder, and a FIFO without a writer, are refused at once. A helper thread opens
  // the FIFO for writing after a while, so a regression fails instead of hanging.
  EXPECT_THROW(FileCRC32(wideFromPath(folder)), vcl::EStreamError);
  const auto fifo = folder / "pipe.doc";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> done{false}, rescued{false};
  std::thread rescuer([&] {
    if (test::waitUntil([&] { return done.load(); })) return;
    while (!done) {
      rescued = true;
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  EXPECT_THROW(FileCRC32(wideFromPath(fifo)), vcl::EStreamError);
  done = true;
  rescuer.join();
  EXPECT_FALSE(rescued);
}

}  // namespace
}  // namespace qdx
