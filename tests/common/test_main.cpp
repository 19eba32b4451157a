// Runs the test cases of one executable inside a private QDX_ROOT tree that is
// removed afterwards, so no test sees another's registry, folders or files. Every
// case should leave the process as it found it, or the program run whole passes or
// fails by the order of its cases: a case that does not is named, and with
// QDX_TEST_STRICT_STATE=1 fails the program. Qt runs on its offscreen platform.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "tests/common/process_state.h"
#include "tests/common/test_support.h"

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  std::string pattern = (std::filesystem::temp_directory_path() / "qdx-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 2;
  const std::string root = pattern;
  setenv("QDX_ROOT", root.c_str(), 1);
  // No test needs a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The listener list owns the check; it lives until the program ends. A process made
  // for one case ends with it: what that case leaves behind no other case sees.
  auto* check = new qdx::test::ProcessStateCheck;
  testing::UnitTest::GetInstance()->listeners().Append(check);
  int rc = RUN_ALL_TESTS();
  const char* strict = std::getenv("QDX_TEST_STRICT_STATE");
  if (check->changedCount() > 0 && strict && std::string(strict) == "1" &&
      !qdx::test::inFreshProcess()) {
    std::cout << "[ CHANGED  ] " << check->changedCount()
              << " case(s) did not leave the process as they found it\n";
    if (rc == 0) rc = 1;
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return rc;
}
