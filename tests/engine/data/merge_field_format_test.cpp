// Merge values as the reader sees them: a table of cases per format type in two
// locales, the tolerant date and time reading, phone numbers, time zones, format
// strings from templates that do not fit their value, unreadable dates in the log,
// and user and owner names asked of the host.
#include "engine/data/merge_field_format.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/data/date_scan.h"
#include "engine/engine_error.h"
#include "platform/base/date_text.h"
#include "platform/base/locale_settings.h"
#include "platform/base/time_zone.h"
#include "platform/base/unicode.h"
#include "platform/registry/registry.h"
#include "shared/mail_merge_log.h"
#include "tests/common/test_support.h"
#include "tests/engine/engine_test_support.h"

namespace qdx::engine {
namespace {

std::string u8(const WideString& text) {
  return utf16ToUtf8(text);
}

class MergeFieldFormatTest : public ::testing::Test {
 protected:
  void SetUp() override { m_saved = *currentFormatSettings(); }
  void TearDown() override { setFormatSettings(m_saved); }
  void useSettings(const TFormatSettings& settings) { setFormatSettings(settings); }

  std::string format(std::u16string_view value, std::u16string_view formatString, int type) {
    return u8(m_format.FormatValue(value, formatString, type));
  }

  TMergeFieldFormat m_format;
  TFormatSettings m_saved;
};

struct Case {
  int type;
  const char16_t* value;
  const char16_t* formatString;
  const char* expected;
};

TEST_F(MergeFieldFormatTest, EachTypeFormatsAsDocumentedInEnglish) {
  useSettings(TFormatSettings{});  // en_US: $ , . and m/d/yyyy
  const Case cases[] = {
      {ftNone, u"as is", u"%d", "as is"},
      {ftFixed, u"$1,234.50", u"", "1,234.5"},
      {ftFixed, u"100", u"", "100"},
      {ftFixed, u"", u"", "0"},
      {ftFixed, u"junk", u"", "0"},
      {ftFixed, u"1234.5", u"%.3f", "1234.500"},
      {ftPercent, u"0.125", u"", "12.5%"},
      {ftPercent, u"0.5", u"%.1f %%", "50.0 %"},
      {ftInteger, u"12345", u"", "12,345"},
      {ftInteger, u"$1,234.4", u"", "1,234"},
      {ftInteger, u"7.9", u"%d", "7"},
      {ftInteger, u"-7.9", u"%d", "-7"},
      {ftCurrency, u"$1,234.50", u"", "$1,234.50"},
      {ftCurrency, u"", u"", "$0.00"},
      {ftCurrency, u"12.5", u"%m", "$12.50"},
      {ftCurrency, u"abc", u"", "$0.00"},
      {ftDateTime, u"20100105", u"yyyy-mm-dd", "2010-01-05"},
      {ftDateTime, u"010510", u"yyyy-mm-dd", "2010-01-05"},
      {ftDateTime, u"0105", u"mm-dd", "01-05"},
      {ftDateTime, u"2010_01_05", u"yyyy-mm-dd", "1899-12-30"},  // year first: not this order
      {ftDateTime, u"01.05.2010", u"yyyy-mm-dd", "2010-01-05"},
      {ftDateTime, u"January 5, 2010", u"yyyy-mm-dd", "1899-12-30"},
      {ftDateTime, u"1/5/29", u"yyyy", "2029"},
      {ftDateTime, u"1/5/30", u"yyyy", "1930"},
      {ftDateTime, u"Tuesday 1/5/2010", u"yyyy-mm-dd", "2010-01-05"},
      {ftDateTime, u"1/5/2010 3:04:05 PM", u"", "1/5/2010 3:04:05 PM"},
      {ftDateTime, u"1/5/2010 3:04:05 PM", u"ddddd tt", "1/5/2010 3:04:05 PM"},
      {ftDateTime, u"1/5/2010 3:04:05 PM", u"c", "1/5/2010 3:04:05 PM"},
      {ftDateTime, u"1/5/2010", u"c", "1/5/2010"},
      {ftDateTime, u"1/5/2010 3:04:05 PM", u"dddddd t zzz", "Tuesday, January 5, 2010 3:04 PM 000"},
      {ftDateTime, u"1/5/2010", u"", "1/5/2010"},
      {ftDateTime, u"12:30 PM", u"hh:nn", "12:30"},
      {ftDateTime, u"AM 12:30", u"hh:nn", "00:30"},
      {ftDateTime, u"40183", u"yyyy-mm-dd hh:nn", "2010-01-05 00:00"},
      {ftPhone, u"5551234", u"", "555-1234"},
      {ftPhone, u"6175551234", u"", "(617) 555-1234"},
      {ftPhone, u"+44 20 7946 0958", u"", "+44 20 7946 0958"},
      {ftBoolean, u"Y", u"Yes/No", "Yes"},
      {ftBoolean, u"N", u"Yes/No", "No"},
      {ftBoolean, u"0", u"", "No"},
      {ftBoolean, u"true", u"", "Yes"},
      {ftBoolean, u"n", u"On/Off", "Off"},
      {ftBoolean, u"x", u"X-ray", ""},
      {ftBoolean, u"q", u"X-ray", "X-ray"},
      {ftBoolean, u"", u"Yes/No", ""},
      {ftUser, u"U6UJ9A000001", u"", "U6UJ9A000001"},  // no callback: as it is
      {42, u"unknown type", u"", "unknown type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.value) + " / " + u8(c.formatString));
    EXPECT_EQ(format(c.value, c.formatString, c.type), c.expected);
  }
}

TEST_F(MergeFieldFormatTest, EachTypeFollowsTheGermanLocale) {
  useSettings(formatSettingsForLocale("de_DE"));
  const Case cases[] = {
      {ftFixed, u"1.234,5", u"", "1.234,5"},
      {ftPercent, u"0,125", u"", "12,5%"},
      {ftInteger, u"1.234", u"", "1.234"},
      {ftDateTime, u"05.01.2010", u"yyyy-mm-dd", "2010-01-05"},
      {ftDateTime, u"5-1-2010", u"yyyy-mm-dd", "2010-01-05"},
      {ftDateTime, u"5.1.29", u"yyyy", "2029"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.value));
    EXPECT_EQ(format(c.value, c.formatString, c.type), c.expected);
  }
  const std::string money = format(u"1.234,5 €", u"", ftCurrency);
  EXPECT_NE(money.find("1.234,50"), std::string::npos) << money;
  EXPECT_NE(money.find("€"), std::string::npos) << money;
}

// Format texts, names and currency symbols the ANSI code page cannot hold (Polish,
// Russian, Chinese) come out whole, and values written with them read back.
TEST_F(MergeFieldFormatTest, FormatsNamesAndSymbolsBeyondTheCodePageStayWhole) {
  TFormatSettings settings;
  settings.CurrencyString = u"z\u0142";
  settings.CurrencyFormat = 3;  // "1 $"
  settings.ThousandSeparator = u'\u00A0';
  settings.DecimalSeparator = u',';
  settings.DateSeparator = u'.';
  settings.ShortDateFormat = u"dd.mm.yyyy";
  settings.LongMonthNames[0] = u"\u044F\u043D\u0432\u0430\u0440\u044F";
  settings.ShortMonthNames[0] = u"\u044F\u043D\u0432";
  useSettings(settings);
  const struct {
    int type;
    const char16_t* value;
    const char16_t* formatString;
    const char16_t* expected;
  } cases[] = {
      {ftCurrency, u"1\u00A0234,5 z\u0142", u"", u"1\u00A0234,50 z\u0142"},
      {ftCurrency, u"12,5", u"%m", u"12,50 z\u0142"},
      {ftFixed, u"12,5", u"%.2f \u20BD", u"12,50 \u20BD"},
      {ftFixed, u"1234,5", u"\u00A5%.2f \u5143", u"\u00A51234,50 \u5143"},
      {ftInteger, u"7", u"%d \u0448\u0442.", u"7 \u0448\u0442."},
      {ftDateTime, u"5 \u044F\u043D\u0432\u0430\u0440\u044F 2010", u"d mmmm yyyy \u0433.",
       u"5 \u044F\u043D\u0432\u0430\u0440\u044F 2010 \u0433."},
      {ftDateTime, u"05.01.2010", u"yyyy\u5E74m\u6708d\u65E5", u"2010\u5E741\u67085\u65E5"},
      {ftBoolean, u"N", u"\u0414\u0430/\u041D\u0435\u0442", u"\u041D\u0435\u0442"},
      {ftBoolean, u"\u0442", u"\u0422\u0430\u043A/\u041D\u0456", u"\u0422\u0430\u043A"},
      {ftPhone, u"5551234", u"\u0442\u0435\u043B. ### ## ##", u"\u0442\u0435\u043B. 555 12 34"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(u8(c.value) + " / " + u8(c.formatString));
    EXPECT_EQ(format(c.value, c.formatString, c.type), u8(c.expected));
  }
}

// A decimal separator the ANSI code page cannot hold (the Arabic one, U+066B) is read
// once the currency symbol and thousands separator are gone.
TEST_F(MergeFieldFormatTest, ReadsADecimalSeparatorBeyondTheCodePage) {
  TFormatSettings settings;
  settings.CurrencyString = u"\u062F.\u0625";
  settings.CurrencyFormat = 3;  // "1 $"
  settings.ThousandSeparator = u'\u066C';
  settings.DecimalSeparator = u'\u066B';
  useSettings(settings);
  const struct {
    int type;
    const char16_t* value;
    const char16_t* expected;
  } cases[] = {
      {ftFixed, u"1\u066C234\u066B5", u"1\u066C234\u066B5"},
      {ftPercent, u"0\u066B125", u"12\u066B5%"},
      {ftInteger, u"12\u066B7", u"13"},
      {ftCurrency, u"1\u066C234\u066B5 \u062F.\u0625", u"1\u066C234\u066B50 \u062F.\u0625"},
      // Another character beyond the code page is still no number.
      {ftFixed, u"12\u0661", u"0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(u8(c.value));
    EXPECT_EQ(format(c.value, u"", c.type), u8(c.expected));
  }
}

TEST_F(MergeFieldFormatTest, MonthNamesBetweenDashesReadInDayMonthOrder) {
  TFormatSettings settings;
  settings.DateSeparator = u'-';
  settings.ShortDateFormat = u"d-mmm-yyyy";
  useSettings(settings);
  // '/' in a date-time format is the locale's date separator.
  EXPECT_EQ(format(u"5-Jan-2010", u"yyyy/mm/dd", ftDateTime), "2010-01-05");
  EXPECT_EQ(format(u"5-January-2010", u"yyyy/mm/dd", ftDateTime), "2010-01-05");
}

TEST_F(MergeFieldFormatTest, TimesAndDatesScanByTheirRules) {
  const TFormatSettings en;
  struct TimeCase {
    const char16_t* text;
    bool ok;
    int seconds;
  } times[] = {{u"12:30 PM", true, 45000}, {u"12:30 AM", true, 1800}, {u"pm 1:05", true, 47100},
               {u"13:00 PM", false, 0},    {u"10:", false, 0},        {u"23:59:59", true, 86399}};
  for (const TimeCase& c : times) {
    SCOPED_TRACE(u8(c.text));
    EXPECT_EQ(IsTimeText(c.text, en), c.ok);
    if (c.ok) {
      EXPECT_EQ(std::lround(ParseTimeDef(c.text, -1, en) * 86400), c.seconds);
    }
  }
  EXPECT_TRUE(IsDateText(u"Tuesday 1/5/2010", en));
  EXPECT_FALSE(IsDateText(u"Tuesday, 1/5/2010", en));
  EXPECT_FALSE(IsDateText(u"2/30/2010", en));
  EXPECT_TRUE(IsDateText(u"2/29/2000", en));
  EXPECT_FALSE(IsDateText(u"2/29/1900", en));
  EXPECT_TRUE(IsDateTimeText(u"1/5/2010 10:30", en));
  EXPECT_FALSE(IsDateTimeText(u"1/5/2010 later", en));
  EXPECT_DOUBLE_EQ(ParseDateTimeDef(u"1/5/2010 12:00 PM", -1, en), 40183.5);
  EXPECT_DOUBLE_EQ(ParseDateDef(u"nothing", -1, en), -1);
}

TEST_F(MergeFieldFormatTest, PhoneNumbersTakeTheAreaCodeAndTheMask) {
  struct PhoneCase {
    const char16_t* value;
    const char16_t* area;
    const char16_t* mask;
    const char16_t* expected;
  } cases[] = {
      {u"5551234", u"617", u"", u"(617) 555-1234"},
      {u"555-1234", u"000", u"", u"555-1234"},
      {u"6175551234", u"508", u"", u"(617) 555-1234"},
      {u"555-CALL", u"617", u"", u"(617) 555-2255"},
      {u"555-1234 x12", u"617", u"", u"(617) 555-1234x12"},
      {u"0171 555 1234", u"617", u"", u"0171 555 1234"},
      {u"+1 617 555 1234", u"617", u"", u"+1 617 555 1234"},
      {u"5551234", u"617", u"###.###.####", u"617.555.1234"},
      {u"6175551234", u"", u"(###) ###-####", u"(617) 555-1234"},
      {u"55512", u"617", u"###-##", u"555-12"},
      {u"<no access>", u"617", u"", u"<no access>"},
      {u"5551234", u"617", u"\u0442\u0435\u043B. ### ## ## ###",
       u"\u0442\u0435\u043B. 617 55 51 234"},
  };
  for (const PhoneCase& c : cases) {
    SCOPED_TRACE(u8(c.value));
    EXPECT_EQ(u8(FormatPhoneNumber(c.value, c.area, c.mask)), u8(c.expected));
  }
}

TEST_F(MergeFieldFormatTest, TheDiallingCodesAreTheUsersSettingsElseTheFallbacks) {
  EXPECT_EQ(GetTapiLocationCode(u'A'), u"000");
  EXPECT_EQ(GetTapiLocationCode(u'C'), u"1");
  {
    RegKey key = RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\Quendrel\\MailMerge");
    key.writeString(kAreaCodeSetting, u" 617 ");
    key.writeString(kCountryCodeSetting, u"44");
  }
  EXPECT_EQ(GetTapiLocationCode(u'A'), u"617");
  EXPECT_EQ(GetTapiLocationCode(u'c'), u"44");
  // A 7-digit number then gets the user's area code.
  EXPECT_EQ(FormatPhoneNumber(u"5551234", GetTapiLocationCode(u'A'), u""), u"(617) 555-1234");
  {
    RegKey key = RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\Quendrel\\MailMerge");
    key.writeString(kAreaCodeSetting, u"");  // empty: as missing
    EXPECT_EQ(GetTapiLocationCode(u'A'), u"000");
    key.deleteValue(kAreaCodeSetting);
    key.deleteValue(kCountryCodeSetting);
  }
  EXPECT_EQ(GetTapiLocationCode(u'A'), u"000");
  EXPECT_EQ(GetTapiLocationCode(u'C'), u"1");
}

TEST_F(MergeFieldFormatTest, TimeZonesAnswerByTheirCodes) {
  EXPECT_EQ(format(u"Nowhere Standard Time", u"", ftTimeZone), "Nowhere Standard Time");
  EXPECT_EQ(format(u"Eastern Standard Time", u" b ", ftTimeZone), "300");
  EXPECT_EQ(format(u"Eastern Standard Time", u"SB", ftTimeZone), "0");
  EXPECT_EQ(format(u"Eastern Standard Time", u"DB", ftTimeZone), "-60");
  EXPECT_EQ(format(u"Eastern Standard Time", u"XX", ftTimeZone), "Eastern Standard Time");
  EXPECT_FALSE(format(u"eastern standard time", u"", ftTimeZone).empty());
  EXPECT_EQ(format(u"China Standard Time", u"DN", ftTimeZone), "N/A");
  EXPECT_EQ(format(u"China Standard Time", u"DB", ftTimeZone), "0");
}

TEST_F(MergeFieldFormatTest, GmtFormatsConvertBeforeFormatting) {
  useSettings(TFormatSettings{});
  const std::string local =
      u8(formatDateTime(u"yyyy-mm-dd hh:nn", GreenwichMeanTimeToLocal(40183.5), TFormatSettings{}));
  EXPECT_EQ(format(u"1/5/2010 12:00 PM", u"GMT:yyyy-mm-dd hh:nn", ftDateTime), local);
  EXPECT_EQ(format(u"1/5/2010 12:00 PM", u"gmtyyyy-mm-dd hh:nn", ftDateTime), local);
}

// Format strings are the template author's text: a wrong one is an error, never
// a read of something that is not there.
TEST_F(MergeFieldFormatTest, FormatStringsThatDoNotFitRaiseTheFormatError) {
  useSettings(TFormatSettings{});
  const Case cases[] = {{ftFixed, u"1.5", u"%d", ""},    {ftFixed, u"1.5", u"%s %s %s", ""},
                        {ftInteger, u"7", u"%f", ""},    {ftCurrency, u"1", u"%d", ""},
                        {ftPercent, u"1", u"%n %n", ""}, {ftInteger, u"7", u"%", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.formatString));
    EXPECT_THROW(format(c.value, c.formatString, c.type), EConvertError);
  }
}

TEST_F(MergeFieldFormatTest, AnUnreadableDateIsShownAsDayZeroAndLogged) {
  useSettings(TFormatSettings{});
  const auto folder = qdx::test::makeTempDir("fmtlog");
  TMailMergeLog log;
  ASSERT_TRUE(log.OpenLog(wideFromPath(folder / "job.log")));
  m_format.SetLog(&log);
  EXPECT_EQ(format(u"next Tuesday", u"yyyy-mm-dd", ftDateTime), "1899-12-30");
  EXPECT_EQ(format(u"0", u"yyyy-mm-dd", ftDateTime), "1899-12-30");  // day 0 itself: no entry
  log.CloseLog();
  const std::string bytes = qdx::test::readFile(folder / "job.log");
  const std::u16string text(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
  EXPECT_NE(text.find(u"[Message - "), std::u16string::npos);
  EXPECT_NE(text.find(u"The value \"next Tuesday\" could not be read as a date."),
            std::u16string::npos);
  EXPECT_EQ(text.find(u"\"0\""), std::u16string::npos);
  EXPECT_EQ(log.ErrorCount(), 0);
}

TEST_F(MergeFieldFormatTest, OnlyIdsGoToTheNameCallbacks) {
  std::vector<std::string> asked;
  auto callback = [&](const char* kind) {
    return [&asked, kind](WideStringView value, WideStringView) {
      asked.push_back(std::string(kind) + ":" + u8(WideString(value)));
      return WideString(u"Name");
    };
  };
  m_format.OnFormatOwner = callback("owner");
  m_format.OnFormatUser = callback("user");
  EXPECT_EQ(format(u"SYST00000001", u"", ftOwner), "Name");
  EXPECT_EQ(format(u"ADMIN", u"", ftOwner), "ADMIN");
  EXPECT_EQ(format(u"admin", u"", ftUser), "Name");
  EXPECT_EQ(format(u"U6UJ9A000001", u"", ftUser), "Name");
  EXPECT_EQ(format(u"Lee", u"", ftUser), "Lee");
  EXPECT_EQ(asked,
            (std::vector<std::string>{"owner:SYST00000001", "user:admin", "user:U6UJ9A000001"}));
}

class FormatRequestTest : public test::EngineTest {};

// A job's formatter writes its unreadable dates into the job's own log.
TEST_F(FormatRequestTest, AnUnreadableDateGoesToTheJobsLog) {
  setFormatSettings(TFormatSettings{});
  const auto folder = qdx::test::makeTempDir("joblog");
  ASSERT_TRUE(engine->MergeLog().OpenLog(wideFromPath(folder / "job.log")));
  TMergeFieldFormat format;
  ConnectFormatRequests(format, *engine);
  EXPECT_EQ(u8(format.FormatValue(u"soon", u"yyyy-mm-dd", ftDateTime)), "1899-12-30");
  engine->MergeLog().CloseLog();
  const std::string bytes = qdx::test::readFile(folder / "job.log");
  const std::u16string text(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
  EXPECT_NE(text.find(u"The value \"soon\" could not be read as a date."), std::u16string::npos);
}

TEST_F(FormatRequestTest, TheHostNamesUsersOrTheJobStops) {
  TMergeFieldFormat format;
  ConnectFormatRequests(format, *engine);
  struct HostCase {
    std::function<void(enginew::IParams*)> answer;
    const char* result;  // null: engine error 566 with this message
    const char* message;
  } cases[] = {
      {[](enginew::IParams* bag) {
         test::SetParam(bag, u"Result", Variant(u"Jane Doe"));
         test::SetParam(bag, u"Success", Variant(true));
       },
       "Jane Doe", nullptr},
      {[](enginew::IParams* bag) {
         test::SetParam(bag, u"Result", Variant());
         test::SetParam(bag, u"Success", Variant(true));
       },
       nullptr, "The OnRequestFormat event for fmtUser was successful, but the result was empty."},
      {[](enginew::IParams* bag) { test::SetParam(bag, u"Error", Variant(u"No such user")); },
       nullptr, "There was an error in OnRequestFormat (fmtUser). No such user."},
      {[](enginew::IParams*) {}, nullptr,
       "There was an unknown error in OnRequestFormat (fmtUser)."},
  };
  for (const HostCase& c : cases) {
    host->events.clear();
    host->answer = [&](DISPID, enginew::IParams* bag) {
      c.answer(bag);
      return S_OK;
    };
    if (c.result) {
      EXPECT_EQ(u8(format.FormatValue(u"ADMIN", u"F", ftUser)), c.result);
    } else {
      try {
        format.FormatValue(u"ADMIN", u"F", ftUser);
        ADD_FAILURE() << "no error";
      } catch (const EEngineError& e) {
        EXPECT_EQ(e.Code(), 566);
        EXPECT_EQ(e.message(), c.message);
      }
    }
    ASSERT_EQ(host->events.size(), 1u);
    EXPECT_EQ(host->events[0].id, enginew::kOnRequestFormat);
    EXPECT_EQ(host->events[0].args[0].toInt32(), enginew::fmtUser);
    EXPECT_EQ(u8(host->events[0].args[1].toString()), "F");
    EXPECT_EQ(u8(host->events[0].args[2].toString()), "ADMIN");
  }
}

}  // namespace
}  // namespace qdx::engine
