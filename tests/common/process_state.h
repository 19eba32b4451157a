// Checks that every case leaves the test process as it found it, so that a program
// run whole behaves as each of its cases run alone: the test thread's COM apartment,
// the current folder, the environment and the temporary folder are noted before a
// case and compared after it. A difference is printed under the case's name; with
// QDX_TEST_STRICT_STATE=1 it also fails the program. Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace qdx::test {

class ProcessStateCheck : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo& info) override;
  void OnTestEnd(const testing::TestInfo& info) override;
  // The number of cases that changed the process.
  int changedCount() const { return m_changed; }

 private:
  struct State {
    bool apartment = false;
    std::filesystem::path currentDir;
    std::set<std::string> environment;
    std::set<std::string> tempEntries;
  };
  static State capture();

  State m_before;
  int m_changed = 0;
};

}  // namespace qdx::test
