// File security: captured from a probe in the target folder, applied to its files only.
#include "shared/file_security.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/base/unicode.h"
#include "tests/common/test_support.h"
#include "tests/common/unprivileged.h"

namespace {

namespace fs = std::filesystem;

qdx::WideString wide(const fs::path& p) {
  return qdx::utf8ToUtf16(p.string());
}

mode_t modeOf(const fs::path& p) {
  struct stat info;
  EXPECT_EQ(::stat(p.c_str(), &info), 0);
  return info.st_mode & 07777;
}

std::string messageOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const qdx::EFileSecurityError& e) {
    return qdx::utf16ToUtf8(e.WideMessage());
  }
  return "no error";
}

TEST(FileSecurity, CapturesWhatANewFileOfTheFolderGetsAndAppliesIt) {
  qdx::test::alsoRunUnprivileged();
  const fs::path folder = qdx::test::makeTempDir("attachments");
  const mode_t oldMask = ::umask(027);
  qdx::TFileSecurity security(wide(folder));
  ::umask(oldMask);
  EXPECT_EQ(security.Mode(), 0640u);
  EXPECT_EQ(security.Owner(), ::geteuid());
  EXPECT_EQ(security.Folder().back(), u'/');
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 0)
      << "the probe file is left behind";

  const fs::path merged = folder / "Letter.docx";
  qdx::test::writeFile(merged, "x");
  fs::permissions(merged, fs::perms::owner_read | fs::perms::owner_write);
  security.ApplyDefaultSecurityTo(wide(merged));
  EXPECT_EQ(modeOf(merged), 0640u);
}

TEST(FileSecurity, RefusesMissingFoldersFilesAndOtherFolders) {
  const fs::path folder = qdx::test::makeTempDir("attachments");
  EXPECT_EQ(messageOf([&] { qdx::TFileSecurity s(wide(folder / "missing")); }),
            "TFileSecurity.Create failed because the directory \"" + (folder / "missing").string() +
                "\" could not be found.");

  qdx::TFileSecurity security(wide(folder));
  const fs::path absent = folder / "absent.doc";
  EXPECT_EQ(
      messageOf([&] { security.ApplyDefaultSecurityTo(wide(absent)); }),
      "ApplyDefaultSecurityTo failed. The file \"" + absent.string() + "\" could not be found.");

  fs::create_directory(folder / "sub");
  const fs::path nested = folder / "sub" / "a.doc";
  qdx::test::writeFile(nested, "x");
  EXPECT_EQ(messageOf([&] { security.ApplyDefaultSecurityTo(wide(nested)); }),
            "The directory for the file \"" + nested.string() +
                "\" is different than the directory defined in the constructor \"" +
                folder.string() + "/\".");
}

TEST(FileSecurity, ALinkInTheFolderDoesNotCarryTheChangeElsewhere) {
  qdx::test::alsoRunUnprivileged();
  const fs::path folder = qdx::test::makeTempDir("attachments");
  const fs::path outside = qdx::test::makeTempDir("private") / "secret.txt";
  qdx::test::writeFile(outside, "s");
  fs::permissions(outside, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(outside, folder / "link.txt");
  qdx::TFileSecurity security(wide(folder));
  EXPECT_THROW(security.ApplyDefaultSecurityTo(wide(folder / "link.txt")), qdx::EFileSecurityError);
  EXPECT_EQ(modeOf(outside), 0600u);
}

}  // namespace
