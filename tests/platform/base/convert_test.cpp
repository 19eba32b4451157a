#include "platform/base/convert.h"

#include <gtest/gtest.h>

#include "platform/base/exception.h"
#include "platform/base/locale_settings.h"

namespace qdx {
namespace {

TEST(Convert, Integers) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"42", true, 42},
      {" 42", true, 42},
      {"-7", true, -7},
      {"+7", true, 7},
      {"$1F", true, 31},
      {"x1f", true, 31},
      {"0x10", true, 16},
      {"-$10", true, -16},
      {"$FFFFFFFF", true, -1},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},
      {"$100000000", false, 0},
      {"42 ", false, 0},
      {"4.2", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"--5", false, 0},
      {"1e3", false, 0},
  };
  for (const Case& c : cases) {
    int value = 0;
    EXPECT_EQ(TryStrToInt(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  EXPECT_EQ(StrToInt("12"), 12);
  EXPECT_THROW(StrToInt("1,2"), EConvertError);
}

TEST(Convert, FloatsUseTheDecimalSeparator) {
  TFormatSettings us;
  TFormatSettings de;
  de.DecimalSeparator = u',';
  struct Case {
    const char* text;
    const TFormatSettings* settings;
    bool ok;
    double value;
  } cases[] = {
      {"1.5", &us, true, 1.5},    {" -2.25 ", &us, true, -2.25}, {".5", &us, true, 0.5},
      {"5.", &us, true, 5},       {"1e3", &us, true, 1000},      {"1.5E-2", &us, true, 0.015},
      {"1,5", &de, true, 1.5},    {"1.5", &de, false, 0},        {"1,5", &us, false, 0},
      {"1,000.5", &us, false, 0}, {"", &us, false, 0},           {".", &us, false, 0},
      {"1e", &us, false, 0},      {"abc", &us, false, 0},        {"1e999", &us, false, 0},
      {"1e-999", &us, true, 0},   {"12a", &us, false, 0},
  };
  for (const Case& c : cases) {
    double value = -1;
    EXPECT_EQ(TryStrToFloat(c.text, value, *c.settings), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
  }
}

TEST(Convert, CurrencyIsExactToFourPlaces) {
  const TFormatSettings us;
  struct Case {
    const char* text;
    bool ok;
    std::int64_t scaled;
  } cases[] = {
      {"1.5", true, 15000},
      {"-0.0001", true, -1},
      {"0.00005", true, 0},  // half to even
      {"0.00015", true, 2},
      {"0.000151", true, 2},
      {"922337203685477.5807", true, INT64_MAX},
      {"-922337203685477.5808", true, INT64_MIN},
      {"922337203685477.5808", false, 0},
      {"1e4", true, 100000000},
      {"12.3x", false, 0},
  };
  for (const Case& c : cases) {
    std::int64_t scaled = -99;
    EXPECT_EQ(TryStrToCurr(c.text, scaled, us), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(scaled, c.scaled) << c.text;
    }
  }
}

}  // namespace
}  // namespace qdx
