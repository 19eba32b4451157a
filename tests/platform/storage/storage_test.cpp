// clang-format off
// Before <fcntl.h>, whose LOCK_WRITE macro would break the platform's constant.
#include "platform/storage/storage.h"
// clang-format on

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/storage/directory.h"
#include "tests/common/test_support.h"
#include "tests/platform/storage/storage_helpers.h"

namespace qdx::storage::test {
namespace {

std::filesystem::path newPath(const char* name = "file.cfb") {
  return qdx::test::makeTempDir("stg") / name;
}

std::vector<std::u16string> names(IStorage* stg) {
  ComPtr<IEnumSTATSTG> e;
  EXPECT_EQ(stg->EnumElements(0, nullptr, 0, e.put()), S_OK);
  std::vector<std::u16string> out;
  STATSTG st;
  while (e->Next(1, &st, nullptr) == S_OK) {
    out.emplace_back(st.pwcsName);
    CoTaskMemFree(st.pwcsName);
  }
  return out;
}

TEST(CompoundFile, NewFileHeaderHasTheDocumentedLayout) {
  const auto path = newPath();
  createFile(path).reset();
  const std::string b = qdx::test::readFile(path);
  ASSERT_EQ(b.size(), 3u * 512);  // header, one FAT sector, one directory sector
  auto u16 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(b[at]) |
                                 static_cast<unsigned char>(b[at + 1]) << 8);
  };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  EXPECT_EQ(b.substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  EXPECT_EQ(u16(24), 0x3Eu);    // minor version
  EXPECT_EQ(u16(26), 3u);       // major version
  EXPECT_EQ(u16(28), 0xFFFEu);  // byte order
  EXPECT_EQ(u16(30), 9u);       // 512-byte sectors
  EXPECT_EQ(u16(32), 6u);       // 64-byte mini sectors
  EXPECT_EQ(u32(44), 1u);       // one FAT sector
  EXPECT_EQ(u32(56), 4096u);    // mini stream cutoff
  EXPECT_EQ(u32(60), 0xFFFFFFFEu);
  EXPECT_EQ(u32(68), 0xFFFFFFFEu);
  // FAT: sector 0 is a FAT sector, sector 1 the directory's single sector.
  EXPECT_EQ(u32(512), 0xFFFFFFFDu);
  EXPECT_EQ(u32(516), 0xFFFFFFFEu);
  EXPECT_EQ(u32(520), 0xFFFFFFFFu);
  // Root entry: "Root Entry", 22 bytes of name with its terminator, type 5.
  EXPECT_EQ(b.substr(1024, 20), std::string("R\0o\0o\0t\0 \0E\0n\0t\0r\0y\0", 20));
  EXPECT_EQ(u16(1024 + 64), 22u);
  EXPECT_EQ(b[1024 + 66], 5);
}

TEST(CompoundFile, CreateFillCommitReopen) {
  const auto path = newPath();
  const CLSID clsid = qdx::makeGuid("{9461E875-454A-4878-8855-A86A904F6B5A}");
  {
    auto root = createFile(path);
    ASSERT_EQ(root->SetClass(clsid), S_OK);
    writeStream(root.get(), u"PlainText", "hello");
    writeStream(root.get(), u"Big", pattern(100000, 1));
    ComPtr<IStorage> sub;
    ASSERT_EQ(root->CreateStorage(u"Sub", kCreate, 0, 0, sub.put()), S_OK);
    writeStream(sub.get(), u"Inner", "inner");
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  }
  auto root = openFile(path);
  STATSTG st;
  ASSERT_EQ(root->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(st.clsid, clsid);
  EXPECT_EQ(st.type, DWORD{STGTY_STORAGE});
  EXPECT_EQ(std::u16string(st.pwcsName), wide(path));
  CoTaskMemFree(st.pwcsName);
  EXPECT_EQ(readStream(root.get(), u"PlainText"), "hello");
  EXPECT_EQ(readStream(root.get(), u"BIG"), pattern(100000, 1));  // names ignore case
  ComPtr<IStorage> sub;
  ASSERT_EQ(root->OpenStorage(u"Sub", nullptr, kRW, nullptr, 0, sub.put()), S_OK);
  EXPECT_EQ(readStream(sub.get(), u"Inner"), "inner");
  EXPECT_EQ(names(root.get()), (std::vector<std::u16string>{u"Big", u"Sub", u"PlainText"}));
}

TEST(CompoundFile, DirectModeWritesReachTheFileWithoutCommit) {
  const auto path = newPath();
  auto root = createFile(path);
  writeStream(root.get(), u"Data", pattern(7000, 3));
  // A second reader of the bytes on disk sees the stream although nothing was committed.
  const auto copy = path.parent_path() / "copy.cfb";
  std::filesystem::copy_file(path, copy);
  auto other = openFile(copy);
  EXPECT_EQ(readStream(other.get(), u"Data"), pattern(7000, 3));
}

TEST(CompoundFile, StreamsGrowShrinkAndCrossTheMiniCutoff) {
  const auto path = newPath();
  auto root = createFile(path);
  ComPtr<IStream> s;
  ASSERT_EQ(root->CreateStream(u"S", kCreate, 0, 0, s.put()), S_OK);
  std::string model;
  auto write = [&](std::uint64_t at, const std::string& bytes) {
    ULONGLONG pos = 0;
    ASSERT_EQ(s->Seek(static_cast<LONGLONG>(at), STREAM_SEEK_SET, &pos), S_OK);
    ASSERT_EQ(s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr), S_OK);
    if (model.size() < at + bytes.size()) model.resize(at + bytes.size(), '\0');
    model.replace(at, bytes.size(), bytes);
  };
  auto resize = [&](std::uint64_t n) {
    ASSERT_EQ(s->SetSize(n), S_OK);
    model.resize(n, '\0');
  };
  auto contents = [&] {
    std::string out(model.size() + 10, 'x');
    s->Seek(0, STREAM_SEEK_SET, nullptr);
    ULONG got = 0;
    s->Read(out.data(), static_cast<ULONG>(out.size()), &got);
    out.resize(got);
    return out;
  };
  write(0, pattern(100, 1));
  write(300, pattern(50, 2));  // gap reads as zeros
  EXPECT_EQ(contents(), model);
  write(4000, pattern(200, 3));  // crosses the cutoff: moved out of the mini stream
  EXPECT_EQ(contents(), model);
  resize(4095);  // back into the mini stream
  EXPECT_EQ(contents(), model);
  resize(9000);  // grown by SetSize: the new part reads as zeros
  EXPECT_EQ(contents(), model);
  resize(10);
  resize(600);  // old bytes must not reappear after a shrink
  EXPECT_EQ(contents(), model);
  resize(0);
  EXPECT_EQ(contents(), "");
  // 64-bit seeks past 4 GiB are positions, not writes.
  ULONGLONG pos = 0;
  ASSERT_EQ(s->Seek(LONGLONG{5} << 30, STREAM_SEEK_SET, &pos), S_OK);
  EXPECT_EQ(pos, ULONGLONG{5} << 30);
  EXPECT_EQ(s->Write("x", 1, nullptr), STG_E_DOCFILETOOLARGE);
  EXPECT_EQ(s->Seek(-1, STREAM_SEEK_SET, &pos), STG_E_INVALIDFUNCTION);
  STATSTG st;
  ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.cbSize, 0u);
  EXPECT_EQ(st.pwcsName, nullptr);
  s.reset();
  root.reset();
  auto again = openFile(path);
  EXPECT_EQ(readStream(again.get(), u"S"), "");
}

TEST(CompoundFile, DestroyedSpaceIsReused) {
  const auto path = newPath();
  auto root = createFile(path);
  for (int round = 0; round < 5; ++round) {
    writeStream(root.get(), u"Big", pattern(200000, round));
    for (int i = 0; i < 20; ++i)
      writeStream(root.get(), (u"m" + qdx::utf8ToUtf16(std::to_string(i))).c_str(),
                  pattern(300, i));
    ASSERT_EQ(root->DestroyElement(u"Big"), S_OK);
    for (int i = 0; i < 20; ++i)
      ASSERT_EQ(root->DestroyElement((u"m" + qdx::utf8ToUtf16(std::to_string(i))).c_str()), S_OK);
  }
  // Five rounds in the space of about one.
  EXPECT_LT(std::filesystem::file_size(path), 260000u);
  EXPECT_TRUE(names(root.get()).empty());
}

TEST(CompoundFile, ManyStreamsKeepEveryNameReachable) {
  const auto path = newPath();
  {
    auto root = createFile(path);
    for (int i = 0; i < 500; ++i)
      writeStream(root.get(), (u"n" + qdx::utf8ToUtf16(std::to_string(i * 7919 % 1000))).c_str(),
                  std::to_string(i));
    for (int i = 0; i < 500; i += 2)
      ASSERT_EQ(
          root->DestroyElement((u"n" + qdx::utf8ToUtf16(std::to_string(i * 7919 % 1000))).c_str()),
          S_OK);
  }
  auto root = openFile(path);
  EXPECT_EQ(names(root.get()).size(), 250u);
  for (int i = 1; i < 500; i += 2)
    EXPECT_EQ(
        readStream(root.get(), (u"n" + qdx::utf8ToUtf16(std::to_string(i * 7919 % 1000))).c_str()),
        std::to_string(i));
}

TEST(CompoundFile, ElementErrors) {
  const auto path = newPath();
  auto root = createFile(path);
  writeStream(root.get(), u"A", "a");
  ComPtr<IStream> s;
  EXPECT_EQ(root->CreateStream(u"A", kRW, 0, 0, s.put()), STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(root->OpenStream(u"Missing", nullptr, kRW, 0, s.put()), STG_E_FILENOTFOUND);
  EXPECT_EQ(root->OpenStream(u"A", nullptr, STGM_READWRITE, 0, s.put()), STG_E_INVALIDFLAG);
  EXPECT_EQ(root->CreateStream(u"bad/name", kCreate, 0, 0, s.put()), STG_E_INVALIDNAME);
  EXPECT_EQ(root->CreateStream(u"a-name-that-is-longer-than-31-chars", kCreate, 0, 0, s.put()),
            STG_E_INVALIDNAME);
  EXPECT_EQ(root->DestroyElement(u"Missing"), STG_E_FILENOTFOUND);
  ComPtr<IStorage> sub;
  EXPECT_EQ(root->OpenStorage(u"A", nullptr, kRW, nullptr, 0, sub.put()), STG_E_FILENOTFOUND);

  // One open of an element at a time; a clone shares it.
  ASSERT_EQ(root->OpenStream(u"A", nullptr, kRW, 0, s.put()), S_OK);
  ComPtr<IStream> second;
  EXPECT_EQ(root->OpenStream(u"A", nullptr, kRW, 0, second.put()), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->CreateStream(u"A", kCreate, 0, 0, second.put()), STG_E_ACCESSDENIED);
  ComPtr<IStream> clone;
  ASSERT_EQ(s->Clone(clone.put()), S_OK);
  s.reset();
  EXPECT_EQ(root->OpenStream(u"A", nullptr, kRW, 0, second.put()), STG_E_ACCESSDENIED);
  clone.reset();
  EXPECT_EQ(root->OpenStream(u"A", nullptr, kRW, 0, second.put()), S_OK);

  // A destroyed element's open objects are reverted, even when its entry is reused.
  ASSERT_EQ(root->DestroyElement(u"A"), S_OK);
  writeStream(root.get(), u"B", "b");
  char c;
  EXPECT_EQ(second->Read(&c, 1, nullptr), STG_E_REVERTED);
  EXPECT_EQ(readStream(root.get(), u"B"), "b");
}

TEST(CompoundFile, RenameAndCopyTo) {
  const auto path = newPath();
  const CLSID clsid = qdx::makeGuid("{00020906-0000-0000-C000-000000000046}");
  auto root = createFile(path);
  ASSERT_EQ(root->SetClass(clsid), S_OK);
  writeStream(root.get(), u"One", "1");
  writeStream(root.get(), u"Two", pattern(9000, 2));
  ComPtr<IStorage> sub;
  ASSERT_EQ(root->CreateStorage(u"Sub", kCreate, 0, 0, sub.put()), S_OK);
  writeStream(sub.get(), u"Three", "3");
  sub.reset();
  EXPECT_EQ(root->RenameElement(u"One", u"Two"), STG_E_FILEALREADYEXISTS);
  ASSERT_EQ(root->RenameElement(u"One", u"Uno"), S_OK);
  EXPECT_EQ(readStream(root.get(), u"Uno"), "1");

  const auto target = path.parent_path() / "copy.cfb";
  auto dest = createFile(target);
  const IID excludeNothing[1] = {GUID_NULL};
  WCHAR uno[] = u"Uno";
  WCHAR* exclude[] = {uno, nullptr};
  ASSERT_EQ(root->CopyTo(1, excludeNothing, exclude, dest.get()), S_OK);
  STATSTG st;
  ASSERT_EQ(dest->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.clsid, clsid);
  EXPECT_EQ(names(dest.get()), (std::vector<std::u16string>{u"Sub", u"Two"}));
  EXPECT_EQ(readStream(dest.get(), u"Two"), pattern(9000, 2));
  ASSERT_EQ(dest->OpenStorage(u"Sub", nullptr, kRW, nullptr, 0, sub.put()), S_OK);
  EXPECT_EQ(readStream(sub.get(), u"Three"), "3");
  // Copying a storage into its own descendant would never end.
  ComPtr<IStorage> own;
  ASSERT_EQ(root->OpenStorage(u"Sub", nullptr, kRW, nullptr, 0, own.put()), S_OK);
  EXPECT_EQ(root->CopyTo(0, nullptr, nullptr, own.get()), STG_E_ACCESSDENIED);
}

TEST(CompoundFile, ReadOnlyOpen) {
  const auto path = newPath();
  {
    auto root = createFile(path);
    writeStream(root.get(), u"A", "a");
  }
  auto root = openFile(path, STGM_READ | STGM_SHARE_DENY_WRITE);
  ComPtr<IStream> s;
  EXPECT_EQ(root->OpenStream(u"A", nullptr, kRW, 0, s.put()), STG_E_ACCESSDENIED);
  ASSERT_EQ(root->OpenStream(u"A", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s.put()), S_OK);
  EXPECT_EQ(s->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->DestroyElement(u"A"), STG_E_ACCESSDENIED);
  // Readers share; a writer is refused while they read.
  auto reader = openFile(path, STGM_READ | STGM_SHARE_DENY_WRITE);
  ComPtr<IStorage> writer;
  EXPECT_EQ(StgOpenStorage(wide(path).c_str(), nullptr, kRW, nullptr, 0, writer.put()),
            STG_E_SHAREVIOLATION);
}

TEST(CompoundFile, RootModes) {
  const auto path = newPath();
  ComPtr<IStorage> stg;
  EXPECT_EQ(StgCreateDocfile(wide(path).c_str(), kCreate | STGM_TRANSACTED, 0, stg.put()),
            STG_E_INVALIDFLAG);
  EXPECT_EQ(
      StgCreateDocfile(wide(path).c_str(), STGM_READWRITE | STGM_SHARE_DENY_NONE, 0, stg.put()),
      STG_E_INVALIDFLAG);
  EXPECT_EQ(StgOpenStorage(wide(path).c_str(), nullptr, kRW, nullptr, 0, stg.put()),
            STG_E_FILENOTFOUND);
  createFile(path).reset();
  EXPECT_EQ(StgCreateDocfile(wide(path).c_str(), kRW, 0, stg.put()), STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(StgIsStorageFile(wide(path).c_str()), S_OK);
  EXPECT_EQ(StgIsStorageFile(wide(path.parent_path() / "none").c_str()), STG_E_FILENOTFOUND);
  qdx::test::writeFile(path.parent_path() / "text.txt", "just some text");
  EXPECT_EQ(StgIsStorageFile(wide(path.parent_path() / "text.txt").c_str()), S_FALSE);
  EXPECT_EQ(StgOpenStorage(wide(path.parent_path() / "text.txt").c_str(), nullptr, kRW, nullptr, 0,
                           stg.put()),
            STG_E_FILEALREADYEXISTS);
  // Created files hold a user's data: owner only.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(CompoundFile, ExclusiveOpenRefusesOthersInThisAndOtherProcesses) {
  const auto path = newPath();
  auto root = createFile(path);
  writeStream(root.get(), u"A", "keep me");
  ComPtr<IStorage> second;
  EXPECT_EQ(StgOpenStorage(wide(path).c_str(), nullptr, kRW, nullptr, 0, second.put()),
            STG_E_SHAREVIOLATION);
  EXPECT_EQ(StgOpenStorage(wide(path).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_NONE, nullptr,
                           0, second.put()),
            STG_E_SHAREVIOLATION);
  // Creating over a file in use must neither succeed nor empty it.
  EXPECT_EQ(StgCreateDocfile(wide(path).c_str(), kCreate, 0, second.put()), STG_E_SHAREVIOLATION);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ComPtr<IStorage> stg;
    const HRESULT hr = StgOpenStorage(wide(path).c_str(), nullptr, kRW, nullptr, 0, stg.put());
    _exit(hr == STG_E_SHAREVIOLATION ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // Released, the file opens again with its content intact.
  root.reset();
  auto again = openFile(path);
  EXPECT_EQ(readStream(again.get(), u"A"), "keep me");
}

// Opening a FIFO for reading would wait for a writer for ever: every entry point
// refuses anything but a regular file without waiting. A helper thread unblocks a
// stuck open after a while, so a regression fails instead of hanging.
TEST(CompoundFile, FifoIsRefusedWithoutWaiting) {
  const auto path = newPath("pipe.cfb");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::atomic<bool> done{false}, rescued{false};
  std::thread rescuer([&] {
    if (qdx::test::waitUntil([&] { return done.load(); })) return;
    while (!done) {
      rescued = true;
      const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  ComPtr<IStorage> stg;
  const HRESULT opened = StgOpenStorage(wide(path).c_str(), nullptr,
                                        STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, stg.put());
  const HRESULT tested = StgIsStorageFile(wide(path).c_str());
  done = true;
  rescuer.join();
  EXPECT_FALSE(rescued);
  EXPECT_EQ(opened, STG_E_ACCESSDENIED);
  EXPECT_EQ(tested, STG_E_ACCESSDENIED);
}

// Creating over a name never follows a link planted there, dangling or not.
TEST(CompoundFile, CreateDoesNotFollowASymbolicLink) {
  const auto dir = qdx::test::makeTempDir("stg");
  qdx::test::writeFile(dir / "victim", "precious");
  std::filesystem::create_symlink(dir / "victim", dir / "link.cfb");
  std::filesystem::create_symlink(dir / "absent", dir / "dangling.cfb");
  ComPtr<IStorage> stg;
  EXPECT_EQ(StgCreateDocfile(wide(dir / "link.cfb").c_str(), kCreate, 0, stg.put()),
            STG_E_ACCESSDENIED);
  EXPECT_EQ(StgCreateDocfile(wide(dir / "dangling.cfb").c_str(), kCreate, 0, stg.put()),
            STG_E_ACCESSDENIED);
  EXPECT_EQ(qdx::test::readFile(dir / "victim"), "precious");
  EXPECT_FALSE(std::filesystem::exists(dir / "absent"));
}

TEST(CompoundFile, ReleasingTheRootRevertsOpenElements) {
  const auto path = newPath();
  auto root = createFile(path);
  ComPtr<IStream> s;
  ASSERT_EQ(root->CreateStream(u"A", kCreate, 0, 0, s.put()), S_OK);
  root.reset();
  EXPECT_EQ(s->Write("x", 1, nullptr), STG_E_REVERTED);
  auto again = openFile(path);  // and the file is no longer held
  EXPECT_TRUE(again);
}

// The trees we write are balanced red-black trees for any number of children.
TEST(DirectoryTree, BuildsValidRedBlackTrees) {
  for (std::size_t n = 0; n < 300; ++n) {
    std::vector<DirEntry> entries(n);
    std::vector<std::uint32_t> sorted(n);
    for (std::size_t i = 0; i < n; ++i) sorted[i] = static_cast<std::uint32_t>(i);
    const std::uint32_t root = buildTree(entries, sorted);
    // Returns the black height; checks order (by id, since sorted is the identity).
    std::function<int(std::uint32_t, long, long)> check = [&](std::uint32_t id, long lo, long hi) {
      if (id == kNoStream) return 1;
      EXPECT_TRUE(static_cast<long>(id) > lo && static_cast<long>(id) < hi) << n;
      const DirEntry& e = entries[id];
      if (e.colour == kRed) {
        if (e.left != kNoStream) {
          EXPECT_EQ(entries[e.left].colour, kBlack) << n;
        }
        if (e.right != kNoStream) {
          EXPECT_EQ(entries[e.right].colour, kBlack) << n;
        }
      }
      const int l = check(e.left, lo, id), r = check(e.right, id, hi);
      EXPECT_EQ(l, r) << "black height differs, n=" << n;
      return l + (e.colour == kBlack ? 1 : 0);
    };
    if (n) {
      EXPECT_EQ(entries[root].colour, kBlack) << n;
    }
    check(root, -1, static_cast<long>(n));
  }
}

TEST(DirectoryTree, NamesCompareByLengthThenUpperCase) {
  EXPECT_LT(compareNames(u"Zz", u"aaa"), 0);
  EXPECT_EQ(compareNames(u"abc", u"ABC"), 0);
  EXPECT_LT(compareNames(u"abc", u"abd"), 0);
  EXPECT_EQ(compareNames(u"\u00e9t\u00e9", u"\u00c9T\u00c9"), 0);
  EXPECT_FALSE(isValidName(u""));
  EXPECT_FALSE(isValidName(u"a:b"));
  EXPECT_FALSE(isValidName(u"a!b"));
  EXPECT_TRUE(isValidName(u"\005SummaryInformation"));
}

}  // namespace
}  // namespace qdx::storage::test
