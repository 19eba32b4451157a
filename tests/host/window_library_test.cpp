// qdxhost loads its window library only when a window is asked for: without the
// library, a merge to files and the program's help run as ever, and every windowed
// command fails naming the library it could not load.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/common/test_support.h"

namespace qdx::test {
namespace {

namespace fs = std::filesystem;

TEST(HostWindowLibrary, OnlyWindowedCommandsLoadIt) {
  const fs::path dir = makeTempDir("nowindows");
  const fs::path db = dir / "crm.db";
  std::string out;
  ASSERT_EQ(runProgram("qdxhost", "db init " + quoted(db), &out), 0) << out;
  ASSERT_EQ(runProgram("qdxhost", "register", &out), 0) << out;
  // The program looks for the library beside the platform library: a copy of that,
  // found first, has none beside it.
  const fs::path lib = makeTempDir("lib");
  fs::copy_file(libDir() / "libqdxplatform.so", lib / "libqdxplatform.so");
  const ScopedEnv path("LD_LIBRARY_PATH", lib.c_str());
  const std::string job = "--db " + quoted(db) +
                          " --template 'Contact Letter' --contacts CQDX10000001 --out " +
                          quoted(dir / "letters");

  ASSERT_EQ(runProgram("qdxhost", "merge " + job, &out), 0) << out;
  EXPECT_NE(out.find("merged documents in"), std::string::npos) << out;
  ASSERT_EQ(runProgram("qdxhost", "--help", &out), 0) << out;
  EXPECT_NE(out.find("\n  gui COMMAND"), std::string::npos) << out;

  const std::string missing =
      "The host window library \"" + (lib / "libqdxhostgui.so").string() + "\" could not be loaded";
  for (const std::string& command :
       {"gui templates --db " + quoted(db), std::string("gui --help"), "merge --gui " + job}) {
    EXPECT_EQ(runProgram("qdxhost", command, &out), 1) << command << "\n" << out;
    EXPECT_NE(out.find(missing), std::string::npos) << command << "\n" << out;
  }
}

}  // namespace
}  // namespace qdx::test
