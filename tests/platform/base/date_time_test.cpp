#include "platform/base/date_time.h"

#include <gtest/gtest.h>

namespace qdx {
namespace {

using namespace std::chrono;

TEST(DateTime, FileTimeCountsFrom1601) {
  // 1 January 1970 is 116444736000000000 in the platform's count.
  const FILETIME epoch = toFileTime(sys_seconds{});
  EXPECT_EQ(fileTimeTicks(epoch), 116444736000000000LL);
  EXPECT_EQ(epoch, (FILETIME{0xD53E8000u, 0x019DB1DEu}));
  EXPECT_EQ(fileTimeTicks(toFileTime(sys_seconds{1s} + 500ns)),
            116444736000000000LL + 10000000 + 5);
  const sys_time<FileTimeTicks> when = sys_days{2024y / 2 / 29} + 13h + FileTimeTicks{7};
  EXPECT_EQ(fromFileTime(toFileTime(when)), when);
}

TEST(DateTime, DateDaysAndFractionsBothSidesOfDayZero) {
  struct Case {
    sys_seconds time;
    DATE date;
  };
  const Case cases[] = {
      {sys_days{1899y / 12 / 30}, 0.0},        {sys_days{1970y / 1 / 1}, 25569.0},
      {sys_days{1899y / 12 / 29} + 6h, -1.25},  // the fraction still runs forward
      {sys_days{1899y / 12 / 31} + 18h, 1.75}, {sys_days{100y / 1 / 1}, -657434.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dateFromTime(c.time), c.date);
    EXPECT_EQ(timeFromDate<seconds>(c.date), c.time);
  }
  // A time of day that rounds up to midnight is the next day, before day 0 too.
  EXPECT_EQ(timeFromDate<seconds>(2.999999999), sys_days{1900y / 1 / 2});
  EXPECT_EQ(timeFromDate<seconds>(-1.999999999), sys_days{1899y / 12 / 30});
  EXPECT_EQ(timeFromDate<milliseconds>(0.5 + 1.0 / 86400000.0),
            sys_days{1899y / 12 / 30} + 12h + 1ms);
}

TEST(DateTime, DosWordsPackLocalTime) {
  const local_seconds time = local_days{2024y / 3 / 15} + 13h + 45min + 31s;
  const DosDateTime dos = toDosDateTime(time);
  EXPECT_EQ(dos.date, (44 << 9) | (3 << 5) | 15);
  EXPECT_EQ(dos.time, (13 << 11) | (45 << 5) | 15);
  EXPECT_EQ(dos.packed(), static_cast<std::uint32_t>(dos.date) << 16 | dos.time);
  EXPECT_EQ(fromDosDateTime(dos), time - 1s);  // two-second steps
  EXPECT_EQ(toDosDateTime(local_days{1979y / 12 / 31}).packed(), 0u);
  EXPECT_EQ(toDosDateTime(local_days{2108y / 1 / 1}).packed(), 0u);
}

TEST(DateTime, LocalTimeRoundTrips) {
  const sys_seconds now = floor<seconds>(system_clock::now());
  EXPECT_EQ(fromLocalTime(toLocalTime(now)), now);
}

}  // namespace
}  // namespace qdx
