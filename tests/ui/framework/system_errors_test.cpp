#include "ui/framework/system_errors.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qdx {
namespace {

TEST(SystemErrorsTest, ListHas1798CodesAscendingFrom1To14080) {
  const auto codes = SystemErrorCodes();
  ASSERT_EQ(codes.size(), 1798u);
  EXPECT_EQ(codes.front(), 1);
  EXPECT_EQ(codes.back(), 14080);
  EXPECT_EQ(std::adjacent_find(codes.begin(), codes.end(), std::greater_equal<>()), codes.end());
}

TEST(SystemErrorsTest, ListedCodesGiveTheSystemText) {
  const struct {
    DWORD code;
    std::u16string text;
  } rows[] = {
      {2, u"The system cannot find the file specified."},
      {5, u"Access is denied."},
      {87, u"The parameter is incorrect."},
      {1223, u"The operation was canceled by the user."},
      {10061, u"No connection could be made because the target machine actively refused it."},
      // Placeholders are handed back as they are.
      {193, u"%1 is not a valid Win32 application."},
      // Listed, but no published text is known here: the generic wording.
      {14080, u"Unknown error 0x00003700"},
  };
  for (const auto& row : rows) {
    std::u16string text;
    EXPECT_TRUE(GetSystemErrorText(row.code, text)) << row.code;
    EXPECT_EQ(text, row.text);
  }
  for (WORD code : SystemErrorCodes()) {
    std::u16string text;
    ASSERT_TRUE(GetSystemErrorText(code, text)) << code;
    EXPECT_FALSE(text.empty()) << code;
  }
}

TEST(SystemErrorsTest, UnlistedCodesGiveNoText) {
  // 35 sits in a gap; 0 and 14081 lie outside; 65538 must not pass as 2 in 16 bits.
  for (DWORD code : {35u, 0u, 14081u, 0x10002u, 0xFFFFFFFFu}) {
    std::u16string text = u"stale";
    EXPECT_FALSE(GetSystemErrorText(code, text)) << code;
    EXPECT_TRUE(text.empty());
  }
}

}  // namespace
}  // namespace qdx
