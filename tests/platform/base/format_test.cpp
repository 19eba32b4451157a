#include "platform/base/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/base/exception.h"
#include "platform/base/locale_settings.h"

namespace qdx {
namespace {

class FormatTest : public testing::Test {
 protected:
  void SetUp() override { setFormatSettings(TFormatSettings{}); }  // en-US shapes
  void TearDown() override { setFormatSettings(TFormatSettings{}); }
};

struct Case {
  const char* format;
  std::vector<FormatArg> args;
  const char* expected;
};

void expectAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(Format(c.format, FormatArgs(c.args)), c.expected) << "format " << c.format;
  }
}

TEST_F(FormatTest, Integers) {
  expectAll({
      {"%d", {42}, "42"},
      {"%d", {-42}, "-42"},
      {"[%5d]", {42}, "[   42]"},
      {"[%-5d]", {42}, "[42   ]"},
      {"%-5d|", {7}, "7    |"},
      {"%.4d", {42}, "0042"},
      {"%.4d", {-42}, "-0042"},
      {"[%6.3d]", {-5}, "[  -005]"},
      {"[%1d]", {12345}, "[12345]"},  // width never cuts
      {"%d", {std::int64_t{9000000000}}, "9000000000"},
      {"%d", {std::numeric_limits<std::int64_t>::min()}, "-9223372036854775808"},
      {"%u", {-1}, "4294967295"},
      {"%u", {std::int64_t{-1}}, "18446744073709551615"},
      {"%x", {255}, "FF"},
      {"%.4x", {255}, "00FF"},
      {"%X", {-1}, "FFFFFFFF"},
      {"%x", {std::int64_t{-1}}, "FFFFFFFFFFFFFFFF"},
      {"%*d", {5, 3}, "    3"},
      {"%-*d|", {4, 3}, "3   |"},
      {"%.*d", {3, 7}, "007"},
  });
}

TEST_F(FormatTest, FloatingPoint) {
  expectAll({
      {"%8.3f", {1.5}, "   1.500"},
      {"%f", {1.5}, "1.50"},
      {"%.0f", {2.5}, "3"},
      {"%.2f", {0.125}, "0.13"},  // halves round away from zero
      {"%.2f", {-0.125}, "-0.13"},
      {"%.2f", {1.005}, "1.00"},   // 1.005 is stored just below
      {"%.2f", {-0.001}, "0.00"},  // no sign on a zero result
      {"%.1f", {9.96}, "10.0"},
      {"%f", {0.0}, "0.00"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%.0n", {1234.5}, "1,235"},
      {"%n", {-999.999}, "-1,000.00"},
      {"%n", {123.0}, "123.00"},
      {"%e", {1234.5}, "1.23450000000000E+003"},
      {"%.3e", {1234.5}, "1.23E+003"},
      {"%.3e", {-0.000123456}, "-1.23E-004"},
      {"%.1e", {5.0}, "5E+000"},
      {"%e", {0.0}, "0.00000000000000E+000"},
      {"%g", {1234.5}, "1234.5"},
      {"%g", {0.1}, "0.1"},
      {"%g", {100.0}, "100"},
      {"%g", {0.00001}, "0.00001"},
      {"%g", {0.000001}, "1E-6"},
      {"%g", {1e20}, "1E20"},
      {"%.3g", {1234.5}, "1.23E3"},
      {"%g", {0.0}, "0"},
      {"%g", {1.0 / 3.0}, "0.333333333333333"},
      {"%f", {std::nan("")}, "NAN"},
      {"%f", {-HUGE_VAL}, "-INF"},
      {"%10.4f|", {3.14159265}, "    3.1416|"},
      {"%-8.1f|", {2.25}, "2.3     |"},
  });
}

TEST_F(FormatTest, Currency) {
  expectAll({
      {"%m", {FormatArg::currency(12345678)}, "$1,234.57"},
      {"%m", {FormatArg::currency(-12345678)}, "($1,234.57)"},
      {"%.0m", {1234.5}, "$1,235"},
      {"%f", {FormatArg::currency(15000)}, "1.50"},
      {"%.4f", {FormatArg::currency(-1)}, "-0.0001"},
  });
}

TEST_F(FormatTest, CurrencyShapesFollowTheSettings) {
  TFormatSettings s;
  s.CurrencyString =
      std::u16string(1, u'\u20AC');  // (a literal here trips a GCC 12 -Wrestrict false positive)
  s.DecimalSeparator = u',';
  s.ThousandSeparator = u'.';
  s.CurrencyFormat = 3;  // "1 $"
  s.NegCurrFormat = 8;   // "-1 $"
  const FormatArg amount = FormatArg::currency(-12345600);
  EXPECT_EQ(Format("%m", FormatArgs(&amount, 1), s), "-1.234,56 \x80");
  const FormatArg positive = FormatArg::currency(5000);
  EXPECT_EQ(Format("%m", FormatArgs(&positive, 1), s), "0,50 \x80");
  EXPECT_EQ(WideFormat(u"%m", FormatArgs(&positive, 1), s), u"0,50 \u20AC");
  const FormatArg number = 1234.5;
  EXPECT_EQ(Format("%n|%f|%g", std::vector<FormatArg>{number, number, number}, s),
            "1.234,50|1234,50|1234,5");
  s.ThousandSeparator = 0;
  EXPECT_EQ(Format("%n", FormatArgs(&number, 1), s), "1234,50");
}

TEST_F(FormatTest, Strings) {
  const std::string owned = "owned";
  expectAll({
      {"%s", {"abc"}, "abc"},
      {"[%5s]", {"ab"}, "[   ab]"},
      {"[%-5s]", {"ab"}, "[ab   ]"},
      {"%.2s", {"abcdef"}, "ab"},
      {"[%4.2s]", {"abcdef"}, "[  ab]"},
      {"%s", {owned}, "owned"},
      {"%s", {u"caf\u00E9 \u03A9"}, "caf\xE9 ?"},  // wide text in a byte format
      {"%s%%", {"50"}, "50%"},
      {"100%%", {}, "100%"},
      {"%S", {"upper type letter"}, "upper type letter"},
  });
  EXPECT_EQ(WideFormat(u"%s|%s", {"M\xFCller", u"\u03A9"}), u"M\u00FCller|\u03A9");
}

TEST_F(FormatTest, IndexedArguments) {
  expectAll({
      {"%1:s %0:s", {"a", "b"}, "b a"},
      {"%1:s %0:s %s", {"a", "b"}, "b a b"},  // continues after the index used
      {"%0:s-%0:s", {"x"}, "x-x"},
      {"%1:-4s|", {"a", "b"}, "b   |"},
      {"%*:s", {1, "a"}, "a"},
  });
}

TEST_F(FormatTest, Pointer) {
  int value = 0;
  const std::string text = Format("%p", {static_cast<const void*>(&value)});
  EXPECT_EQ(text.size(), 2 * sizeof(void*));
  EXPECT_EQ(Format("%p", {nullptr}), std::string(2 * sizeof(void*), '0'));
}

TEST_F(FormatTest, ErrorsRaiseConvertError) {
  struct Bad {
    const char* format;
    std::vector<FormatArg> args;
  };
  const Bad bad[] = {
      {"%d", {1.5}},        {"%f", {1}},
      {"%s", {1}},          {"%d", {"1"}},
      {"%x", {2.0}},        {"%p", {1}},
      {"%d", {}},           {"%s %s", {"a"}},
      {"%2:s", {"a", "b"}}, {"%", {1}},
      {"%5", {1}},          {"%k", {1}},
      {"%*d", {"x", 1}},    {"%d", {FormatArg::currency(1)}},
      {"%99999999d", {1}},
  };
  for (const Bad& b : bad) {
    EXPECT_THROW(Format(b.format, FormatArgs(b.args)), EConvertError) << b.format;
  }
  try {
    Format("Total %d", {});
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_NE(e.message().find("Total %d"), std::string::npos);
  }
}

TEST_F(FormatTest, ExceptionMessages) {
  const Exception e("Cannot open %s (%d)", {"f\xFCr.txt", 5});
  EXPECT_EQ(e.message(), "Cannot open f\xFCr.txt (5)");
  EXPECT_STREQ(e.what(), "Cannot open f\xC3\xBCr.txt (5)");  // UTF-8 for logs
  const EConvertError plain("x");
  EXPECT_EQ(plain.message(), "x");
}

}  // namespace
}  // namespace qdx
