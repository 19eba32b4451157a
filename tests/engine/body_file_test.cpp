// The body-file reader that the mailers and the history notes share: each byte-order
// mark, UTF-8 without one, the code page for the rest, and a file that is not there.
#include "engine/body_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/base/unicode.h"
#include "tests/common/test_support.h"

namespace qdx::engine {
namespace {

TEST(BodyFile, DecodingFollowsTheMarkThenTheBytes) {
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"UTF-16 little-endian", {'\xFF', '\xFE', 'A', '\0', '\xAC', '\x20'}, u"A\u20ac"},
      {"UTF-16 big-endian", {'\xFE', '\xFF', '\0', 'A', '\x20', '\xAC'}, u"A\u20ac"},
      {"UTF-8 with a mark", "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F", u"Gr\u00fc\u00df"},
      {"UTF-8 without a mark", "\xD0\x9F\xD1\x80\xD0\xB8", u"\u041f\u0440\u0438"},
      {"the code page", "Caf\xE9 \x80", u"Caf\u00e9 \u20ac"},
      {"empty", "", u""},
  };
  const std::filesystem::path dir = qdx::test::makeTempDir("body");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path file = dir / "body.txt";
    qdx::test::writeFile(file, c.bytes);
    const std::optional<WideString> text = ReadBodyFileText(utf8ToUtf16(file.string()));
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.text);
  }
  EXPECT_FALSE(ReadBodyFileText(utf8ToUtf16((dir / "missing.txt").string())).has_value());
}

}  // namespace
}  // namespace qdx::engine
