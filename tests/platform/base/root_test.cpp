// The platform's folders follow the environment they come from, whenever it changes,
// and folders are made private only where they are missing.
#include "platform/base/root.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/common/test_support.h"
#include "tests/common/unprivileged.h"

namespace qdx {
namespace {

namespace fs = std::filesystem;

TEST(PlatformFolders, FollowTheEnvironmentAsItChanges) {
  const fs::path one = test::makeTempDir("root-one");
  const fs::path two = test::makeTempDir("root-two");
  {
    test::ScopedEnv root("QDX_ROOT", one.c_str());
    EXPECT_EQ(platformPath(PlatformDir::Machine, "registry"), one / "machine" / "qdx" / "registry");
    EXPECT_EQ(platformDir(PlatformDir::Config), one / "config");
    test::ScopedEnv other("QDX_ROOT", two.c_str());
    EXPECT_EQ(platformPath(PlatformDir::Machine, "registry"), two / "machine" / "qdx" / "registry");
    EXPECT_EQ(platformDir(PlatformDir::Config), two / "config");
  }
  {
    // A relative root lies below the working folder of the moment.
    test::ScopedEnv root("QDX_ROOT", "rel");
    const fs::path before = fs::current_path();
    fs::current_path(one);
    EXPECT_EQ(platformPath(PlatformDir::Data, "mail"), one / "rel" / "data" / "qdx" / "mail");
    fs::current_path(two);
    EXPECT_EQ(platformPath(PlatformDir::Data, "mail"), two / "rel" / "data" / "qdx" / "mail");
    fs::current_path(before);
  }
  test::ScopedEnv noRoot("QDX_ROOT", nullptr);
  struct Case {
    PlatformDir which;
    const char* variable;
  } cases[] = {
      {PlatformDir::Data, "XDG_DATA_HOME"},   {PlatformDir::Config, "XDG_CONFIG_HOME"},
      {PlatformDir::Cache, "XDG_CACHE_HOME"}, {PlatformDir::Runtime, "XDG_RUNTIME_DIR"},
      {PlatformDir::Temp, "TMPDIR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    test::ScopedEnv first(c.variable, one.c_str());
    EXPECT_EQ(platformPath(c.which, "sub"), one / "qdx" / "sub");
    test::ScopedEnv second(c.variable, two.c_str());
    EXPECT_EQ(platformPath(c.which, "sub"), two / "qdx" / "sub");
  }
  // Without their own variables, the user's folders lie in the home folder.
  test::ScopedEnv data("XDG_DATA_HOME", nullptr);
  test::ScopedEnv home("HOME", one.c_str());
  EXPECT_EQ(platformDir(PlatformDir::Data), one / ".local" / "share");
  test::ScopedEnv otherHome("HOME", two.c_str());
  EXPECT_EQ(platformDir(PlatformDir::Data), two / ".local" / "share");
}

TEST(PlatformFolders, OnlyMissingFoldersAreMadeOwnerOnly) {
  test::alsoRunUnprivileged();
  const fs::path base = test::makeTempDir("folders");
  const fs::path shared = base / "shared";
  fs::create_directory(shared);
  ::chmod(shared.c_str(), 0755);
  createPrivateDirectories(shared / "a" / "b");
  createPrivateDirectories(shared);  // there already: left as it is
  struct stat st {};
  ASSERT_EQ(::stat(shared.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  for (const fs::path& made : {shared / "a", shared / "a" / "b"}) {
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  // A file where a folder should be is an error, not a folder.
  test::writeFile(base / "file", "x");
  EXPECT_THROW(createPrivateDirectories(base / "file"), fs::filesystem_error);
  EXPECT_THROW(createPrivateDirectories(base / "file" / "below"), fs::filesystem_error);
}

}  // namespace
}  // namespace qdx
