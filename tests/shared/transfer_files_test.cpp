// The file, folder and variant routines of the transfers that move documents.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "platform/base/exception.h"
#include "platform/base/unicode.h"
#include "platform/win/files.h"
#include "shared/transfer_util.h"
#include "tests/common/test_support.h"
#include "tests/common/unprivileged.h"

namespace qdx {
namespace {

TEST(TransferFiles, NetworkAndLocalPathForms) {
  EXPECT_EQ(GetUNCServerName(u"//fileserver/share/docs"), u"fileserver");
  EXPECT_EQ(GetUNCServerName(u"//fileserver"), u"fileserver");
  EXPECT_EQ(GetUNCServerName(u"/home/user/docs"), u"");
  EXPECT_EQ(GetUNCServerName(u"docs"), u"");
  EXPECT_TRUE(IsDrivePath(u"/home/user"));
  EXPECT_FALSE(IsDrivePath(u"/"));
  EXPECT_FALSE(IsDrivePath(u"//fileserver/share"));
  EXPECT_FALSE(IsDrivePath(u"relative/path"));
  const std::string host = GetLocalComputerName();
  ASSERT_FALSE(host.empty());
  EXPECT_EQ(host.find('.'), std::string::npos);
  std::string shouted = host;
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(IsLocalComputerName(shouted));
  EXPECT_FALSE(IsLocalComputerName(host + "x"));
  const auto folder = test::makeTempDir("unc");
  const std::u16string expanded = ExpandUNCFolder(wideFromPath(folder));
  EXPECT_EQ(expanded, wideFromPath(folder) + u"/");  // a local folder stays as it is
}

TEST(TransferFiles, SizesDatesAndSilentDeletes) {
  const auto folder = test::makeTempDir("files");
  const auto file = folder / "doc.txt";
  std::ofstream(file) << "twelve bytes";
  const std::u16string name = wideFromPath(file);
  EXPECT_EQ(GetFileSizeByName(name), 12);
  EXPECT_EQ(GetFileSizeByName(name + u".missing"), -1);

  // 1 March 2024 10:15:31 local: the file date keeps two-second steps.
  const DATE set = 45352.0 + (10 * 3600 + 15 * 60 + 31) / 86400.0;
  ASSERT_EQ(SetFileDateTime(name, set), 0);
  EXPECT_DOUBLE_EQ(GetFileDateTime(name), 45352.0 + (10 * 3600 + 15 * 60 + 30) / 86400.0);
  EXPECT_THROW(GetFileDateTime(name + u".missing"), EConvertError);
  EXPECT_EQ(SetFileDateTime(name + u".missing", set), ENOENT);

  EXPECT_EQ(ShellDeleteFile(name), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(ShellDeleteFile(name), ENOENT);
}

TEST(TransferFiles, PathsStayInsideTheirFolder) {
  const auto folder = test::makeTempDir("inside");
  std::filesystem::create_directories(folder / "lib" / "sub");
  std::filesystem::create_directory_symlink(folder, folder / "lib" / "up");
  const std::u16string lib = wideFromPath(folder / "lib");
  EXPECT_TRUE(PathLiesInside(lib, lib + u"/sub/file.txt"));
  EXPECT_TRUE(PathLiesInside(lib + u"/", lib + u"/new.txt"));
  EXPECT_FALSE(PathLiesInside(lib, lib));
  EXPECT_FALSE(PathLiesInside(lib, lib + u"/../secret.txt"));
  EXPECT_FALSE(PathLiesInside(lib, lib + u"/sub/../../secret.txt"));
  EXPECT_FALSE(PathLiesInside(lib, lib + u"/up/secret.txt"));  // a link out of the folder
  EXPECT_FALSE(PathLiesInside(lib, lib + u"x/file.txt"));      // a sibling with a longer name
  EXPECT_FALSE(PathLiesInside(u"", lib + u"/file.txt"));
}

// A job's folder of the shared store has a predictable name: whatever another planted
// there (a folder, even an open one, a link, a file) is never used; the job's folder
// takes the next free name. Uploads of one job in several requests (reuseOwn) use a
// folder of their own user that others cannot write into.
TEST(TransferFiles, JobStoreFolderTakesTheNextFreeName) {
  namespace fs = std::filesystem;
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* label;
    const char* planted;  // what is at "U1 (time) 7" already
    bool reuseOwn;
    const char* used;  // the job's folder then
  };
  for (const Case& c : {
           Case{"nothing there", "", false, "U1 (time) 7"},
           Case{"a folder", "folder", false, "U1 (time) 7 (2)"},
           Case{"a folder open to all", "open folder", true, "U1 (time) 7 (2)"},
           Case{"a link to a folder", "link", true, "U1 (time) 7 (2)"},
           Case{"a file", "file", true, "U1 (time) 7 (2)"},
           Case{"another owner's folder", "other owner", true, "U1 (time) 7 (2)"},
           Case{"our own folder, reused", "own", true, "U1 (time) 7"},
           Case{"our own folder, not for a new job", "own", false, "U1 (time) 7 (2)"},
       }) {
    SCOPED_TRACE(c.label);
    if (std::string_view(c.planted) == "other owner" && !root) continue;  // needs chown
    const fs::path store = test::makeTempDir("store");
    const fs::path merge = store / "Mail Merge";
    fs::create_directories(merge);
    const fs::path at = merge / "U1 (time) 7";
    const fs::path elsewhere = test::makeTempDir("elsewhere");
    const std::string_view planted = c.planted;
    if (planted == "folder" || planted == "own") fs::create_directory(at);
    if (planted == "own") fs::permissions(at, fs::perms(0755));
    if (planted == "open folder" || planted == "other owner") {
      fs::create_directory(at);
      fs::permissions(at, fs::perms(0777));
    }
    if (planted == "other owner") {
      const passwd* nobody = ::getpwnam("nobody");
      ASSERT_NE(nobody, nullptr);
      fs::permissions(at, fs::perms(0755));
      ASSERT_EQ(::chown(at.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    if (planted == "link") fs::create_directory_symlink(elsewhere, at);
    if (planted == "file") test::writeFile(at, "planted");
    std::u16string used;
    // A umask that leaves new folders open to the group.
    const mode_t mask = ::umask(002);
    const FolderHandle folder =
        OpenJobStoreFolder(wideFromPath(store), wideFromPath(at) + u"/", c.reuseOwn, used);
    ::umask(mask);
    EXPECT_EQ(used, wideFromPath(merge / c.used) + u"/");
    test::writeFile(fs::path("/proc/self/fd") / std::to_string(folder.fd()) / "letter.doc", "x");
    EXPECT_TRUE(fs::exists(merge / c.used / "letter.doc"));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    struct stat st {};
    ASSERT_EQ(::stat((merge / c.used).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    // A folder the server makes for its uploads is one the next request may use.
    if (c.reuseOwn) {
      EXPECT_EQ(st.st_mode & 022, 0u) << std::oct << st.st_mode;
    }
  }
  qdx::test::alsoRunUnprivileged();
}

// The numbered names are predictable: a store with the job's folder name and every one
// of "(2)" to "(999)" taken still gives the job a folder, under a random name; the
// uploads of one job, which name that folder once told it, use it again.
TEST(TransferFiles, JobStoreFolderOutlivesEveryNumberedNameTaken) {
  namespace fs = std::filesystem;
  const fs::path store = test::makeTempDir("store");
  const fs::path merge = store / "Mail Merge";
  fs::create_directories(merge);
  const std::string asked = "U1 (time) 7";
  // Links: a name taken also for a server, which takes a folder of its own user as its own.
  const fs::path elsewhere = test::makeTempDir("elsewhere");
  fs::create_directory_symlink(elsewhere, merge / asked);
  for (int n = 2; n < 1000; ++n)
    fs::create_directory_symlink(elsewhere, merge / (asked + " (" + std::to_string(n) + ")"));
  for (const bool reuseOwn : {false, true}) {
    SCOPED_TRACE(reuseOwn);
    std::u16string used;
    const FolderHandle folder =
        OpenJobStoreFolder(wideFromPath(store), wideFromPath(merge / asked) + u"/", reuseOwn, used);
    const fs::path made = pathFromWide(used).parent_path();
    EXPECT_EQ(made.parent_path(), merge);
    EXPECT_TRUE(isFreeFolderNameOf(made.filename().string(), asked)) << made;
    EXPECT_EQ(made.filename().string().back(), '}') << made;  // past the numbers
    EXPECT_TRUE(fs::is_empty(made));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    if (!reuseOwn) continue;
    std::u16string again;
    OpenJobStoreFolder(wideFromPath(store), used, true, again);
    EXPECT_EQ(again, used);
  }
}

TEST(TransferFiles, VarIfNullTakesTheDefaultForNullAndEmpty) {
  EXPECT_EQ(VarIfNull(Variant::null(), Variant(7)).toInt32(), 7);
  EXPECT_EQ(VarIfNull(Variant(), Variant(u"d")).toString(), u"d");
  EXPECT_EQ(VarIfNull(Variant(u"v"), Variant(u"d")).toString(), u"v");
}

}  // namespace
}  // namespace qdx
