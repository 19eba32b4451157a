#include "document/doc_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/base/unicode.h"
#include "platform/win/files.h"
#include "tests/common/test_support.h"
#include "tests/common/unprivileged.h"

namespace qdx::doc {
namespace {

namespace fs = std::filesystem;
constexpr CLSID kMergeDocument = qdx::makeGuid("{9461E875-454A-4878-8855-A86A904F6B5A}");

std::u16string wide(const fs::path& p) {
  return utf8ToUtf16(p.string());
}

std::string bytes(std::size_t n, char seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7 + i / 251);
  return s;
}

void put(TDocFileStorage& stg, const std::u16string& name, const std::string& data) {
  auto s = stg.CreateStream(name, kCreateMode);
  ASSERT_TRUE(s) << stg.LastError();
  s->WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
}

std::string get(TDocFileStorage& stg, const std::u16string& name) {
  auto s = stg.OpenStream(name, kOpenMode);
  if (!s) return "<missing>";
  std::string data(static_cast<std::size_t>(s->Size()), '\0');
  s->ReadBuffer(data.data(), static_cast<std::int64_t>(data.size()));
  return data;
}

bool hasScratchFiles(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("ole_", 0) == 0) return true;
  return false;
}

// A merge document of about 300 KB whose big stream was then deleted.
fs::path documentWithFreeSpace(const fs::path& dir) {
  const fs::path file = dir / "doc.qmd";
  auto stg = CreateDocfile(wide(file), kCreateMode);
  EXPECT_TRUE(stg);
  EXPECT_TRUE(stg->SetClass(kMergeDocument));
  put(*stg, u"PlainText", "hello");
  put(*stg, u"WordTemplate", bytes(300000, 1));
  put(*stg, u"Attachments", bytes(5000, 2));
  EXPECT_TRUE(stg->DestroyElement(u"WordTemplate"));
  EXPECT_TRUE(stg->Commit(STGC_DEFAULT));
  return file;
}

TEST(DocFile, IsStorageFile) {
  const fs::path dir = qdx::test::makeTempDir("docfile");
  qdx::test::writeFile(dir / "text.txt", "plain text");
  qdx::test::writeFile(dir / "empty", "");
  EXPECT_FALSE(IsStorageFile(wide(dir / "missing")));
  EXPECT_FALSE(IsStorageFile(wide(dir / "text.txt")));
  EXPECT_FALSE(IsStorageFile(wide(dir / "empty")));
  EXPECT_TRUE(CreateDocfile(wide(dir / "doc.qmd"), kCreateMode));
  EXPECT_TRUE(IsStorageFile(wide(dir / "doc.qmd")));
  EXPECT_FALSE(OpenDocfile(wide(dir / "text.txt"), kOpenMode));
}

TEST(DocFile, StorageOperations) {
  const fs::path dir = qdx::test::makeTempDir("docfile");
  auto stg = CreateDocfile(wide(dir / "doc.qmd"), kCreateMode);
  ASSERT_TRUE(stg);
  EXPECT_TRUE(stg->SetClass(kMergeDocument));
  EXPECT_EQ(stg->GetClassID(), kMergeDocument);

  // Open or create: created empty when missing, opened unchanged when present.
  auto created = stg->OpenOrCreateStream(u"RichText", kOpenMode, kCreateMode);
  ASSERT_TRUE(created);
  EXPECT_EQ(created->Size(), 0);
  created->WriteBuffer("abc", 3);
  created.reset();
  auto opened = stg->OpenOrCreateStream(u"RichText", kOpenMode, kCreateMode);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->Size(), 3);
  EXPECT_EQ(opened->Position(), 0);
  opened.reset();

  EXPECT_FALSE(stg->OpenStream(u"Missing", kOpenMode));
  EXPECT_EQ(stg->LastError(), storage::errorMessage(STG_E_FILENOTFOUND));
  EXPECT_FALSE(stg->DestroyElement(u"Missing"));
  EXPECT_FALSE(stg->LastError().empty());
  EXPECT_TRUE(stg->DestroyElement(u"RichText"));
  EXPECT_EQ(stg->LastError(), "");

  TDocFileStorage nil(nullptr);
  EXPECT_EQ(nil.LastError(), "Storage is nil");
  EXPECT_FALSE(nil.OpenStream(u"x", kOpenMode));
  EXPECT_FALSE(nil.Commit(0));
  EXPECT_EQ(nil.GetClassID(), GUID_NULL);
}

TEST(DocFile, StreamOperations) {
  const fs::path dir = qdx::test::makeTempDir("docfile");
  auto stg = CreateDocfile(wide(dir / "doc.qmd"), kCreateMode);
  ASSERT_TRUE(stg);
  auto s = stg->CreateStream(u"S", kCreateMode);
  ASSERT_TRUE(s);
  const std::string data = bytes(150, 3);
  EXPECT_EQ(s->Write(data.data(), 150), 150);
  EXPECT_EQ(s->Seek(100, soFromBeginning), 100);
  s->SetSize(0);  // the position follows the end back
  EXPECT_EQ(s->Position(), 0);
  EXPECT_EQ(s->Size(), 0);
  EXPECT_EQ(s->Seek(-1, soFromBeginning), -1);
  EXPECT_FALSE(s->LastError().empty());
  char c;
  EXPECT_EQ(s->Read(&c, 1), 0);
  EXPECT_THROW(s->ReadBuffer(&c, 1), EReadError);

  TDocFileStream nil(nullptr);
  EXPECT_EQ(nil.LastError(), "Stream is nil!");
  EXPECT_EQ(nil.Read(&c, 1), -1);
  EXPECT_EQ(nil.LastError(), "Stream is nil");
  EXPECT_EQ(nil.Write(&c, 1), -1);
  EXPECT_EQ(nil.Seek(0, soFromEnd), -1);
  EXPECT_THROW(nil.WriteBuffer(&c, 1), EWriteError);
}

TEST(DocFile, CompressDropsFreeSpaceAndKeepsEverythingElse) {
  qdx::test::alsoRunUnprivileged();
  const fs::path dir = qdx::test::makeTempDir("compress");
  const fs::path file = documentWithFreeSpace(dir);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const auto before = fs::file_size(file);
  EXPECT_GT(before, 300000u);

  ASSERT_TRUE(CompressDocfile(wide(file)));
  EXPECT_LT(fs::file_size(file), 20000u);
  EXPECT_FALSE(hasScratchFiles(dir));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  auto stg = OpenDocfile(wide(file), kOpenMode);
  ASSERT_TRUE(stg);
  EXPECT_EQ(stg->GetClassID(), kMergeDocument);
  EXPECT_EQ(get(*stg, u"PlainText"), "hello");
  EXPECT_EQ(get(*stg, u"Attachments"), bytes(5000, 2));
  EXPECT_EQ(get(*stg, u"WordTemplate"), "<missing>");
}

TEST(DocFile, CompressFailsOnAFileInUseAndLeavesItAlone) {
  const fs::path dir = qdx::test::makeTempDir("compress");
  const fs::path file = documentWithFreeSpace(dir);
  const std::string original = qdx::test::readFile(file);
  auto holder = OpenDocfile(wide(file), kOpenMode);
  ASSERT_TRUE(holder);
  EXPECT_FALSE(CompressDocfile(wide(file)));
  EXPECT_EQ(qdx::test::readFile(file), original);
  EXPECT_FALSE(hasScratchFiles(dir));
  EXPECT_FALSE(CompressDocfile(wide(dir / "missing.qmd")));
  EXPECT_FALSE(hasScratchFiles(dir));
}

TEST(DocFile, CompressOnAFullDiskKeepsTheOriginal) {
  const fs::path dir = qdx::test::makeTempDir("compress");
  const fs::path file = dir / "doc.qmd";
  {
    auto stg = CreateDocfile(wide(file), kCreateMode);
    ASSERT_TRUE(stg);
    put(*stg, u"Keep", bytes(200000, 4));
    put(*stg, u"Drop", bytes(10000, 5));
    ASSERT_TRUE(stg->DestroyElement(u"Drop"));
  }
  const std::string original = qdx::test::readFile(file);
  // A child process whose files may not grow past 64 KB stands in for a full disk.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{65536, 65536};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(CompressDocfile(wide(file)) ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "compress reported success on a full disk";
  EXPECT_EQ(qdx::test::readFile(file), original);
  EXPECT_FALSE(hasScratchFiles(dir));
}

TEST(DocFile, TempFileName) {
  // Always in the platform's temporary folder, which follows QDX_ROOT.
  const std::string name = GetTempFileName("ole_");
  EXPECT_EQ(fs::path(name).parent_path(), qdx::tempFolder());
  EXPECT_EQ(fs::file_size(name), 0u);
  EXPECT_EQ(fs::path(name).filename().string().rfind("ole_", 0), 0u);
  const std::string other = GetTempFileName("ole_");
  EXPECT_NE(other, name);
  // The temporary folder is the process's: the next case finds it as this one did.
  fs::remove(name);
  fs::remove(other);
}

}  // namespace
}  // namespace qdx::doc
