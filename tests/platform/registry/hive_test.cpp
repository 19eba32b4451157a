// The hive files under load: a new, empty hive touched by several processes at once,
// readers beside a writer that holds its transaction, enumeration that reads a key
// once, and trees deeper than the registry allows.
#include "platform/registry/hive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/root.h"
#include "platform/registry/reg_file.h"
#include "platform/registry/registry.h"
#include "tests/common/test_support.h"

namespace {

using qdx::RegKey;
using qdx::registry::userHive;
using testing::HasSubstr;

constexpr LSTATUS kSuccess = ERROR_SUCCESS;

std::filesystem::path userHivePath() {
  return qdx::platformPath(qdx::PlatformDir::Config, "registry") / "user.db";
}

// A new, empty hive file in place of the one this process's earlier tests used (with
// its write-ahead log), as a program that nobody has run yet finds it.
std::filesystem::path newEmptyUserHive() {
  const auto file = userHivePath();
  qdx::createPrivateDirectories(file.parent_path());
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
  qdx::test::writeFile(file, "");
  // Owner-only, as the registry makes its files.
  std::filesystem::permissions(
      file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  return file;
}

// A connection of its own to a hive file, as another program would have.
class RawHive {
 public:
  explicit RawHive(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open " + file.string());
    sqlite3_busy_timeout(m_db, 10000);
  }
  ~RawHive() { sqlite3_close_v2(m_db); }
  RawHive(const RawHive&) = delete;
  RawHive& operator=(const RawHive&) = delete;
  void run(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string text = message ? message : "?";
      sqlite3_free(message);
      throw std::runtime_error(text);
    }
  }

 private:
  sqlite3* m_db = nullptr;
};

// Waits for a child process; true when it exited with 0.
bool succeeded(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(RegistryHive, AnEmptyFileIsAnEmptyHiveToReaders) {
  const auto file = newEmptyUserHive();
  EXPECT_FALSE(RegKey::exists(HKEY_CURRENT_USER, u"Software"));
  char16_t name[8];
  DWORD count = 8;
  EXPECT_EQ(RegEnumKeyExW(HKEY_CURRENT_USER, 0, name, &count, nullptr, nullptr, nullptr, nullptr),
            LSTATUS(ERROR_NO_MORE_ITEMS));
  EXPECT_EQ(std::filesystem::file_size(file), 0u) << "a reader wrote to the hive";
  // The first writer sets it up.
  RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\QdxHive").writeDword(u"v", 1);
  EXPECT_EQ(RegKey::openOrThrow(HKEY_CURRENT_USER, u"Software\\QdxHive").readDword(u"v"), 1u);
}

TEST(RegistryHive, ProcessesStartingOnAnEmptyHiveAllSucceed) {
  // Several processes, released at once onto a hive file nobody has set up yet; one of
  // them only reads.
  const auto file = newEmptyUserHive();
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  constexpr int kChildren = 6;
  std::vector<pid_t> children;
  for (int c = 0; c < kChildren; ++c) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(gate[1]);
      char byte;
      if (read(gate[0], &byte, 1) != 0) _exit(3);  // returns at the parent's close
      if (c == 0) {
        RegKey key;
        const LSTATUS st = key.open(HKEY_CURRENT_USER, u"Software", KEY_READ);
        if (st == kSuccess || st == LSTATUS(ERROR_FILE_NOT_FOUND)) _exit(0);
        std::fprintf(stderr, "reader: %s\n", qdx::registryErrorText(st).c_str());
        _exit(1);
      }
      try {
        RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\QdxStart")
            .writeDword(u"c" + std::u16string(1, u'0' + c), 1);
      } catch (const qdx::RegistryError& e) {
        std::fprintf(stderr, "process %d: %s\n", c, e.what());
        _exit(1);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);
  for (pid_t pid : children) EXPECT_TRUE(succeeded(pid));
  EXPECT_EQ(RegKey::openOrThrow(HKEY_CURRENT_USER, u"Software\\QdxStart").valueNames().size(),
            static_cast<std::size_t>(kChildren - 1));
}

TEST(RegistryHive, ReadersGoOnWhileAWriterHoldsTheHive) {
  RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\QdxBusy").writeString(u"Before", u"1");
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A writer in the middle of a long import: it holds the hive's write lock.
    try {
      RawHive writer(userHivePath());
      writer.run("BEGIN EXCLUSIVE; UPDATE keys SET written = written + 1");
      if (write(ready[1], "x", 1) != 1) _exit(2);
      char byte;
      if (read(done[0], &byte, 1) != 1) _exit(2);
      writer.run("COMMIT");
    } catch (const std::exception&) {
      _exit(1);
    }
    _exit(0);
  }
  // The child's ends closed here, so a writer that died reads as an end of file.
  close(ready[1]);
  close(done[0]);
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  // Without waiting for the writer: the busy timeout would have ended this in failure.
  RegKey key;
  EXPECT_EQ(key.open(HKEY_CURRENT_USER, u"Software\\QdxBusy", KEY_READ), kSuccess);
  if (key.isOpen()) {
    EXPECT_EQ(key.readString(u"Before"), u"1");
    EXPECT_EQ(key.valueNames().size(), 1u);
  }
  ASSERT_EQ(write(done[1], "x", 1), 1);
  EXPECT_TRUE(succeeded(pid));
}

TEST(RegistryHive, EnumerationReadsTheKeyOnceAndSeesChanges) {
  // 2,000 values and subkeys: read once per item, the listing would be read 4,000 times.
  constexpr int kItems = 2000;
  std::string text =
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\QdxMany]\n";
  for (int i = 0; i < kItems; ++i) text += "\"v" + std::to_string(i) + "\"=dword:00000001\n";
  for (int i = 0; i < kItems; ++i)
    text += "[HKEY_CURRENT_USER\\Software\\QdxMany\\k" + std::to_string(i) + "]\n";
  qdx::importRegistryText(text);

  RegKey key = RegKey::openOrThrow(HKEY_CURRENT_USER, u"Software\\QdxMany", KEY_READ);
  const auto before = userHive().listingsRead();
  EXPECT_EQ(key.valueNames().size(), static_cast<std::size_t>(kItems));
  EXPECT_EQ(key.subKeyNames().size(), static_cast<std::size_t>(kItems));
  EXPECT_LE(userHive().listingsRead() - before, 2u);

  // The export walks every key once: each subkey's lists and the key's own.
  const auto beforeExport = userHive().listingsRead();
  const std::string exported =
      qdx::exportRegistryText(*qdx::parseRegistryPath(u"HKCU\\Software\\QdxMany"));
  EXPECT_THAT(exported, HasSubstr("\"v1999\"=dword:00000001\r\n"));
  EXPECT_LE(userHive().listingsRead() - beforeExport, 2u * (kItems + 1));

  // A change by this process or by another one shows in the next enumeration.
  RegKey::openOrThrow(HKEY_CURRENT_USER, u"Software\\QdxMany", KEY_SET_VALUE)
      .writeDword(u"mine", 1);
  EXPECT_EQ(key.valueNames().size(), static_cast<std::size_t>(kItems + 1));
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    try {
      RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\QdxMany").writeDword(u"theirs", 1);
    } catch (...) {
      _exit(1);
    }
    _exit(0);
  }
  ASSERT_TRUE(succeeded(pid));
  EXPECT_EQ(key.valueNames().size(), static_cast<std::size_t>(kItems + 2));
  EXPECT_EQ(key.valueNames().back(), u"theirs");
}

TEST(RegistryHive, MergedClassesEnumerationReadsEachSideOnce) {
  constexpr int kItems = 2000;
  std::string text = "Windows Registry Editor Version 5.00\n";
  for (const char* hive : {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"}) {
    text += std::string("[") + hive + "\\Software\\Classes\\Qdx.Many]\n";
    for (int i = 0; i < kItems; ++i)
      text += "\"" + std::string(hive).substr(5, 1) + std::to_string(i) + "\"=\"x\"\n";
  }
  qdx::importRegistryText(text);
  RegKey key = RegKey::openOrThrow(HKEY_CLASSES_ROOT, u"Qdx.Many", KEY_READ);
  const auto machineBefore = qdx::registry::machineHive().listingsRead();
  const auto userBefore = userHive().listingsRead();
  const auto names = key.valueNames();
  EXPECT_EQ(names.size(), 2u * kItems);
  EXPECT_EQ(names.front(), u"C0");  // the user's first
  EXPECT_LE(qdx::registry::machineHive().listingsRead() - machineBefore, 1u);
  EXPECT_LE(userHive().listingsRead() - userBefore, 1u);
}

TEST(RegistryHive, TreesDeeperThanTheLimitAreRefusedNotRecursed) {
  // A hive made by another program with a chain of 5,000 keys below Software\QdxDeep.
  RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\QdxDeep");
  {
    RawHive raw(userHivePath());
    raw.run(
        "WITH RECURSIVE chain(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM chain WHERE n < 5000) "
        "INSERT INTO keys(id, parent, name, folded) SELECT 1000000 + n, "
        "CASE n WHEN 1 THEN (SELECT id FROM keys WHERE folded = 'QDXDEEP') ELSE 1000000 + n - 1 "
        "END, "
        "'k', 'K' FROM chain");
  }
  try {
    qdx::exportRegistryText(*qdx::parseRegistryPath(u"HKCU\\Software\\QdxDeep"));
    ADD_FAILURE() << "exported a tree deeper than the registry allows";
  } catch (const qdx::RegistryError& e) {
    EXPECT_EQ(e.status(), LSTATUS(ERROR_INVALID_PARAMETER));
    EXPECT_THAT(e.what(), HasSubstr("512 levels"));
  }
  // The keys within the limit still open; the path to one below it does not.
  std::u16string path = u"Software\\QdxDeep";
  for (int level = 3; level <= 512; ++level) path += u"\\k";
  EXPECT_TRUE(RegKey::exists(HKEY_CURRENT_USER, path));
  EXPECT_FALSE(RegKey::exists(HKEY_CURRENT_USER, path + u"\\k"));
}

}  // namespace
