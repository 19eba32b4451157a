// qdxhost --help: the program's own list of commands, and every command's and
// sub-command's --help, which prints that command's own usage and a line per option
// its usage names, and succeeds wherever it stands on the line; a wrong option fails
// with a message that names it.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/test_support.h"

namespace qdx::test {
namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) all.push_back(line);
  return all;
}

// The names a list prints as "  PREFIXNAME ARGS" lines.
std::set<std::string> listed(const std::string& args, const std::string& prefix) {
  std::string out;
  EXPECT_EQ(runProgram("qdxhost", args, &out), 0) << out;
  std::set<std::string> names;
  for (const std::string& line : lines(out))
    if (line.rfind("  " + prefix, 0) == 0) {
      const std::size_t start = 2 + prefix.size();
      names.insert(prefix + line.substr(start, line.find(' ', start) - start));
    }
  return names;
}

// Every command a user can name, sub-commands by their full names.
const std::vector<std::string> kCommands = {
    "register",
    "db",
    "db init",
    "db schema",
    "doc",
    "doc new",
    "doc show",
    "merge",
    "gui",
    "gui addressbook",
    "gui faxoptions",
    "gui labels",
    "gui library",
    "gui mailmerge",
    "gui select-name",
    "gui select-names",
    "gui select-printer",
    "gui address-type",
    "gui script",
    "gui templates",
    "gui word",
};

TEST(HostHelpTest, TheTableHoldsEveryCommandTheProgramLists) {
  std::set<std::string> known(kCommands.begin(), kCommands.end());
  for (const std::string& name : listed("--help", "")) EXPECT_TRUE(known.contains(name)) << name;
  for (const std::string& name : listed("gui --help", "gui "))
    EXPECT_TRUE(known.contains(name)) << name;
}

TEST(HostHelpTest, EveryCommandsHelpIsItsOwnWithALinePerOption) {
  for (const std::string& command : kCommands) {
    for (const std::string& args : {command + " --help", command + " --template X --help"}) {
      SCOPED_TRACE(args);
      std::string out;
      ASSERT_EQ(runProgram("qdxhost", args, &out), 0) << out;
      const std::vector<std::string> printed = lines(out);
      ASSERT_FALSE(printed.empty());
      const std::string usage = "usage: qdxhost " + command;
      EXPECT_EQ(printed[0].rfind(usage, 0), 0u) << out;
      // Its own usage, not a neighbour's whose name starts alike (select-name, -names).
      EXPECT_TRUE(printed[0].size() == usage.size() || printed[0][usage.size()] == ' ') << out;
      EXPECT_EQ(out.find("unknown"), std::string::npos) << out;
      // Each option the usage line names has its own line below it.
      std::istringstream words(printed[0]);
      for (std::string word; words >> word;) {
        const std::size_t start = word.find("--");
        if (start == std::string::npos) continue;
        const std::size_t end = word.find_first_not_of("-abcdefghijklmnopqrstuvwxyz", start);
        const std::string option = word.substr(start, end - start);
        if (option == "--") continue;
        bool described = false;
        for (std::size_t k = 1; k < printed.size(); ++k)
          described = described || printed[k].rfind("  " + option + " ", 0) == 0;
        EXPECT_TRUE(described) << option << " in\n" << out;
      }
    }
  }
}

// -h is --help's short form, for the program as for each command.
TEST(HostHelpTest, TheShortFormAsksForHelpToo) {
  for (const std::string& args : {std::string("-h"), std::string("merge -h"), std::string("db -h"),
                                  std::string("gui -h"), std::string("gui labels -h")}) {
    SCOPED_TRACE(args);
    std::string out;
    EXPECT_EQ(runProgram("qdxhost", args, &out), 0) << out;
    EXPECT_EQ(out.rfind("usage: qdxhost", 0), 0u) << out;
    EXPECT_EQ(out.find("unknown"), std::string::npos) << out;
  }
}

// The browser stand-in a page's user starts by hand answers both forms as well.
TEST(HostHelpTest, TheBrowserAnswersBothFormsOfHelp) {
  for (const char* args : {"-h", "--help"}) {
    SCOPED_TRACE(args);
    std::string out;
    EXPECT_EQ(runProgram("qdxbrowser", args, &out), 0) << out;
    EXPECT_EQ(out.rfind("usage: qdxbrowser", 0), 0u) << out;
  }
}

TEST(HostHelpTest, AWrongOptionFailsNamingIt) {
  for (const std::string& command : kCommands) {
    SCOPED_TRACE(command);
    std::string out;
    EXPECT_EQ(runProgram("qdxhost", command + " --no-such-option", &out), 2) << out;
    EXPECT_NE(out.find("'--no-such-option'"), std::string::npos) << out;
  }
  // An option without its value is named with what it needs.
  struct Case {
    std::string args, printed;
  } cases[] = {
      {"merge --template", "--template needs a value (NAME)"},
      {"db init --contacts", "--contacts needs a value (N)"},
      {"gui labels --group", "--group needs a value (NAME)"},
      {"gui mailmerge --create-document LETTER C1", "--create-document needs values"},
      // An option given empty is named as such, not as one missing.
      {"merge --template 'Contact Letter' --contacts '' --out out",
       "--contacts needs at least one contact id"},
      {"merge --template 'Contact Letter' --group '' --out out", "--group needs a group's name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out;
    EXPECT_EQ(runProgram("qdxhost", c.args, &out), 2) << out;
    EXPECT_NE(out.find(c.printed), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace qdx::test
