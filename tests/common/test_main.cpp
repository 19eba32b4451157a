// Runs the test cases of one executable inside a private QDX_ROOT tree that is
// removed afterwards, so no test sees another's registry, folders or files.
// Qt runs on its offscreen platform.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  std::string pattern = (std::filesystem::temp_directory_path() / "qdx-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 2;
  const std::string root = pattern;
  setenv("QDX_ROOT", root.c_str(), 1);
  // No test needs a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const int rc = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return rc;
}
