#include "ui/framework/automation_errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace qdx {
namespace {

constexpr HRESULT hr(std::uint32_t value) {
  return static_cast<HRESULT>(value);
}

TEST(AutomationErrorsTest, TellingRowsAreWordedExactly) {
  const struct {
    std::uint32_t code;
    std::u16string text;
  } rows[] = {
      {0x8000FFFF, u"Catastrophic failure."},
      {0x80004001, u"Not implemented."},
      {0x80004005, u"Unspecified error."},
      {0x80070005, u"General access denied error."},
      {0x80070057, u"One or more arguments are invalid."},
      {0x80020009, u"Exception occurred."},
      {0x80040154, u"Class not registered."},
      {0x800401F3, u"Invalid class string."},
      {0x8001010A, u"The message filter indicated that the application is busy."},
      // The placeholder is handed back as it is, for the caller to fill.
      {0x80030002, u"%1 could not be found."},
      {0x80010101, u"Could not allocate some required resource (memory, events, ...)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    std::u16string text = u"stale";
    EXPECT_TRUE(GetAutomationErrorText(hr(row.code), text));
    EXPECT_EQ(text, row.text);
  }
}

TEST(AutomationErrorsTest, TableHas332CodesCommonOnesFirstThenFacilityRanges) {
  const auto codes = AutomationErrorCodes();
  ASSERT_EQ(codes.size(), 332u);
  const std::uint32_t leading[] = {0x8000FFFF, 0x80004001, 0x8007000E, 0x80070057, 0x80004002,
                                   0x80004003, 0x80070006, 0x80004004, 0x80004005, 0x80070005};
  for (std::size_t i = 0; i < std::size(leading); ++i) EXPECT_EQ(codes[i], hr(leading[i])) << i;
  const auto rest = codes.subspan(std::size(leading));
  EXPECT_TRUE(std::is_sorted(rest.begin(), rest.end(), [](HRESULT a, HRESULT b) {
    return static_cast<std::uint32_t>(a) < static_cast<std::uint32_t>(b);
  }));
  EXPECT_EQ(rest.front(), hr(0x80000001));
  EXPECT_EQ(rest.back(), hr(0x800B010A));
  EXPECT_EQ(std::set<HRESULT>(codes.begin(), codes.end()).size(), codes.size());

  for (HRESULT code : codes) {
    std::u16string text;
    ASSERT_TRUE(GetAutomationErrorText(code, text)) << std::hex << code;
    EXPECT_FALSE(text.empty()) << std::hex << code;
    EXPECT_LE(text.size(), 255u) << std::hex << code;
  }
}

TEST(AutomationErrorsTest, CodesOutsideTheTableGiveNoText) {
  // Just outside a range, in a gap between ranges, a success code, a MAPI code.
  for (std::uint32_t code : {0x8000000Bu, 0x80020002u, 0x800B010Bu, 0x00000000u, 0x80040600u}) {
    std::u16string text = u"stale";
    EXPECT_FALSE(GetAutomationErrorText(hr(code), text)) << std::hex << code;
    EXPECT_TRUE(text.empty());
  }
}

TEST(AutomationErrorsTest, ListedCodeWithoutPublishedTextGetsTheGenericText) {
  std::u16string text;
  ASSERT_TRUE(GetAutomationErrorText(hr(0x800300F0), text));
  EXPECT_EQ(text, u"Unknown error 0x800300F0");
}

}  // namespace
}  // namespace qdx
