#include "platform/base/time_zone.h"

#include <gtest/gtest.h>
#include <unicode/basictz.h>
#include <unicode/strenum.h>
#include <unicode/timezone.h>
#include <unicode/tzrule.h>
#include <unicode/tztrans.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/common/test_support.h"

namespace qdx {
namespace {

SYSTEMTIME rule(WORD month, WORD dayOfWeek, WORD week, WORD hour, WORD year = 0) {
  return SYSTEMTIME{year, month, dayOfWeek, week, hour, 0, 0, 0};
}

// A zone as the platform records US Eastern time.
TIME_ZONE_INFORMATION eastern() {
  TIME_ZONE_INFORMATION z{};
  z.Bias = 300;
  z.StandardDate = rule(11, 0, 1, 2);
  z.DaylightDate = rule(3, 0, 2, 2);
  z.DaylightBias = -60;
  return z;
}

// A Windows zone of the table, with its daylight time.
TRegTimeZoneInformation windowsRecord(const std::string& keyName) {
  std::vector<std::pair<std::string, std::string>> failures;
  for (const WindowsTimeZone& zone : windowsTimeZones(2026, failures))
    if (zone.keyName == keyName) return zone.record;
  ADD_FAILURE() << "no zone " << keyName;
  return {};
}

TIME_ZONE_INFORMATION windowsZone(const std::string& keyName) {
  return timeZoneInformation(windowsRecord(keyName), keyName, daylightTimeZoneName(keyName), true);
}

TEST(TimeZoneTest, TransitionDatesOfYearlyAndFixedRules) {
  struct Case {
    const char* what;
    SYSTEMTIME rule;
    int year;
    DATE expected;
  };
  const Case cases[] = {
      {"second Sunday of March", rule(3, 0, 2, 2), 2026, test::dateAt(2026, 3, 8, 2, 0)},
      {"last Sunday of October", rule(10, 0, 5, 3), 2026, test::dateAt(2026, 10, 25, 3, 0)},
      {"first Sunday of November", rule(11, 0, 1, 2), 2026, test::dateAt(2026, 11, 1, 2, 0)},
      {"last Thursday of a leap February", rule(2, 4, 5, 0), 2024, test::dateAt(2024, 2, 29, 0, 0)},
      {"last Thursday of a common February", rule(2, 4, 5, 0), 2026,
       test::dateAt(2026, 2, 26, 0, 0)},
      {"day 31 of a 30-day month", rule(4, 0, 31, 1), 2026, test::dateAt(2026, 4, 30, 1, 0)},
      {"an exact date", rule(7, 0, 14, 25, 2030), 2026,
       test::dateAt(2030, 7, 14, 23, 59, 59) + 0.999 / 86400},
      {"no month", rule(0, 0, 1, 2), 2026, 0},
      {"month 13", rule(13, 0, 1, 2), 2026, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SYSTEMTIME r = c.rule;
    if (r.wYear != 0) r.wMinute = 60, r.wSecond = 60, r.wMilliseconds = 1000;  // clamped
    EXPECT_NEAR(GetTransitionDate(r, c.year), c.expected, 1e-7);
  }
}

TEST(TimeZoneTest, DaylightTimeNorthSouthAndEqualMonths) {
  TIME_ZONE_INFORMATION south{};
  south.Bias = -600;
  south.DaylightDate = rule(10, 0, 1, 2);
  south.StandardDate = rule(4, 0, 1, 3);
  south.DaylightBias = -60;
  TIME_ZONE_INFORMATION sameMonth = eastern();
  sameMonth.DaylightDate = rule(3, 0, 4, 2);
  sameMonth.StandardDate = rule(3, 0, 1, 2);
  TIME_ZONE_INFORMATION none = eastern();
  none.StandardDate.wMonth = 0;

  EXPECT_TRUE(IsDaylightTime(eastern(), test::dateAt(2026, 7, 1, 12, 0)));
  EXPECT_FALSE(IsDaylightTime(eastern(), test::dateAt(2026, 1, 15, 12, 0)));
  EXPECT_TRUE(IsDaylightTime(south, test::dateAt(2026, 1, 15, 12, 0)));
  EXPECT_FALSE(IsDaylightTime(south, test::dateAt(2026, 7, 1, 12, 0)));
  // Equal months count as the southern rule: daylight from the start to the end of
  // the year and from its beginning to the stop.
  EXPECT_TRUE(IsDaylightTime(sameMonth, test::dateAt(2026, 7, 1, 12, 0)));
  EXPECT_FALSE(IsDaylightTime(sameMonth, test::dateAt(2026, 3, 10, 12, 0)));
  EXPECT_FALSE(IsDaylightTime(none, test::dateAt(2026, 7, 1, 12, 0)));
}

TEST(TimeZoneTest, ConversionsAcrossDaylightChangesInTwoZones) {
  const TIME_ZONE_INFORMATION us = windowsZone("Eastern Standard Time");
  const TIME_ZONE_INFORMATION europe = windowsZone("W. Europe Standard Time");
  struct Case {
    const char* what;
    const TIME_ZONE_INFORMATION& zone;
    DATE gmt;
    DATE local;
  };
  const Case cases[] = {
      {"US before spring change", us, test::dateAt(2026, 3, 8, 6, 59),
       test::dateAt(2026, 3, 8, 1, 59)},
      {"US after spring change", us, test::dateAt(2026, 3, 8, 7, 30),
       test::dateAt(2026, 3, 8, 3, 30)},
      {"US summer", us, test::dateAt(2026, 7, 4, 16, 0), test::dateAt(2026, 7, 4, 12, 0)},
      {"US before autumn change", us, test::dateAt(2026, 11, 1, 5, 0),
       test::dateAt(2026, 11, 1, 1, 0)},
      {"US after autumn change", us, test::dateAt(2026, 11, 1, 7, 30),
       test::dateAt(2026, 11, 1, 2, 30)},
      {"Europe before spring change", europe, test::dateAt(2026, 3, 29, 0, 59),
       test::dateAt(2026, 3, 29, 1, 59)},
      {"Europe after spring change", europe, test::dateAt(2026, 3, 29, 1, 30),
       test::dateAt(2026, 3, 29, 3, 30)},
      {"Europe before autumn change", europe, test::dateAt(2026, 10, 25, 0, 30),
       test::dateAt(2026, 10, 25, 2, 30)},
      {"Europe after autumn change", europe, test::dateAt(2026, 10, 25, 1, 30),
       test::dateAt(2026, 10, 25, 2, 30)},
      {"Europe winter", europe, test::dateAt(2026, 1, 10, 12, 0), test::dateAt(2026, 1, 10, 13, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(GreenwichMeanTimeToLocalEx(c.zone, c.gmt), c.local, 1e-8);
  }
  // Local to GMT: unambiguous times go back exactly; the repeated autumn hour counts
  // as daylight time.
  for (const Case& c : cases) {
    if (std::string(c.what).find("after autumn") != std::string::npos) continue;
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(LocalToGreenwichMeanTimeEx(c.zone, c.local), c.gmt, 1e-8);
  }
  EXPECT_NEAR(LocalToGreenwichMeanTimeEx(europe, test::dateAt(2026, 10, 25, 2, 30)),
              test::dateAt(2026, 10, 25, 0, 30), 1e-8);
}

TEST(TimeZoneTest, ZoneRecordInTheStoredByteForm) {
  const TRegTimeZoneInformation eastern = windowsRecord("Eastern Standard Time");
  // The 44-byte record as the system stores it.
  const std::vector<BYTE> record{0x2C, 0x01, 0, 0, 0, 0, 0, 0, 0xC4, 0xFF, 0xFF, 0xFF, 0, 0, 11,
                                 0,    0,    0, 1, 0, 2, 0, 0, 0,    0,    0,    0,    0, 0, 0,
                                 3,    0,    0, 0, 2, 0, 2, 0, 0,    0,    0,    0,    0, 0};
  const auto bytes = eastern.toBytes();
  EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.end()), record);
  TRegTimeZoneInformation parsed;
  ASSERT_TRUE(TRegTimeZoneInformation::fromBytes(record, parsed));
  EXPECT_EQ(parsed.toBytes(), bytes);
  EXPECT_FALSE(TRegTimeZoneInformation::fromBytes(std::vector<BYTE>(43), parsed));
}

// Every zone ICU knows, set as the process's zone, is given this year's record, whose
// conversions agree with ICU's offsets a minute either side of each of the year's
// transitions and in the middle of each month. A zone whose standard offset changes
// in the year, or that changes to daylight time more than once, has more than one
// record can hold, and is passed over.
TEST(TimeZoneTest, EveryZonesRecordFollowsItsTransitionsOfTheYear) {
  constexpr double kMsPerDay = 86400000.0;
  constexpr double kDateOf1970 = 25569.0;
  const int year = currentTimeZoneYear();
  const auto msAt = [](int y) {
    using namespace std::chrono;
    return static_cast<double>(sys_days{std::chrono::year{y} / 1 / 1}.time_since_epoch().count()) *
           86400000.0;
  };
  const double yearStart = msAt(year), yearEnd = msAt(year + 1);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::StringEnumeration> ids(icu::TimeZone::createEnumeration(status));
  ASSERT_TRUE(U_SUCCESS(status));
  int withDaylight = 0;
  while (const icu::UnicodeString* id = ids->snext(status)) {
    std::string name;
    id->toUTF8String(name);
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(*id));
    const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(zone.get());
    ASSERT_NE(basic, nullptr) << name;
    std::vector<double> instants;
    for (int month = 0; month < 12; ++month)
      instants.push_back(yearStart + (month * 30.4 + 15) * kMsPerDay);
    int changes = 0;
    bool rawChanges = false;
    icu::TimeZoneTransition t;
    for (UDate at = yearStart - kMsPerDay;
         basic->getNextTransition(at, false, t) && t.getTime() < yearEnd + kMsPerDay;
         at = t.getTime()) {
      rawChanges = rawChanges || t.getFrom()->getRawOffset() != t.getTo()->getRawOffset();
      if (t.getFrom()->getDSTSavings() == t.getTo()->getDSTSavings()) continue;
      ++changes;
      // Away from the turn of the year, where the local year is another one.
      if (t.getTime() < yearStart + kMsPerDay || t.getTime() > yearEnd - kMsPerDay) continue;
      instants.push_back(t.getTime() - 60000);
      instants.push_back(t.getTime() + 60000);
    }
    if (rawChanges || changes > 2) continue;
    withDaylight += changes > 0 ? 1 : 0;
    const auto restore = test::timeZoneUntilExit(name.c_str());
    TIME_ZONE_INFORMATION info;
    ASSERT_NE(GetTimeZoneInformation(&info), TIME_ZONE_ID_INVALID) << name;
    std::string wrong;
    for (double instant : instants) {
      std::int32_t raw = 0, dst = 0;
      zone->getOffset(instant, false, raw, dst, status);
      ASSERT_TRUE(U_SUCCESS(status)) << name;
      const DATE gmt = instant / kMsPerDay + kDateOf1970;
      const DATE local = GreenwichMeanTimeToLocalEx(info, gmt);
      const double minutesOff = (local - gmt) * 1440.0 - (raw + dst) / 60000.0;
      if (std::abs(minutesOff) > 0.001) {
        DateParts at;
        splitDate(gmt, &at);
        wrong += " " + std::to_string(at.year) + "-" + std::to_string(at.month) + "-" +
                 std::to_string(at.day) + " " + std::to_string(at.hour) + ":" +
                 std::to_string(at.minute) + " GMT is " + std::to_string(minutesOff) +
                 " minutes off;";
      }
    }
    EXPECT_TRUE(wrong.empty()) << name << ":" << wrong;
  }
  EXPECT_GT(withDaylight, 0);
}

TEST(TimeZoneTest, ConversionsFollowTheProcessZone) {
  const auto zone = test::timeZoneUntilExit("Europe/Berlin");
  EXPECT_NEAR(GreenwichMeanTimeToLocal(test::dateAt(2026, 7, 1, 10, 0)),
              test::dateAt(2026, 7, 1, 12, 0), 1e-8);
  EXPECT_NEAR(LocalToGreenwichMeanTime(test::dateAt(2026, 1, 1, 10, 0)),
              test::dateAt(2026, 1, 1, 9, 0), 1e-8);
}

}  // namespace
}  // namespace qdx
