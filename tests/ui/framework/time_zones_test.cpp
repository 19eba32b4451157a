#include "ui/framework/time_zones.h"

#include <gtest/gtest.h>

#include "platform/base/code_page.h"
#include "platform/base/collation.h"
#include "platform/registry/registry.h"
#include "tests/common/test_support.h"

namespace qdx {
namespace {

SYSTEMTIME rule(WORD month, WORD dayOfWeek, WORD week, WORD hour, WORD year = 0) {
  return SYSTEMTIME{year, month, dayOfWeek, week, hour, 0, 0, 0};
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
  EXPECT_EQ(zones.CountByStandardName(u"EASTERN STANDARD TIME"), 1);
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

TEST(TimeZonesTest, CurrentZoneFollowsTheSystemZone) {
  const auto zone = test::timeZoneUntilExit("Europe/Berlin");
  TTimeZones zones;
  EXPECT_EQ(zones.SystemInformation().TimeZoneKeyName, "W. Europe Standard Time");
  ASSERT_NE(zones.CurrentTimeZone(), nullptr);
  EXPECT_EQ(zones.CurrentTimeZone()->KeyName(), "W. Europe Standard Time");

  // Without a key name the rules find it; with automatic daylight time disabled the
  // daylight half compares as the standard half.
  TIME_ZONE_INFORMATION info;
  ASSERT_NE(GetTimeZoneInformation(&info), TIME_ZONE_ID_INVALID);
  EXPECT_EQ(zones.FindZoneByTZI(info, TIME_ZONE_ID_DAYLIGHT), zones.CurrentTimeZone());
  const test::RestoreOnExit automaticDaylightTime([] {
    RegKey::createOrThrow(HKEY_LOCAL_MACHINE,
                          u"SYSTEM\\CurrentControlSet\\Control\\TimeZoneInformation")
        .deleteValue(u"DisableAutoDaylightTimeSet");
  });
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
  EXPECT_EQ(DateTimeToISO(test::dateAt(2026, 3, 5, 8, 7, 9)), "20260305 08:07:09");
}

}  // namespace
}  // namespace qdx
