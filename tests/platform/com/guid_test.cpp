#include "platform/com/guid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace qdx {
namespace {

TEST(Guid, ParsesAndFormatsTheBracedForm) {
  constexpr GUID root = makeGuid("{9461E875-454A-4878-8855-A86A904F6B5A}");
  EXPECT_EQ(root.Data1, 0x9461E875u);
  EXPECT_EQ(root.Data4[7], 0x5A);
  auto parsed = parseGuid(u"{9461e875-454a-4878-8855-a86a904f6b5a}");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, root);
  EXPECT_EQ(guidToString(root), u"{9461E875-454A-4878-8855-A86A904F6B5A}");
}

TEST(Guid, RefusesMalformedText) {
  for (const char* bad :
       {"9461E875-454A-4878-8855-A86A904F6B5A", "{9461E875-454A-4878-8855-A86A904F6B5G}",
        "{9461E875-454A-4878-8855-A86A904F6B5}", "{9461E875+454A-4878-8855-A86A904F6B5A}"})
    EXPECT_FALSE(parseGuid(std::string_view(bad))) << bad;
}

TEST(Guid, NewGuidsAreVersionFourAndDistinct) {
  const GUID a = newGuid(), b = newGuid();
  EXPECT_NE(a, b);
  EXPECT_EQ(a.Data3 >> 12, 4);
  EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
}

// A server makes each request's key, and a client each of its own, on a thread that is
// new more often than not: keys made so must never meet. Four makers at once, each
// starting a thread per key.
TEST(Guid, NewGuidsMadeEachOnANewThreadDoNotRepeat) {
  constexpr int kMakers = 4;
  constexpr int kEach = 60'000;
  std::vector<std::vector<GUID>> made(kMakers);
  std::vector<std::thread> makers;
  for (auto& keys : made)
    makers.emplace_back([&keys] {
      keys.resize(kEach);
      for (GUID& key : keys) std::thread([&key] { key = newGuid(); }).join();
    });
  for (std::thread& maker : makers) maker.join();
  std::vector<GUID> all;
  for (const auto& keys : made) all.insert(all.end(), keys.begin(), keys.end());
  std::sort(all.begin(), all.end());
  std::size_t repeats = 0;
  for (std::size_t i = 1; i < all.size(); ++i) repeats += all[i] == all[i - 1];
  EXPECT_EQ(repeats, 0u) << "among " << all.size() << " keys";
}

}  // namespace
}  // namespace qdx
