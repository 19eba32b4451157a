#include "platform/base/code_page.h"

#include <gtest/gtest.h>

namespace qdx {
namespace {

TEST(CodePage, DefaultIsWindows1252) {
  EXPECT_EQ(GetACP(), 1252u);
  // Bytes of 0x80-0x9F are the Windows characters, not C1 controls.
  EXPECT_EQ(ansiToWide("\x80\x93\x94"), u"\u20AC\u201C\u201D");
  EXPECT_EQ(wideToAnsi(u"caf\u00E9 \u20AC"), "caf\xE9 \x80");
}

TEST(CodePage, Windows1252RoundTripsEveryByte) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(wideToAnsi(ansiToWide(all)), all);
}

TEST(CodePage, UnmappableCharactersBecomeQuestionMarks) {
  // Greek, CJK, a supplementary character and a lone surrogate.
  EXPECT_EQ(wideToAnsi(u"a\u03A9b\u4E2Dc"), "a?b?c");
  EXPECT_EQ(wideToAnsi(u"x\U0001F600y"), "x?y");
  EXPECT_EQ(wideToAnsi(std::u16string(u"p") + char16_t(0xD800) + u"q"), "p?q");
}

TEST(CodePage, OtherCodePages) {
  EXPECT_EQ(codePageToWide("\xC0\xC1", 1251), u"\u0410\u0411");
  EXPECT_EQ(wideToCodePage(u"\u0410\u0411", 1251), "\xC0\xC1");
  EXPECT_EQ(codePageToWide("\x82\xA0", 932), u"\u3042");  // Shift-JIS hiragana a
  EXPECT_EQ(wideToCodePage(u"\u00E9", CP_UTF8), "\xC3\xA9");
  EXPECT_EQ(codePageToWide("\xC3\xA9", CP_UTF8), u"\u00E9");
}

TEST(CodePage, NamesOfEncodings) {
  const std::pair<const char*, UINT> names[] = {{"windows-1252", 1252},
                                                {"Windows-1252", 1252},
                                                {"cp1252", 1252},
                                                {" utf-8 ", CP_UTF8},
                                                {"UTF8", CP_UTF8},
                                                {"iso-8859-1", 28591},
                                                {"latin1", 28591},
                                                {"ISO-8859-2", 28592},
                                                {"Shift_JIS", 932},
                                                {"us-ascii", 20127},
                                                {"UTF-16", 1200},
                                                {"x-unknown", 0},
                                                {"", 0},
                                                {"UTF-32", 0}};
  for (const auto& [name, codePage] : names) EXPECT_EQ(codePageFromName(name), codePage) << name;
  // A code page ICU knows only by its name converts as well.
  EXPECT_EQ(codePageToWide("\x80\xE9", 28591), u"\u0080\u00E9");
}

TEST(CodePage, InvalidMultiByteSequenceDoesNotFail) {
  EXPECT_EQ(codePageToWide("ab\x82", 932), u"ab\uFFFD");  // a lead byte cut off
  EXPECT_EQ(codePageToWide("a\xFF"
                           "b",
                           932),
            u"a\uFFFD"
            "b");  // never a lead byte
}

TEST(CodePage, SettingTheAnsiCodePage) {
  EXPECT_FALSE(setAnsiCodePage(4242));
  EXPECT_EQ(GetACP(), 1252u);
  ASSERT_TRUE(setAnsiCodePage(1251));
  EXPECT_EQ(ansiToWide("\xC0"), u"\u0410");
  ASSERT_TRUE(setAnsiCodePage(1252));
  EXPECT_EQ(ansiToWide("\xC0"), u"\u00C0");
}

TEST(CodePage, Utf8Boundary) {
  EXPECT_EQ(ansiToUtf8("M\xFCller"), "M\xC3\xBCller");
  EXPECT_EQ(utf8ToAnsi("M\xC3\xBCller \xE2\x82\xAC"), "M\xFCller \x80");
}

}  // namespace
}  // namespace qdx
