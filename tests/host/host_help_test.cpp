// qdxhost --help: the program's own list of commands, and every command's --help,
// which prints that command's usage and succeeds wherever it stands on the line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/common/test_support.h"

namespace qdx::test {
namespace {

// The command names the program lists ("  NAME ARGS" lines after the first).
std::vector<std::string> listedCommands() {
  std::string out;
  EXPECT_EQ(runProgram("qdxhost", "--help", &out), 0) << out;
  std::vector<std::string> names;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind("  ", 0) == 0) names.push_back(line.substr(2, line.find(' ', 2) - 2));
  return names;
}

TEST(HostHelpTest, EveryCommandPrintsItsUsageForHelpAndSucceeds) {
  const std::vector<std::string> names = listedCommands();
  ASSERT_GE(names.size(), 4u);
  for (const std::string& name : names) {
    for (const std::string& args : {name + " --help", name + " --template X --help"}) {
      std::string out;
      EXPECT_EQ(runProgram("qdxhost", args, &out), 0) << args << ": " << out;
      EXPECT_EQ(out.rfind("usage: qdxhost " + name + " ", 0), 0u) << args << ": " << out;
      EXPECT_EQ(out.find("unknown"), std::string::npos) << args << ": " << out;
    }
  }
}

TEST(HostHelpTest, AWrongArgumentStillFailsWithTheUsage) {
  std::string out;
  EXPECT_EQ(runProgram("qdxhost", "merge --no-such-option", &out), 2);
  EXPECT_NE(out.find("unknown argument '--no-such-option'"), std::string::npos) << out;
  EXPECT_NE(out.find("usage: qdxhost merge "), std::string::npos) << out;
}

}  // namespace
}  // namespace qdx::test
