#include "platform/base/locale_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/common/test_support.h"

namespace qdx {
namespace {

TEST(LocaleSettings, UnitedStates) {
  const TFormatSettings s = formatSettingsForLocale("en_US.UTF-8");
  EXPECT_EQ(s.LocaleName, "en_US");
  EXPECT_EQ(s.DecimalSeparator, u'.');
  EXPECT_EQ(s.ThousandSeparator, u',');
  EXPECT_EQ(s.CurrencyString, u"$");
  EXPECT_EQ(s.CurrencyFormat, 0);
  EXPECT_EQ(s.CurrencyDecimals, 2);
  EXPECT_EQ(s.DateSeparator, u'/');
  EXPECT_EQ(s.TimeSeparator, u':');
  EXPECT_EQ(s.ShortDateFormat, u"m/d/yyyy");
  EXPECT_EQ(s.ShortTimeFormat, u"h:nn AMPM");  // a plain blank, whatever ICU puts there
  EXPECT_EQ(s.LongTimeFormat, u"h:nn:ss AMPM");
  EXPECT_EQ(s.TimeAMString, u"AM");
  EXPECT_EQ(s.LongMonthNames[0], u"January");
  EXPECT_EQ(s.ShortDayNames[0], u"Sun");
}

TEST(LocaleSettings, Germany) {
  const TFormatSettings s = formatSettingsForLocale("de_DE.UTF-8@euro");
  EXPECT_EQ(s.DecimalSeparator, u',');
  EXPECT_EQ(s.ThousandSeparator, u'.');
  EXPECT_EQ(s.CurrencyString, u"\u20AC");
  EXPECT_EQ(s.CurrencyFormat, 3);  // "1 $"
  EXPECT_EQ(s.NegCurrFormat, 8);   // "-1 $"
  EXPECT_EQ(s.DateSeparator, u'.');
  EXPECT_EQ(s.ShortDateFormat, u"dd.mm.yyyy");
  EXPECT_EQ(s.LongMonthNames[2], u"M\u00E4rz");
  EXPECT_EQ(s.LongDayNames[1], u"Montag");
}

TEST(LocaleSettings, FrenchGroupingUsesTheNoBreakSpace) {
  EXPECT_EQ(formatSettingsForLocale("fr_FR").ThousandSeparator, u'\u00A0');
}

TEST(LocaleSettings, EnvironmentCategories) {
  const test::ScopedEnv lang("LANG", "de_DE.UTF-8");
  const test::ScopedEnv numeric("LC_NUMERIC", "en_US.UTF-8");
  const test::ScopedEnv all("LC_ALL", nullptr);
  const test::ScopedEnv time("LC_TIME", nullptr);
  const test::ScopedEnv monetary("LC_MONETARY", nullptr);
  const test::ScopedEnv collate("LC_COLLATE", nullptr);
  TFormatSettings s = formatSettingsFromEnvironment();
  EXPECT_EQ(s.DecimalSeparator, u'.');        // LC_NUMERIC
  EXPECT_EQ(s.CurrencyString, u"\u20AC");     // LANG
  EXPECT_EQ(s.LongMonthNames[0], u"Januar");  // LANG
  EXPECT_EQ(s.LocaleName, "de_DE");
  const test::ScopedEnv allC("LC_ALL", "C");
  s = formatSettingsFromEnvironment();
  EXPECT_EQ(s.LocaleName, "en_US");
  EXPECT_EQ(s.DecimalSeparator, u'.');
}

TEST(LocaleSettings, CurrentRecordIsReplaceable) {
  TFormatSettings s;
  s.DecimalSeparator = u',';
  setFormatSettings(s);
  const auto held = currentFormatSettings();
  setFormatSettings(TFormatSettings{});
  EXPECT_EQ(held->DecimalSeparator, u',');  // a snapshot stays valid
  EXPECT_EQ(currentFormatSettings()->DecimalSeparator, u'.');
}

}  // namespace
}  // namespace qdx
