#include "platform/com/guid.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qdx
