// Date-time texts in the platform's notation.
#include "platform/base/date_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "platform/base/date_time.h"
#include "platform/base/unicode.h"

namespace qdx {
namespace {

TEST(DateText, FormatsEachPart) {
  TFormatSettings settings;
  settings.DateSeparator = u'.';
  settings.TimeSeparator = u'-';
  DATE date = 0;
  ASSERT_TRUE(makeDate(2024, 3, 5, 14, 7, 9, &date));
  struct Case {
    const char16_t* format;
    const char16_t* expected;
  } cases[] = {
      {u"d/m/yy", u"5.3.24"},
      {u"dd/mm/yyyy", u"05.03.2024"},
      {u"ddd dddd mmm mmmm", u"Tue Tuesday Mar March"},
      {u"h:nn:ss", u"14-07-09"},
      {u"hh:mm", u"14-07"},  // minutes right after an hour
      {u"h:nn AMPM", u"2-07 PM"},
      {u"h am/pm", u"2 pm"},
      {u"'at' h \"o'clock\"", u"at 14 o'clock"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(utf16ToUtf8(formatDateTime(c.format, date, settings)), utf16ToUtf8(c.expected))
        << utf16ToUtf8(c.format);
  ASSERT_TRUE(makeDate(2024, 3, 5, 0, 30, 0, &date));
  EXPECT_EQ(formatDateTime(u"h:nn AMPM", date, settings), u"12-30 AM");
  EXPECT_EQ(formatDateTime(u"yyyy", 1e9, settings), u"");
}

// The letters that stand for a whole format of the settings, and milliseconds.
TEST(DateText, FormatsSettingsFormatsAndMilliseconds) {
  TFormatSettings settings;
  DATE date = 0;
  ASSERT_TRUE(makeDate(2024, 3, 5, 14, 7, 9, &date));
  date += 45.0 / 86400000;  // 45 ms
  DATE midnight = 0;
  ASSERT_TRUE(makeDate(2024, 3, 5, 0, 0, 0, &midnight));
  struct Case {
    DATE date;
    const char16_t* format;
    const char16_t* expected;
  } cases[] = {
      {date, u"c", u"3/5/2024 2:07:09 PM"},
      {midnight, u"c", u"3/5/2024"},
      {date, u"ddddd", u"3/5/2024"},
      {date, u"dddddd", u"Tuesday, March 5, 2024"},
      {date, u"t", u"2:07 PM"},
      {date, u"tt", u"2:07:09 PM"},
      {date, u"s.z", u"9.45"},
      {date, u"ss.zzz", u"09.045"},
      {date + 0.6 / 86400, u"ss.zzz", u"09.645"},  // not rounded up to the next second
      {date, u"\"at\" t", u"at 2:07 PM"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(utf16ToUtf8(formatDateTime(c.format, c.date, settings)), utf16ToUtf8(c.expected))
        << utf16ToUtf8(c.format);
}

TEST(DateText, NowIsTheLocalTime) {
  const DATE now = nowAsDate();
  using namespace std::chrono;
  const local_seconds local = toLocalTime(floor<seconds>(system_clock::now()));
  const local_days day = floor<days>(local);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> clock{local - day};
  DATE expected = 0;
  ASSERT_TRUE(makeDate(static_cast<int>(ymd.year()), static_cast<int>(unsigned(ymd.month())),
                       static_cast<int>(unsigned(ymd.day())),
                       static_cast<int>(clock.hours().count()),
                       static_cast<int>(clock.minutes().count()),
                       static_cast<int>(clock.seconds().count()), &expected));
  EXPECT_LT(std::fabs(now - expected) * 86400.0, 5.0);
}

}  // namespace
}  // namespace qdx
