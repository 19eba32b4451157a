// The platform's ways of counting time, to and from std::chrono:
//   FILETIME  100 ns steps since 1 January 1601 UTC;
//   DATE      days since 30 December 1899 as a double; the fraction is the time of
//             day and runs forward on both sides of day 0 (-1.25 is 29 December
//             1899, 06:00); a DATE names a wall-clock time in no particular zone;
//   DOS       a local time packed in two 16-bit words, in 2-second steps from 1980:
//             date = year-1980:7 month:4 day:5, time = hour:5 minute:6 second/2:5.
// Pure functions; any thread.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>

#include "platform/base/types.h"

// Days since 30 December 1899; the fraction is the time of day.
using DATE = double;

namespace qdx {

// FILETIME's step, and a point on the system clock counted in it.
using FileTimeTicks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
using FileTimePoint = std::chrono::sys_time<FileTimeTicks>;

inline constexpr std::chrono::sys_days kFileTimeEpoch{std::chrono::year{1601} / 1 / 1};
inline constexpr std::chrono::sys_days kDateEpoch{std::chrono::year{1899} / 12 / 30};

// FILETIME's 64-bit count, and the FILETIME of a count.
constexpr std::int64_t fileTimeTicks(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                   time.dwLowDateTime);
}
constexpr FILETIME fileTimeFromTicks(std::int64_t ticks) {
  const auto value = static_cast<std::uint64_t>(ticks);
  return FILETIME{static_cast<DWORD>(value & 0xFFFFFFFFu), static_cast<DWORD>(value >> 32)};
}

constexpr FileTimePoint fromFileTime(const FILETIME& time) {
  return kFileTimeEpoch + FileTimeTicks{fileTimeTicks(time)};
}
// Finer steps than 100 ns are cut off. Counted from 1970 first: nanoseconds since
// 1601 would overflow.
template <class Duration>
constexpr FILETIME toFileTime(std::chrono::sys_time<Duration> time) {
  using namespace std::chrono;
  const FileTimeTicks sinceUnix = floor<FileTimeTicks>(time.time_since_epoch());
  return fileTimeFromTicks((sinceUnix + (sys_days{} - kFileTimeEpoch)).count());
}

// The DATE of a wall-clock time (given on the system clock's calendar, no zone applied).
template <class Duration>
DATE dateFromTime(std::chrono::sys_time<Duration> time) {
  using namespace std::chrono;
  const sys_days day = floor<days>(time);
  const double whole = static_cast<double>((day - kDateEpoch).count());
  // Counting in the caller's own step keeps whole seconds exact (3600 s / 86400 s).
  const double fraction = static_cast<double>((time - day).count()) /
                          static_cast<double>(duration_cast<Duration>(days{1}).count());
  return whole >= 0 ? whole + fraction : whole - fraction;
}

// The DATE of a local wall-clock time.
template <class Duration>
DATE dateFromTime(std::chrono::local_time<Duration> time) {
  return dateFromTime(std::chrono::sys_time<Duration>{time.time_since_epoch()});
}

// The wall-clock time of a DATE, rounded to Duration; a time of day that rounds up
// to midnight is the next day. The caller checks the DATE is a finite, sane number.
template <class Duration>
std::chrono::sys_time<Duration> timeFromDate(DATE date) {
  using namespace std::chrono;
  const std::int64_t perDay = duration_cast<Duration>(days{1}).count();
  double whole = std::trunc(date);
  std::int64_t steps = std::llround(std::fabs(date - whole) * static_cast<double>(perDay));
  if (steps >= perDay) {
    steps -= perDay;
    whole += 1;  // time runs forward on both sides of day 0
  }
  return kDateEpoch + days{static_cast<std::int64_t>(whole)} + Duration{steps};
}

// DATE and FILETIME on the straight line through both epochs: a DATE's number is
// read as days since 30 December 1899 on both sides of day 0 (-1.25 is 28 December
// 1899, 18:00, where the DATE rule above says 29 December, 06:00), and the count is
// rounded to the nearest 100 ns step. Property sets store their FILETIMEs this way
// and the values already in files depend on it, so this arithmetic stays exactly as
// it is: it is not the DATE rule, and converting through std::chrono would move
// stored values by a step.
inline constexpr DATE kFileTimeEpochAsDate =
    -static_cast<double>((kDateEpoch - kFileTimeEpoch).count());  // -109205
FileTimeTicks linearFileTimeFromDate(DATE date);
DATE linearDateFromFileTime(FileTimeTicks ticks);

// The local wall-clock time of a point on the system clock (the process's time zone).
// A time the C library cannot place is taken as UTC.
std::chrono::local_seconds toLocalTime(std::chrono::sys_seconds time);
// The local wall-clock time now, to the second.
std::chrono::local_seconds localTimeNow();
// The point on the system clock of a local wall-clock time (the process's time zone).
// A time the C library cannot place is taken as UTC.
std::chrono::sys_seconds fromLocalTime(std::chrono::local_seconds time);

// Calendar parts of a DATE; month and day are 1-based, milliseconds are rounded away.
struct DateParts {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int dayOfWeek = 6;  // 0 = Sunday
  friend bool operator==(const DateParts&, const DateParts&) = default;
};

// The DATE range the platform accepts: 1 January 100 to 31 December 9999.
inline constexpr DATE kMinDate = -657434.0;
inline constexpr DATE kMaxDate = 2958465.999988426;

// Builds a DATE; false when a part is out of range (month 13, day 32, hour 24...).
bool makeDate(int year, int month, int day, int hour, int minute, int second, DATE* out);
// Splits a DATE, rounding to the nearest second; false outside the DATE range.
bool splitDate(DATE date, DateParts* out);

struct DosDateTime {
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  // Both words in one, date high: the platform's packed file date.
  std::uint32_t packed() const { return static_cast<std::uint32_t>(date) << 16 | time; }
};
// The DOS words of a local time; {0, 0} before 1980 or after 2107, which DOS cannot hold.
DosDateTime toDosDateTime(std::chrono::local_seconds time);
std::chrono::local_seconds fromDosDateTime(DosDateTime value);

}  // namespace qdx
