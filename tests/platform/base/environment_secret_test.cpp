#include "platform/base/environment_secret.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/common/test_support.h"

namespace qdx {
namespace {

constexpr char kName[] = "QDX_TEST_SESSION_SECRET";
constexpr char kValue[] = "7f3c-secret-value";

// What /proc/self/environ shows: the bytes of the block the process started with.
std::string environmentBlock() {
  return test::readFile("/proc/self/environ");
}

// The secret must come with the process, as a session does: set here, it reaches the
// block of the fresh process the case runs in.
TEST(EnvironmentSecret, IsGoneFromTheEnvironmentBlockOnceRead) {
  std::optional<test::ScopedEnv> given;
  if (!test::inFreshProcess()) given.emplace(kName, kValue);
  if (test::ranInFreshProcess()) return;
  ASSERT_NE(environmentBlock().find(kValue), std::string::npos) << "the block lacks the secret";

  EXPECT_EQ(takeEnvironmentSecret(kName), kValue);
  EXPECT_EQ(std::getenv(kName), nullptr);
  const std::string block = environmentBlock();
  EXPECT_EQ(block.find(kValue), std::string::npos);
  EXPECT_EQ(block.find(kName), std::string::npos);
  // Read again, there is nothing left.
  EXPECT_EQ(takeEnvironmentSecret(kName), "");
  // The variables as the case found them (the block keeps no copy).
  ::setenv(kName, kValue, 1);
}

// One set by the process itself lives in the C library's memory: it goes from the
// variables, and the block is left as it was.
TEST(EnvironmentSecret, OneSetByTheProcessIsTakenToo) {
  test::ScopedEnv set(kName, "set-by-the-process");
  EXPECT_EQ(takeEnvironmentSecret(kName), "set-by-the-process");
  EXPECT_EQ(std::getenv(kName), nullptr);
}

}  // namespace
}  // namespace qdx
