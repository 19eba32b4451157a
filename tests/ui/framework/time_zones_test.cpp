#include "ui/framework/time_zones.h"

#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include "platform/base/code_page.h"
#include "platform/base/collation.h"
#include "platform/registry/registry.h"

namespace qdx {
namespace {

DATE at(int y, int mo, int d, int h, int mi, int s = 0) {
  DATE value = 0;
  EXPECT_TRUE(makeDate(y, mo, d, h, mi, s, &value));
  return value;
}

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

TEST(TimeZonesTest, TransitionDatesOfYearlyAndFixedRules) {
  struct Case {
    const char* what;
    SYSTEMTIME rule;
    int year;
    DATE expected;
  };
  const Case cases[] = {
      {"second Sunday of March", rule(3, 0, 2, 2), 2026, at(2026, 3, 8, 2, 0)},
      {"last Sunday of October", rule(10, 0, 5, 3), 2026, at(2026, 10, 25, 3, 0)},
      {"first Sunday of November", rule(11, 0, 1, 2), 2026, at(2026, 11, 1, 2, 0)},
      {"last Thursday of a leap February", rule(2, 4, 5, 0), 2024, at(2024, 2, 29, 0, 0)},
      {"last Thursday of a common February", rule(2, 4, 5, 0), 2026, at(2026, 2, 26, 0, 0)},
      {"day 31 of a 30-day month", rule(4, 0, 31, 1), 2026, at(2026, 4, 30, 1, 0)},
      {"an exact date", rule(7, 0, 14, 25, 2030), 2026,
       at(2030, 7, 14, 23, 59, 59) + 0.999 / 86400},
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

TEST(TimeZonesTest, DaylightTimeNorthSouthAndEqualMonths) {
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

  EXPECT_TRUE(IsDaylightTime(eastern(), at(2026, 7, 1, 12, 0)));
  EXPECT_FALSE(IsDaylightTime(eastern(), at(2026, 1, 15, 12, 0)));
  EXPECT_TRUE(IsDaylightTime(south, at(2026, 1, 15, 12, 0)));
  EXPECT_FALSE(IsDaylightTime(south, at(2026, 7, 1, 12, 0)));
  // Equal months count as the southern rule: daylight from the start to the end of
  // the year and from its beginning to the stop.
  EXPECT_TRUE(IsDaylightTime(sameMonth, at(2026, 7, 1, 12, 0)));
  EXPECT_FALSE(IsDaylightTime(sameMonth, at(2026, 3, 10, 12, 0)));
  EXPECT_FALSE(IsDaylightTime(none, at(2026, 7, 1, 12, 0)));
}

TEST(TimeZonesTest, ZonesBuiltFromIcuCarryTheWindowsRecords) {
  TTimeZones zones;
  ASSERT_GT(zones.count(), 100);
  const std::pair<const char16_t*, const char*> expected[] = {
      {u"Eastern Standard Time", "300,-60,true,0,0,2,1,3,11,2,2"},
      {u"W. Europe Standard Time", "-60,-60,true,0,0,5,5,3,10,2,3"},
      {u"AUS Eastern Standard Time", "-600,-60,true,0,0,1,1,10,4,2,3"},
      {u"China Standard Time", "-480,0,false,0,0,0,0,0,0,0,0"},
  };
  for (const auto& [key, web] : expected) {
    SCOPED_TRACE(wideToAnsi(key));
    TTimeZone* zone = zones.FindZone(key, TTimeZones::kKeyName);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->WebContentFieldValue(), web);
    EXPECT_EQ(ansiToWide(zone->StandardName()), key);
    EXPECT_EQ(zone->TimeZoneIndex(), -1);
  }
  TTimeZone* eastern = zones.FindZone(u"eastern standard time", TTimeZones::kKeyName);
  ASSERT_NE(eastern, nullptr);
  EXPECT_EQ(eastern->DaylightName(), "Eastern Daylight Time");
  EXPECT_EQ(eastern->DisplayName().rfind("(UTC-05:00) ", 0), 0u) << eastern->DisplayName();
  EXPECT_EQ(zones.FindZone(u"Eastern Daylight Time", TTimeZones::kDaylightName), eastern);
  EXPECT_EQ(zones.FindZone(u"", TTimeZones::kKeyName), nullptr);
  EXPECT_EQ(zones.CountByStandardName("EASTERN STANDARD TIME"), 1);

  // The 44-byte record as the system stores it.
  const std::vector<BYTE> record{0x2C, 0x01, 0, 0, 0, 0, 0, 0, 0xC4, 0xFF, 0xFF, 0xFF, 0, 0, 11,
                                 0,    0,    0, 1, 0, 2, 0, 0, 0,    0,    0,    0,    0, 0, 0,
                                 3,    0,    0, 0, 2, 0, 2, 0, 0,    0,    0,    0,    0, 0};
  const auto bytes = eastern->Record().toBytes();
  EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.end()), record);
  TRegTimeZoneInformation parsed;
  ASSERT_TRUE(TRegTimeZoneInformation::fromBytes(record, parsed));
  EXPECT_EQ(parsed.toBytes(), bytes);
  EXPECT_FALSE(TRegTimeZoneInformation::fromBytes(std::vector<BYTE>(43), parsed));
}

TEST(TimeZonesTest, ListRunsFromTheLargestBiasEastwardsByDisplayName) {
  TTimeZones zones;
  ASSERT_GT(zones.count(), 1);
  EXPECT_EQ(zones.items(0).Bias(), 720);
  for (int i = 1; i < zones.count(); ++i) {
    const TTimeZone& a = zones.items(i - 1);
    const TTimeZone& b = zones.items(i);
    ASSERT_GE(a.Bias(), b.Bias()) << b.KeyName();
    if (a.Bias() == b.Bias()) {
      EXPECT_LE(compareText(ansiToWide(a.DisplayName()), ansiToWide(b.DisplayName()), true), 0)
          << a.KeyName() << " / " << b.KeyName();
    }
  }
}

TEST(TimeZonesTest, ConversionsAcrossDaylightChangesInTwoZones) {
  TTimeZones zones;
  const TTimeZone* us = zones.FindZone(u"Eastern Standard Time", TTimeZones::kKeyName);
  const TTimeZone* europe = zones.FindZone(u"W. Europe Standard Time", TTimeZones::kKeyName);
  ASSERT_TRUE(us && europe);
  struct Case {
    const char* what;
    const TTimeZone* zone;
    DATE gmt;
    DATE local;
  };
  const Case cases[] = {
      {"US before spring change", us, at(2026, 3, 8, 6, 59), at(2026, 3, 8, 1, 59)},
      {"US after spring change", us, at(2026, 3, 8, 7, 30), at(2026, 3, 8, 3, 30)},
      {"US summer", us, at(2026, 7, 4, 16, 0), at(2026, 7, 4, 12, 0)},
      {"US before autumn change", us, at(2026, 11, 1, 5, 0), at(2026, 11, 1, 1, 0)},
      {"US after autumn change", us, at(2026, 11, 1, 7, 30), at(2026, 11, 1, 2, 30)},
      {"Europe before spring change", europe, at(2026, 3, 29, 0, 59), at(2026, 3, 29, 1, 59)},
      {"Europe after spring change", europe, at(2026, 3, 29, 1, 30), at(2026, 3, 29, 3, 30)},
      {"Europe before autumn change", europe, at(2026, 10, 25, 0, 30), at(2026, 10, 25, 2, 30)},
      {"Europe after autumn change", europe, at(2026, 10, 25, 1, 30), at(2026, 10, 25, 2, 30)},
      {"Europe winter", europe, at(2026, 1, 10, 12, 0), at(2026, 1, 10, 13, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TIME_ZONE_INFORMATION info = c.zone->TimeZoneInformation(false);
    EXPECT_NEAR(GreenwichMeanTimeToLocalEx(info, c.gmt), c.local, 1e-8);
  }
  // Local to GMT: unambiguous times go back exactly; the repeated autumn hour counts
  // as daylight time.
  for (const Case& c : cases) {
    if (std::string(c.what).find("after autumn") != std::string::npos) continue;
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(LocalToGreenwichMeanTimeEx(c.zone->TimeZoneInformation(false), c.local), c.gmt,
                1e-8);
  }
  EXPECT_NEAR(
      LocalToGreenwichMeanTimeEx(europe->TimeZoneInformation(false), at(2026, 10, 25, 2, 30)),
      at(2026, 10, 25, 0, 30), 1e-8);
}

TEST(TimeZonesTest, CurrentZoneFollowsTheSystemZone) {
  icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Berlin"));
  TTimeZones zones;
  EXPECT_EQ(zones.SystemInformation().TimeZoneKeyName, "W. Europe Standard Time");
  ASSERT_NE(zones.CurrentTimeZone(), nullptr);
  EXPECT_EQ(zones.CurrentTimeZone()->KeyName(), "W. Europe Standard Time");
  EXPECT_NEAR(GreenwichMeanTimeToLocal(at(2026, 7, 1, 10, 0)), at(2026, 7, 1, 12, 0), 1e-8);
  EXPECT_NEAR(LocalToGreenwichMeanTime(at(2026, 1, 1, 10, 0)), at(2026, 1, 1, 9, 0), 1e-8);

  // Without a key name the rules find it; with automatic daylight time disabled the
  // daylight half compares as the standard half.
  TIME_ZONE_INFORMATION info;
  ASSERT_NE(GetTimeZoneInformation(&info), TIME_ZONE_ID_INVALID);
  EXPECT_EQ(zones.FindZoneByTZI(info, TIME_ZONE_ID_DAYLIGHT), zones.CurrentTimeZone());
  RegKey::createOrThrow(HKEY_LOCAL_MACHINE,
                        u"SYSTEM\\CurrentControlSet\\Control\\TimeZoneInformation")
      .writeDword(u"DisableAutoDaylightTimeSet", 1);
  ASSERT_TRUE(IsAutoDaylightTimeDisabled());
  EXPECT_EQ(
      zones.FindZoneByTZI(zones.CurrentTimeZone()->TimeZoneInformation(), TIME_ZONE_ID_DAYLIGHT),
      zones.CurrentTimeZone());
}

TEST(TimeZonesTest, ZoneWithABadTransitionMonthStaysWithoutDaylightTime) {
  TTimeZones zones{TTimeZones::Empty{}};
  TRegTimeZoneInformation record;
  record.Bias = 300;
  record.DaylightBias = -60;
  record.DaylightDate = rule(14, 0, 2, 2);
  record.StandardDate = rule(11, 0, 1, 2);
  TTimeZone& zone = zones.AddZone("Broken Standard Time", record, 2026);
  EXPECT_EQ(zones.count(), 1);
  EXPECT_FALSE(zone.ObservesDaylightTime());
  EXPECT_EQ(zone.DaylightStartDateForCurrentYear(), 0);
  EXPECT_EQ(zone.StandardStartDateForCurrentYear(), 0);
  EXPECT_EQ(zone.Bias(), 300);
}

TEST(TimeZonesTest, IsoTextIgnoresTheLocale) {
  EXPECT_EQ(DateTimeToISO(at(2026, 3, 5, 8, 7, 9)), "20260305 08:07:09");
}

}  // namespace
}  // namespace qdx
