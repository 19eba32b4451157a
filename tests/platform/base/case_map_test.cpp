#include "platform/base/case_map.h"

#include <gtest/gtest.h>

#include "platform/base/locale_settings.h"

namespace qdx {
namespace {

TEST(CaseMap, WideUpperAndLowerKeepLength) {
  EXPECT_EQ(toUpper(u"stra\u00DFe \u00E9t\u00E9 \u00FF"), u"STRA\u00DFE \u00C9T\u00C9 \u0178");
  EXPECT_EQ(toLower(u"\u00C9COLE ABC"), u"\u00E9cole abc");
  EXPECT_EQ(toUpper(u"\U00010428"), u"\U00010400");  // Deseret, outside the BMP
}

TEST(CaseMap, TurkicLocaleMapsDottedAndDotlessI) {
  EXPECT_EQ(toUpper(u"istanbul", "tr_TR"), u"\u0130STANBUL");
  EXPECT_EQ(toLower(u"I\u0130", "tr_TR"), u"\u0131i");
  EXPECT_EQ(toUpper(u"istanbul", "en_US"), u"ISTANBUL");
}

TEST(CaseMap, UserLocaleDecidesByDefault) {
  TFormatSettings turkish;
  turkish.LocaleName = "tr_TR";
  setFormatSettings(turkish);
  EXPECT_EQ(toUpper(u"i"), u"\u0130");
  setFormatSettings(TFormatSettings{});
  EXPECT_EQ(toUpper(u"i"), u"I");
}

TEST(CaseMap, AnsiThroughTheCodePage) {
  setFormatSettings(TFormatSettings{});
  EXPECT_EQ(AnsiUpperCase("m\xFCller \xFF"), "M\xDCLLER \x9F");  // y-diaeresis to 0x9F
  EXPECT_EQ(AnsiLowerCase("\xC9T\xC9"), "\xE9t\xE9");
  EXPECT_EQ(AnsiUpperCase("\xB5"), "\xB5");  // micro sign's capital is not in 1252: kept
  EXPECT_EQ(UpperCase("m\xFCller"), "M\xFCLLER");
  EXPECT_EQ(LowerCase("ABC\xC9"), "abc\xC9");
}

TEST(CaseMap, BufferInPlace) {
  char16_t text[] = u"abc\u00E9";
  EXPECT_EQ(CharUpperBuffW(text, 4), 4u);
  EXPECT_EQ(WideString(text), u"ABC\u00C9");
  EXPECT_EQ(CharLowerBuffW(text, 2), 2u);
  EXPECT_EQ(WideString(text), u"abC\u00C9");
}

}  // namespace
}  // namespace qdx

TEST(CaseMap, CompareTextFoldsOnlyAsciiLettersAndOrdersByCode) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"abc", "ABC", 0},   {"a", "B", -1}, {"Z", "a", 1}, {"ab", "abc", -1},
      {"", "", 0},         {"_", "a", 1},  // letters fold up, so '_' sorts after them
      {"\xe9", "\xc9", 1},                 // outside a to z: by code
  };
  for (const Case& c : cases) {
    const int d = CompareText(c.a, c.b);
    EXPECT_EQ((d > 0) - (d < 0), c.sign) << c.a << " / " << c.b;
  }
}
