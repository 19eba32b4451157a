#include "platform/base/date_time.h"

#include <cmath>
#include <ctime>

namespace qdx {

using namespace std::chrono;

FileTimeTicks linearFileTimeFromDate(DATE date) {
  constexpr double kTicksPerDay = 864000000000.0;
  return FileTimeTicks{
      static_cast<std::int64_t>(std::nearbyint((date - kFileTimeEpochAsDate) * kTicksPerDay))};
}

DATE linearDateFromFileTime(FileTimeTicks ticks) {
  return static_cast<double>(ticks.count()) / 1e7 / 86400.0 + kFileTimeEpochAsDate;
}

local_seconds toLocalTime(sys_seconds time) {
  // Straight from the count: system_clock's nanoseconds cannot hold years before 1678.
  const auto t = static_cast<std::time_t>(time.time_since_epoch().count());
  std::tm local{};
  if (!localtime_r(&t, &local)) return local_seconds{time.time_since_epoch()};
  return local_seconds{seconds{time.time_since_epoch().count() + local.tm_gmtoff}};
}

local_seconds localTimeNow() {
  return toLocalTime(floor<seconds>(system_clock::now()));
}

sys_seconds fromLocalTime(local_seconds time) {
  const local_days day = floor<days>(time);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> clock{time - day};
  std::tm local{};
  local.tm_year = static_cast<int>(ymd.year()) - 1900;
  local.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
  local.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
  local.tm_hour = static_cast<int>(clock.hours().count());
  local.tm_min = static_cast<int>(clock.minutes().count());
  local.tm_sec = static_cast<int>(clock.seconds().count());
  local.tm_isdst = -1;
  const std::time_t placed = std::mktime(&local);
  if (placed == static_cast<std::time_t>(-1)) return sys_seconds{time.time_since_epoch()};
  return sys_seconds{seconds{placed}};
}

bool makeDate(int year, int month, int day, int hour, int minute, int second, DATE* out) {
  using namespace std::chrono;
  const year_month_day date{std::chrono::year{year},
                            std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  if (year < 100 || year > 9999 || month < 1 || month > 12 || !date.ok() || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 59)
    return false;
  *out = dateFromTime(sys_days{date} + hours{hour} + minutes{minute} + seconds{second});
  return true;
}

bool splitDate(DATE date, DateParts* out) {
  using namespace std::chrono;
  if (!(date >= kMinDate - 1 && date <= kMaxDate + 1) || std::isnan(date)) return false;
  const sys_seconds time = timeFromDate<seconds>(date);
  const sys_days day = floor<days>(time);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> clock{time - day};
  DateParts p;
  p.year = static_cast<int>(ymd.year());
  if (p.year < 100 || p.year > 9999) return false;
  p.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  p.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  p.hour = static_cast<int>(clock.hours().count());
  p.minute = static_cast<int>(clock.minutes().count());
  p.second = static_cast<int>(clock.seconds().count());
  p.dayOfWeek = static_cast<int>(weekday{day}.c_encoding());
  *out = p;
  return true;
}

DosDateTime toDosDateTime(local_seconds time) {
  const local_days day = floor<days>(time);
  const year_month_day ymd{day};
  const int year = static_cast<int>(ymd.year());
  if (year < 1980 || year > 2107) return {};
  const hh_mm_ss<seconds> clock{time - day};
  DosDateTime dos;
  dos.date =
      static_cast<std::uint16_t>((year - 1980) << 9 | static_cast<unsigned>(ymd.month()) << 5 |
                                 static_cast<unsigned>(ymd.day()));
  dos.time = static_cast<std::uint16_t>(clock.hours().count() << 11 | clock.minutes().count() << 5 |
                                        clock.seconds().count() / 2);
  return dos;
}

local_seconds fromDosDateTime(DosDateTime value) {
  const year_month_day ymd{year{1980 + (value.date >> 9)}, month{(value.date >> 5) & 0xFu},
                           day{value.date & 0x1Fu}};
  return local_days{ymd} + hours{value.time >> 11} + minutes{(value.time >> 5) & 0x3F} +
         seconds{(value.time & 0x1F) * 2};
}

}  // namespace qdx
