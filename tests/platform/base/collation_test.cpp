#include "platform/base/collation.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/locale_settings.h"

namespace qdx {
namespace {

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

class Collation : public testing::Test {
 protected:
  void SetUp() override { setFormatSettings(TFormatSettings{}); }
  void TearDown() override { setFormatSettings(TFormatSettings{}); }
};

int compare(const char16_t* a, const char16_t* b, DWORD flags = 0,
            LCID lcid = LOCALE_USER_DEFAULT) {
  return CompareStringW(lcid, flags, a, -1, b, -1);
}

TEST_F(Collation, CompareStringResults) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    DWORD flags;
    int expected;
  } cases[] = {
      {u"apple", u"banana", 0, CSTR_LESS_THAN},
      {u"apple", u"Apple", 0, CSTR_LESS_THAN},  // lower case first
      {u"apple", u"APPLE", NORM_IGNORECASE, CSTR_EQUAL},
      {u"\u00E9t\u00E9", u"ETE", NORM_IGNORECASE, CSTR_GREATER_THAN},  // accents still count
      {u"\u00E9t\u00E9", u"ete", NORM_IGNORENONSPACE, CSTR_EQUAL},
      {u"\u00E9t\u00E9", u"ETE", NORM_IGNORENONSPACE | NORM_IGNORECASE, CSTR_EQUAL},
      {u"\u00E9", u"f", 0, CSTR_LESS_THAN},  // linguistic, not code-point order
      {u"a-b", u"ab", NORM_IGNORESYMBOLS, CSTR_EQUAL},
      {u"", u"", 0, CSTR_EQUAL},
      {u"", u"a", 0, CSTR_LESS_THAN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare(c.a, c.b, c.flags), c.expected) << "flags " << c.flags;
  }
}

TEST_F(Collation, ExplicitLengthsAndBadInput) {
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, u"abcX", 3, u"abcY", 3), CSTR_EQUAL);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, nullptr, -1, u"a", -1), 0);
  EXPECT_EQ(CompareStringW(0x7FFF0, 0, u"a", -1, u"a", -1), 0);  // no such locale
}

TEST_F(Collation, LocaleByLcid) {
  // Swedish sorts a-ring after z; German sorts it with a.
  EXPECT_EQ(compare(u"\u00E5", u"z", 0, 0x041D), CSTR_GREATER_THAN);
  EXPECT_EQ(compare(u"\u00E5", u"z", 0, 0x0407), CSTR_LESS_THAN);
  EXPECT_EQ(localeNameForLcid(0x0407), "de_DE");
}

std::string sortKey(const char16_t* text, DWORD flags) {
  const int size = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | flags, text, -1, nullptr, 0);
  std::string key(static_cast<std::size_t>(size), '\0');
  EXPECT_EQ(LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | flags, text, -1,
                         reinterpret_cast<LPWSTR>(key.data()), size),
            size);
  return key;
}

TEST_F(Collation, SortKeysOrderAndMatchAsTheComparisonDoes) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    DWORD flags;
  } cases[] = {
      {u"apple", u"APPLE", NORM_IGNORECASE},       {u"apple", u"Apple", 0},
      {u"\u00E9t\u00E9", u"ETE", NORM_IGNORECASE}, {u"\u00E9", u"f", 0},
      {u"Ann Lee2", u"ann lee2", NORM_IGNORECASE}, {u"", u"a", NORM_IGNORECASE},
  };
  for (const Case& c : cases) {
    const std::string a = sortKey(c.a, c.flags), b = sortKey(c.b, c.flags);
    const int expected = compare(c.a, c.b, c.flags);
    EXPECT_EQ(a < b    ? CSTR_LESS_THAN
              : a == b ? CSTR_EQUAL
                       : CSTR_GREATER_THAN,
              expected)
        << "flags " << c.flags;
  }
  char16_t small[1];
  EXPECT_EQ(LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY, u"apple", -1, small, sizeof small), 0);
  EXPECT_EQ(LCMapStringW(LOCALE_USER_DEFAULT, 0, u"apple", -1, nullptr, 0), 0);
}

TEST_F(Collation, AnsiComparisons) {
  EXPECT_EQ(AnsiCompareText("M\xDCLLER", "m\xFCller"), 0);
  EXPECT_LT(AnsiCompareStr("m\xFCller", "M\xFCller"), 0);
  EXPECT_LT(AnsiCompareText("\xE9", "f"), 0);
  EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, "ABC", -1, "abc", -1), CSTR_EQUAL);
}

TEST_F(Collation, UserLocaleFollowsSettings) {
  TFormatSettings swedish;
  swedish.LocaleName = "sv_SE";
  setFormatSettings(swedish);
  EXPECT_EQ(compareText(u"\u00E5", u"z", false), 1);
  EXPECT_EQ(GetUserDefaultLCID(), 0x041Du);
}

}  // namespace
}  // namespace qdx
