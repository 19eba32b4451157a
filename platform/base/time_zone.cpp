#include "platform/base/time_zone.h"

#include <unicode/basictz.h>
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/strenum.h>
#include <unicode/timezone.h>
#include <unicode/tzrule.h>
#include <unicode/tztrans.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>

#include "platform/base/code_page.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"

namespace qdx {
namespace {

constexpr double kMinutesPerDay = 1440.0;
constexpr std::int32_t kMsPerDay = 86400000;

bool isLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// 0 = Sunday.
int weekday(int year, int month, int day) {
  using namespace std::chrono;
  const sys_days date{std::chrono::year{year} / month / day};
  return static_cast<int>(std::chrono::weekday{date}.c_encoding());
}

DATE dateFromParts(int year, int month, int day, int hour, int minute, int second, int ms) {
  DATE value = 0;
  if (!makeDate(year, month, day, 0, 0, 0, &value)) return 0;
  // Dates before 1899 count the time of day away from zero as well.
  const double time = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + ms) / kMsPerDay;
  return value < 0 ? value - time : value + time;
}

int yearOf(DATE value) {
  DateParts parts;
  return splitDate(value, &parts) ? parts.year : 1899;
}

int monthOf(DATE value) {
  DateParts parts;
  return splitDate(value, &parts) ? parts.month : 12;
}

// --- ICU: the Windows zones and their rules --------------------------------------------

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

WideString toWide(const icu::UnicodeString& text) {
  return WideString(reinterpret_cast<const char16_t*>(text.getBuffer()),
                    static_cast<std::size_t>(text.length()));
}

// Milliseconds from 1970 to the start of a year's first day, in UTC.
double msAtYearStart(int year) {
  using namespace std::chrono;
  return static_cast<double>(sys_days{std::chrono::year{year} / 1 / 1}.time_since_epoch().count()) *
         kMsPerDay;
}

// The wall time offset ms after a UTC instant as the record writes a yearly rule: the
// wDay-th wDayOfWeek of its month (5 for the last) at its time of day, which is that
// very day in the year it is taken from.
SYSTEMTIME ruleAt(UDate utc, std::int32_t offset) {
  using namespace std::chrono;
  const auto local = static_cast<std::int64_t>(std::floor(utc)) + offset;
  const std::int64_t day = local >= 0 ? local / kMsPerDay : (local + 1) / kMsPerDay - 1;
  const auto ms = static_cast<std::int32_t>(local - day * kMsPerDay);
  const sys_days date{days{day}};
  const year_month_day ymd{date};
  const int month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  const int dayOfMonth = static_cast<int>(static_cast<unsigned>(ymd.day()));
  SYSTEMTIME st{};
  st.wMonth = static_cast<WORD>(month);
  st.wDayOfWeek = static_cast<WORD>(std::chrono::weekday{date}.c_encoding());
  st.wDay = static_cast<WORD>(dayOfMonth + 7 > daysInMonth(static_cast<int>(ymd.year()), month)
                                  ? 5
                                  : (dayOfMonth - 1) / 7 + 1);
  st.wHour = static_cast<WORD>(ms / 3600000);
  st.wMinute = static_cast<WORD>(ms / 60000 % 60);
  st.wSecond = static_cast<WORD>(ms / 1000 % 60);
  st.wMilliseconds = static_cast<WORD>(ms % 1000);
  return st;
}

int yearAt(UDate utc, std::int32_t offset) {
  using namespace std::chrono;
  const auto local = static_cast<std::int64_t>(std::floor(utc)) + offset;
  const std::int64_t day = local >= 0 ? local / kMsPerDay : (local + 1) / kMsPerDay - 1;
  return static_cast<int>(year_month_day{sys_days{days{day}}}.year());
}

// The zone's record for a year, from ICU's transitions in that year: the start of
// daylight time written in the standard time before it, its end in daylight time.
// ICU's rules near a moment would give another year's dates where a zone's rule is
// irregular (fixed dates, a month's move, a Ramadan pause). A year without both
// transitions has standard time only, at the offset in force then. Throws
// ETimeZoneError when ICU cannot give them.
TRegTimeZoneInformation recordOf(const icu::TimeZone& zone, int year) {
  const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(&zone);
  if (basic == nullptr) throw ETimeZoneError("No transition rules");
  // A day either side: the year's local days begin and end up to 14 hours off UTC.
  const UDate first = msAtYearStart(year) - kMsPerDay;
  const UDate last = msAtYearStart(year + 1) + kMsPerDay;
  std::optional<icu::TimeZoneTransition> toDaylight, toStandard;
  icu::TimeZoneTransition t;
  for (UDate at = first; basic->getNextTransition(at, false, t) && t.getTime() < last;
       at = t.getTime()) {
    const icu::TimeZoneRule* from = t.getFrom();
    const icu::TimeZoneRule* to = t.getTo();
    if (from == nullptr || to == nullptr) continue;
    if (yearAt(t.getTime(), from->getRawOffset() + from->getDSTSavings()) != year) continue;
    if (from->getDSTSavings() == 0 && to->getDSTSavings() != 0 && !toDaylight) toDaylight = t;
    if (from->getDSTSavings() != 0 && to->getDSTSavings() == 0 && !toStandard) toStandard = t;
  }
  TRegTimeZoneInformation record;
  if (toDaylight && toStandard) {
    const icu::TimeZoneRule& standard = *toDaylight->getFrom();
    const icu::TimeZoneRule& daylight = *toStandard->getFrom();
    record.Bias = -standard.getRawOffset() / 60000;
    record.DaylightBias = -toDaylight->getTo()->getDSTSavings() / 60000;
    record.DaylightDate =
        ruleAt(toDaylight->getTime(), standard.getRawOffset() + standard.getDSTSavings());
    record.StandardDate =
        ruleAt(toStandard->getTime(), daylight.getRawOffset() + daylight.getDSTSavings());
    return record;
  }
  // The offset of now, or of the nearest moment of the year.
  const UDate moment = std::clamp(icu::Calendar::getNow(), first + kMsPerDay, last - kMsPerDay - 1);
  std::int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  zone.getOffset(moment, false, raw, dst, status);
  if (U_FAILURE(status)) throw ETimeZoneError(u_errorName(status));
  record.Bias = -raw / 60000;
  return record;
}

std::string displayNameOf(const icu::TimeZone& zone, int bias) {
  icu::UnicodeString generic;
  zone.getDisplayName(false, icu::TimeZone::LONG_GENERIC, icu::Locale::getUS(), generic);
  const int offset = -bias;
  return Format("(UTC%s%.2d:%.2d) ",
                {offset < 0 ? "-" : "+", std::abs(offset) / 60, std::abs(offset) % 60}) +
         utf8ToAnsi(toUtf8(generic));
}

// The Windows zone of ICU's default zone; empty when it has none.
std::string currentWindowsKey() {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
  icu::UnicodeString id, canonical, windowsId;
  zone->getID(id);
  UErrorCode status = U_ZERO_ERROR;
  icu::TimeZone::getCanonicalID(id, canonical, status);
  if (U_FAILURE(status)) canonical = id;
  status = U_ZERO_ERROR;
  icu::TimeZone::getWindowsID(canonical, windowsId, status);
  return U_SUCCESS(status) ? toUtf8(windowsId) : std::string();
}

void copyName(WCHAR (&target)[32], std::string_view name) {
  const WideString wide = ansiToWide(name);
  const std::size_t n = std::min<std::size_t>(wide.size(), 31);
  std::copy_n(wide.data(), n, target);
  target[n] = 0;
}

bool observesDaylight(const TIME_ZONE_INFORMATION& zone) {
  return zone.DaylightDate.wMonth != 0 && zone.StandardDate.wMonth != 0;
}

}  // namespace

// --- Records ---------------------------------------------------------------------------

std::array<BYTE, TRegTimeZoneInformation::kSize> TRegTimeZoneInformation::toBytes() const {
  std::array<BYTE, kSize> out{};
  std::size_t at = 0;
  auto put32 = [&](LONG v) {
    for (int b = 0; b < 4; ++b) out[at++] = static_cast<BYTE>(static_cast<DWORD>(v) >> (8 * b));
  };
  auto putTime = [&](const SYSTEMTIME& t) {
    for (WORD w : {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond,
                   t.wMilliseconds}) {
      out[at++] = static_cast<BYTE>(w);
      out[at++] = static_cast<BYTE>(w >> 8);
    }
  };
  put32(Bias);
  put32(StandardBias);
  put32(DaylightBias);
  putTime(StandardDate);
  putTime(DaylightDate);
  return out;
}

bool TRegTimeZoneInformation::fromBytes(const std::vector<BYTE>& bytes,
                                        TRegTimeZoneInformation& out) {
  if (bytes.size() != kSize) return false;
  std::size_t at = 0;
  auto get32 = [&] {
    DWORD v = 0;
    for (int b = 0; b < 4; ++b) v |= DWORD(bytes[at++]) << (8 * b);
    return static_cast<LONG>(v);
  };
  auto get16 = [&] {
    const WORD v = static_cast<WORD>(bytes[at] | bytes[at + 1] << 8);
    at += 2;
    return v;
  };
  auto getTime = [&](SYSTEMTIME& t) {
    for (WORD* w : {&t.wYear, &t.wMonth, &t.wDayOfWeek, &t.wDay, &t.wHour, &t.wMinute, &t.wSecond,
                    &t.wMilliseconds})
      *w = get16();
  };
  out.Bias = get32();
  out.StandardBias = get32();
  out.DaylightBias = get32();
  getTime(out.StandardDate);
  getTime(out.DaylightDate);
  return true;
}

// --- Free functions --------------------------------------------------------------------

DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* info) {
  if (info == nullptr) return TIME_ZONE_ID_INVALID;
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
  const int year = currentTimeZoneYear();
  TRegTimeZoneInformation record;
  try {
    record = recordOf(*zone, year);
  } catch (const ETimeZoneError&) {
    record.Bias = -zone->getRawOffset() / 60000;
  }
  std::string key = currentWindowsKey();
  if (key.empty()) {
    // A zone Windows does not know goes by its own id.
    icu::UnicodeString id;
    key = utf8ToAnsi(toUtf8(zone->getID(id)));
  }
  const bool daylight = record.DaylightDate.wMonth != 0 && record.StandardDate.wMonth != 0;
  *info = timeZoneInformation(record, key, daylightTimeZoneName(key), daylight);
  if (!daylight) return TIME_ZONE_ID_UNKNOWN;
  UErrorCode status = U_ZERO_ERROR;
  return zone->inDaylightTime(icu::Calendar::getNow(), status) && U_SUCCESS(status)
             ? TIME_ZONE_ID_DAYLIGHT
             : TIME_ZONE_ID_STANDARD;
}

DATE GetTransitionDate(const SYSTEMTIME& rule, int year) {
  if (rule.wMonth == 0 || rule.wMonth > 12) return 0;
  const int hour = std::min<int>(rule.wHour, 23), minute = std::min<int>(rule.wMinute, 59);
  const int second = std::min<int>(rule.wSecond, 59), ms = std::min<int>(rule.wMilliseconds, 999);
  const int month = rule.wMonth;
  if (rule.wYear != 0) {
    const int day = std::clamp<int>(rule.wDay, 1, daysInMonth(rule.wYear, month));
    return dateFromParts(rule.wYear, month, day, hour, minute, second, ms);
  }
  const int last = daysInMonth(year, month);
  int day;
  if (rule.wDay >= 1 && rule.wDay <= 5) {
    day = rule.wDay * 7 - 6;
    if (day > last) day -= 7;
    const int w = weekday(year, month, day) + 1;  // 1 = Sunday
    day += (rule.wDayOfWeek + 8 - w) % 7;
    if (day > last) day -= 7;
  } else {
    day = rule.wDay == 0 ? 1 : std::min<int>(rule.wDay, last);
  }
  return dateFromParts(year, month, day, hour, minute, second, ms);
}

bool IsDaylightTime(const TIME_ZONE_INFORMATION& zone, DATE value) {
  if (!observesDaylight(zone)) return false;
  const int year = yearOf(value);
  const DATE start = GetTransitionDate(zone.DaylightDate, year);
  const DATE stop = GetTransitionDate(zone.StandardDate, year);
  if (monthOf(start) < monthOf(stop)) return start <= value && value < stop;
  return value >= start || value < stop;
}

DATE LocalToGreenwichMeanTimeEx(const TIME_ZONE_INFORMATION& zone, DATE value) {
  if (!observesDaylight(zone)) return value + zone.Bias / kMinutesPerDay;
  if (IsDaylightTime(zone, value)) return value + (zone.Bias + zone.DaylightBias) / kMinutesPerDay;
  return value + (zone.Bias + zone.StandardBias) / kMinutesPerDay;
}

// Daylight time when the GMT value lies between the two transitions, each taken in
// GMT: the start is written in standard time, the end in daylight time.
DATE GreenwichMeanTimeToLocalEx(const TIME_ZONE_INFORMATION& zone, DATE value) {
  const DATE standard = value - (zone.Bias + zone.StandardBias) / kMinutesPerDay;
  if (!observesDaylight(zone)) return value - zone.Bias / kMinutesPerDay;
  const DATE daylight = value - (zone.Bias + zone.DaylightBias) / kMinutesPerDay;
  const int year = yearOf(standard);
  const DATE start =
      GetTransitionDate(zone.DaylightDate, year) + (zone.Bias + zone.StandardBias) / kMinutesPerDay;
  const DATE stop =
      GetTransitionDate(zone.StandardDate, year) + (zone.Bias + zone.DaylightBias) / kMinutesPerDay;
  const bool inDaylight = monthOf(start) < monthOf(stop) ? start <= value && value < stop
                                                         : value >= start || value < stop;
  return inDaylight ? daylight : standard;
}

DATE GreenwichMeanTimeToLocal(DATE value) {
  TIME_ZONE_INFORMATION zone;
  if (GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID)
    throw ETimeZoneError(kTimeZoneUnreadable, {kTimeZoneUnreadableCause});
  return GreenwichMeanTimeToLocalEx(zone, value);
}

DATE LocalToGreenwichMeanTime(DATE value) {
  TIME_ZONE_INFORMATION zone;
  if (GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID)
    throw ETimeZoneError(kTimeZoneUnreadable, {kTimeZoneUnreadableCause});
  return LocalToGreenwichMeanTimeEx(zone, value);
}

// --- The zone table ----------------------------------------------------------------------

int currentTimeZoneYear() {
  using namespace std::chrono;
  return static_cast<int>(year_month_day{floor<days>(localTimeNow())}.year());
}

std::string daylightTimeZoneName(std::string_view keyName) {
  std::string name(keyName);
  const auto at = name.find("Standard Time");
  if (at != std::string::npos) name.replace(at, 8, "Daylight");
  return name;
}

TIME_ZONE_INFORMATION timeZoneInformation(const TRegTimeZoneInformation& record,
                                          std::string_view standardName,
                                          std::string_view daylightName, bool daylight) {
  TIME_ZONE_INFORMATION info;
  std::memset(&info, 0, sizeof info);
  info.Bias = record.Bias;
  info.StandardDate = record.StandardDate;
  info.StandardBias = record.StandardBias;
  copyName(info.StandardName, standardName);
  if (daylight) {
    info.DaylightDate = record.DaylightDate;
    info.DaylightBias = record.DaylightBias;
    copyName(info.DaylightName, daylightName);
  } else {
    info.DaylightDate = record.StandardDate;
    info.DaylightBias = record.StandardBias;
    copyName(info.DaylightName, standardName);
  }
  return info;
}

std::vector<WindowsTimeZone> windowsTimeZones(
    int year, std::vector<std::pair<std::string, std::string>>& failures) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::StringEnumeration> ids(icu::TimeZone::createEnumeration(status));
  std::set<std::string> windowsIds;
  if (U_SUCCESS(status)) {
    while (const icu::UnicodeString* id = ids->snext(status)) {
      if (U_FAILURE(status)) break;
      icu::UnicodeString windowsId;
      UErrorCode s = U_ZERO_ERROR;
      icu::TimeZone::getWindowsID(*id, windowsId, s);
      if (U_SUCCESS(s) && !windowsId.isEmpty()) windowsIds.insert(toUtf8(windowsId));
    }
  }
  std::vector<WindowsTimeZone> zones;
  for (const std::string& key : windowsIds) {
    WindowsTimeZone z;
    z.keyName = key;
    icu::UnicodeString ianaId;
    UErrorCode s = U_ZERO_ERROR;
    icu::TimeZone::getIDForWindowsID(icu::UnicodeString::fromUTF8(key), "001", ianaId, s);
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(ianaId));
    try {
      if (U_FAILURE(s) || ianaId.isEmpty() || *zone == icu::TimeZone::getUnknown())
        throw ETimeZoneError("Unknown time zone");
      z.record = recordOf(*zone, year);
    } catch (const ETimeZoneError& e) {
      failures.emplace_back(key, e.message());
      z.record = TRegTimeZoneInformation{};
      z.record.Bias = -zone->getRawOffset() / 60000;
    }
    z.displayName = displayNameOf(*zone, z.record.Bias);
    icu::UnicodeString name;
    zone->getDisplayName(false, icu::TimeZone::LONG, icu::Locale::getDefault(), name);
    z.standardNameLocalized = toWide(name);
    zone->getDisplayName(true, icu::TimeZone::LONG, icu::Locale::getDefault(), name);
    z.daylightNameLocalized = toWide(name);
    zones.push_back(std::move(z));
  }
  return zones;
}

SystemTimeZone systemTimeZone(int year) {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
  SystemTimeZone current;
  try {
    current.record = recordOf(*zone, year);
  } catch (const ETimeZoneError&) {
    current.record.Bias = -zone->getRawOffset() / 60000;
  }
  std::int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  zone->getOffset(icu::Calendar::getNow(), false, raw, dst, status);
  current.activeTimeBias = U_SUCCESS(status) ? -(raw + dst) / 60000 : current.record.Bias;
  current.keyName = currentWindowsKey();
  return current;
}

}  // namespace qdx
