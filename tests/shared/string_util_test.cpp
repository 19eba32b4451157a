#include "shared/string_util.h"

#include <gtest/gtest.h>

#include "platform/base/locale_settings.h"

namespace qdx {
namespace {

class StringUtil : public testing::Test {
 protected:
  void SetUp() override { setFormatSettings(TFormatSettings{}); }
  void TearDown() override { setFormatSettings(TFormatSettings{}); }
};

TEST_F(StringUtil, TextTests) {
  for (const char* yes : {"yes", "Yes", "1", "+", "T", "true"})
    EXPECT_TRUE(IsTrueString(yes)) << yes;
  for (const char* no : {"", "no", "0", "On", " T"}) EXPECT_FALSE(IsTrueString(no)) << no;

  for (const char* yes : {" 42", "-7", "$1F", "0x1f"}) EXPECT_TRUE(IsIntegerString(yes)) << yes;
  for (const char* no : {"42 ", "4.2", "", "99999999999"}) EXPECT_FALSE(IsIntegerString(no)) << no;

  EXPECT_TRUE(IsFloatString("1234.5"));
  EXPECT_TRUE(IsFloatString("-1e3"));
  EXPECT_FALSE(IsFloatString("1,234.5"));
  EXPECT_FALSE(IsFloatString("12abc"));
  EXPECT_TRUE(IsCurrencyString("1234.5678"));
  EXPECT_FALSE(IsCurrencyString("1e30"));  // beyond the currency range

  TFormatSettings german;
  german.DecimalSeparator = u',';
  setFormatSettings(german);
  EXPECT_TRUE(IsFloatString("1234,5"));
  EXPECT_FALSE(IsFloatString("1234.5"));
}

TEST_F(StringUtil, ReplaceSubString) {
  struct Case {
    const char* text;
    const char* oldText;
    const char* newText;
    CaseMatch match;
    ReplaceCount count;
    const char* expected;
  } cases[] = {
      {"a.b.c", ".", ",", CaseMatch::Sensitive, ReplaceCount::All, "a,b,c"},
      {"a.b.c", ".", ",", CaseMatch::Sensitive, ReplaceCount::First, "a,b.c"},
      {"xax", "x", "xx", CaseMatch::Sensitive, ReplaceCount::All,
       "xxaxx"},  // inserted text is not searched again
      {"Hello HELLO", "hello", "bye", CaseMatch::Insensitive, ReplaceCount::All, "bye bye"},
      {"Hello HELLO", "hello", "bye", CaseMatch::Sensitive, ReplaceCount::All, "Hello HELLO"},
      {"", "a", "b", CaseMatch::Sensitive, ReplaceCount::All, ""},
      {"abc", "", "x", CaseMatch::Sensitive, ReplaceCount::All, "abc"},
      {"abc", "z", "x", CaseMatch::Sensitive, ReplaceCount::First, "abc"},
      {"\xE9t\xE9", "\xC9", "E", CaseMatch::Insensitive, ReplaceCount::All,
       "\xE9t\xE9"},  // only ASCII letters fold
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceSubString(c.text, c.oldText, c.newText, c.match, c.count), c.expected)
        << c.text;
  }
  const std::string longRest = "x" + std::string(40000, 'y') + "z";
  EXPECT_EQ(ReplaceSubString(longRest, "x", "", CaseMatch::Sensitive, ReplaceCount::First),
            longRest.substr(1));
}

TEST_F(StringUtil, SmallRoutines) {
  EXPECT_EQ(RemoveChar("1,234,567", ','), "1234567");
  EXPECT_EQ(TrimTrailingChar("1.5000", '0'), "1.5");
  EXPECT_EQ(TrimTrailingChar("000", '0'), "");
  EXPECT_EQ(AlphaNumericOnly("(555) 123-45x6 \xE9"), "55512345x6");
  EXPECT_EQ(CompareLeftText("GMT", "gmt:dd/mm"), 0);
  EXPECT_LT(CompareLeftText("abc", "abd..."), 0);
  EXPECT_GT(CompareLeftText("abc", "ab"), 0);
  EXPECT_EQ(CompareLeftText("", "x"), 0);
  EXPECT_TRUE(ContainsLetter("12 \xE9"));
  EXPECT_FALSE(ContainsLetter("12-34 $"));
  auto list = std::make_unique<TStringList>(TStringList{"a"});
  FreeAndNilStringList(list);
  EXPECT_EQ(list, nullptr);
}

TEST_F(StringUtil, DelimitedFields) {
  EXPECT_EQ(GetDelimitedField("a|b/|c|d", 1), "b|c");
  EXPECT_EQ(GetDelimitedField("a|b/|c|d", 0), "a");
  EXPECT_EQ(GetDelimitedField("a|b/|c|d", 2), "d");
  EXPECT_EQ(GetDelimitedField("a|b/|c|d", 3), "");
  EXPECT_EQ(GetDelimitedField("a//|b", 0), "a/");
  EXPECT_EQ(GetDelimitedField("a|b|", 1), "b");

  struct Case {
    const char* text;
    int index;
    const char* value;
    const char* expected;
  } cases[] = {
      {"a|b|c", 1, "X", "a|X|c"}, {"a", 2, "X", "a||X|"},           {"a|b", 1, "x|y", "a|x/|y"},
      {"a|b|", 1, "X", "a|X"},    {"a|b", 0, "X", "X|b"},           {"", 0, "X", "X|"},
      {"a|", 1, "X", "a|X|"},     {"a/|b|c", 1, "//", "a/|b|////"}, {"a/|b|c", 0, "X", "X|c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetDelimitedField(c.text, c.index, c.value), c.expected) << c.text << " @" << c.index;
  }
  // What is set is read back.
  const std::string text = SetDelimitedField(SetDelimitedField("", 3, "p|q/r"), 1, "mid");
  EXPECT_EQ(GetDelimitedField(text, 3), "p|q/r");
  EXPECT_EQ(GetDelimitedField(text, 1), "mid");
}

}  // namespace
}  // namespace qdx
