#include "platform/base/unicode.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qdx
