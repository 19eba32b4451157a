#include "platform/base/unicode.h"

#include <gtest/gtest.h>

#include "platform/base/hiding_characters.h"

namespace qdx {
namespace {

TEST(Unicode, RoundTripsEveryPlane) {
  const std::u16string text = u"A\u00E9\u20AC\U0001F600z";
  EXPECT_EQ(utf8ToUtf16(utf16ToUtf8(text)), text);
  EXPECT_EQ(utf16ToUtf8(text), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
}

TEST(Unicode, MalformedInputBecomesReplacementCharacters) {
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"\xC3", u"\uFFFD"},      // truncated sequence
      {"\xC0\xAF", u"\uFFFD"},  // overlong encoding
      {"a\xFF"
       "b",
       u"a\uFFFDb"},                // invalid lead byte
      {"\xED\xA0\x80", u"\uFFFD"},  // encoded surrogate
      {"\xE2\x82"
       "x",
       u"\uFFFDx"},  // interrupted sequence keeps the next character
  };
  for (const auto& c : cases) EXPECT_EQ(utf8ToUtf16(c.in), c.out) << c.in;
  EXPECT_EQ(utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

// The forms that write over a buffer must leave nothing of what it held before,
// whether the new text is shorter, longer, plain ASCII or not.
TEST(Unicode, ConvertingOverABufferReplacesItsText) {
  const std::u16string texts[] = {u"a longer plain text than the next", u"ab\u00E9", u"",
                                  u"\U0001F600 after", u"ASCII again"};
  std::string narrow = "left over from before";
  std::u16string wide = u"left over from before";
  for (const std::u16string& text : texts) {
    utf16ToUtf8(text, narrow);
    EXPECT_EQ(narrow, utf16ToUtf8(text));
    utf8ToUtf16(narrow, wide);
    EXPECT_EQ(wide, text);
  }
}

}  // namespace
// A cut falls between two graphemes: a letter keeps its combining mark, a syllable its
// vowel sign, an emoji its modifier, a flag both its letters; past the end, the whole.
TEST(Unicode, GraphemePrefixesEndBetweenWhatAReaderSeesAsCharacters) {
  struct Case {
    const char* text;
    std::size_t bytes;
    std::size_t prefix;
  };
  for (const Case& c : {
           Case{"ab", 1, 1}, Case{"ab", 9, 2},
           Case{"e\u0301e\u0301", 4, 3},  // e + combining acute, twice
           Case{"e\u0301", 2, 0},
           Case{"\u0915\u093F\u0915", 5, 0},  // Devanagari ka + vowel sign i, ka
           Case{"\u0915\u093F\u0915", 6, 6},
           Case{"\U0001F44D\U0001F3FD!", 7, 0},  // thumbs up, skin tone
           Case{"\U0001F1E9\U0001F1EA", 4, 0},   // a flag: two regional indicators
           Case{"\u1100\u1161x", 4, 0},          // a Hangul syllable of two jamo
           Case{"\u00e9\u00e9", 3, 2},           // precomposed: between code points
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(utf8GraphemePrefixLength(c.text, c.bytes), c.prefix);
  }
}

}  // namespace qdx

// One test decides what a control character is, for escaping and for removal alike.
TEST(Unicode, ControlCharactersAreC0DelAndC1) {
  for (const char16_t c : {u'\0', u'\t', u'\x1F', u'\x7F', u'\x85', u'\x9F'})
    EXPECT_TRUE(qdx::isControlCharacter(c)) << static_cast<int>(c);
  for (const char16_t c : {u' ', u'~', u'\xA0', u'\u0141', u'\u2028', u'\xD83D'})
    EXPECT_FALSE(qdx::isControlCharacter(c)) << static_cast<int>(c);
  const std::u16string_view text(u"a\0\x1B[\x7F\x9F\xA0z", 8);
  EXPECT_EQ(qdx::escapeControlCharacters(text, qdx::ControlEscape::Hex),
            u"a\\x00\\x1B[\\x7F\\x9F\xA0z");
  EXPECT_EQ(qdx::escapeControlCharacters(text, qdx::ControlEscape::Octal),
            u"a\\000\\033[\\177\\237\xA0z");
}

// The characters that reorder or hide a line's text, and only they, are escaped by
// their code points in either style, past the first plane too.
TEST(Unicode, HidingCharactersAreEscapedByTheirCodePoints) {
  for (const char32_t c :
       {0x061C, 0x200B, 0x200C, 0x200D,  0x200E,  0x200F,  0x202A, 0x202B, 0x202C,
        0x202D, 0x202E, 0x2066, 0x2067,  0x2068,  0x2069,  0x2028, 0x2029, 0x2060,
        0x2061, 0x2064, 0xFEFF, 0xE0000, 0xE0001, 0xE0041, 0xE007F})
    EXPECT_TRUE(qdx::isHidingCharacter(c)) << static_cast<int>(c);
  for (const char32_t c : {0x20, 0xA0, 0x061B, 0x200A, 0x2010, 0x2027, 0x202F, 0x2065, 0x206A,
                           0xFEFE, 0xFF00, 0x1F600, 0xDB40, 0xE0080, 0xE0100})
    EXPECT_FALSE(qdx::isHidingCharacter(c)) << static_cast<int>(c);
  // U+E0041 (a tag "A") is the pair DB40 DC41; U+1F600 passes whole, a lone half as it is.
  const std::u16string_view text(
      u"a\u202Eb\u2066c\u200Dd\u2028e\uFEFF\x1B\u2062f\U000E0041g\U0001F600\xDB40h");
  EXPECT_EQ(qdx::escapeControlCharacters(text, qdx::ControlEscape::Hex),
            u"a\\u202Eb\\u2066c\\u200Dd\\u2028e\\uFEFF\\x1B\\u2062f\\U000E0041g\U0001F600\xDB40h");
  EXPECT_EQ(qdx::escapeControlCharacters(text, qdx::ControlEscape::Octal),
            u"a\\u202Eb\\u2066c\\u200Dd\\u2028e\\uFEFF\\033\\u2062f\\U000E0041g\U0001F600\xDB40h");
}
