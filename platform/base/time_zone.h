// The platform's time zones: SYSTEMTIME and TIME_ZONE_INFORMATION, the zone set for
// this process (GetTimeZoneInformation) and conversions between GMT and local time.
// Linux has no zone registry, so the Windows zones and their rules come from ICU,
// which knows the Windows zone names: each Windows zone takes the rules its
// representative ICU zone follows in the given year, in the 44-byte record form the
// platform stores. Pure functions; any thread.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/date_time.h"
#include "platform/base/exception.h"
#include "platform/base/types.h"

// The platform's records, as documented. A transition rule is a SYSTEMTIME: wMonth 0
// means none; wYear 0 a yearly rule (the wDay-th wDayOfWeek of wMonth, 5 meaning the
// last); another wYear that exact date.
struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

// Bias in minutes, UTC = local + bias.
struct TIME_ZONE_INFORMATION {
  LONG Bias;
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
};
static_assert(sizeof(TIME_ZONE_INFORMATION) == 172);

constexpr DWORD TIME_ZONE_ID_INVALID = 0xFFFFFFFF;
constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0;
constexpr DWORD TIME_ZONE_ID_STANDARD = 1;
constexpr DWORD TIME_ZONE_ID_DAYLIGHT = 2;

namespace qdx {

class ETimeZoneError : public Exception {
 public:
  using Exception::Exception;
};
// ETimeZoneError's text when the process's zone cannot be read.
inline constexpr char kTimeZoneUnreadable[] =
    "The GetTimeZoneInformation function returned invalid information. %s.";
inline constexpr char kTimeZoneUnreadableCause[] = "The time zone could not be read";

// The zone record as the platform stores it, 44 bytes little-endian:
//   Bias, StandardBias, DaylightBias (int32 each), StandardDate, DaylightDate (SYSTEMTIME).
struct TRegTimeZoneInformation {
  LONG Bias = 0;
  LONG StandardBias = 0;
  LONG DaylightBias = 0;
  SYSTEMTIME StandardDate{};
  SYSTEMTIME DaylightDate{};

  static constexpr std::size_t kSize = 44;
  std::array<BYTE, kSize> toBytes() const;
  // Nothing unless exactly 44 bytes.
  static bool fromBytes(const std::vector<BYTE>& bytes, TRegTimeZoneInformation& out);
};

// The zone set for this process (ICU's default zone, which follows TZ), as the
// platform's GetTimeZoneInformation gives it; returns TIME_ZONE_ID_UNKNOWN for a zone
// without daylight time, else TIME_ZONE_ID_STANDARD or TIME_ZONE_ID_DAYLIGHT for now.
DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* info);

// Conversions; the Ex forms work for any zone's information. The others read the
// process's zone and raise ETimeZoneError when it cannot be read.
DATE GreenwichMeanTimeToLocal(DATE value);
DATE GreenwichMeanTimeToLocalEx(const TIME_ZONE_INFORMATION& zone, DATE value);
DATE LocalToGreenwichMeanTime(DATE value);
DATE LocalToGreenwichMeanTimeEx(const TIME_ZONE_INFORMATION& zone, DATE value);
// Whether a local time is daylight time by the zone's yearly rules.
bool IsDaylightTime(const TIME_ZONE_INFORMATION& zone, DATE value);
// The rule applied to the year; 0 when the rule has no month.
DATE GetTransitionDate(const SYSTEMTIME& rule, int year);

// --- The zone table (the platform's registry of zones, built from ICU) ------------------

// The local year now: the zones are given by the rules of this year.
int currentTimeZoneYear();
// Windows names a zone's daylight time after its standard time.
std::string daylightTimeZoneName(std::string_view keyName);
// A record with its names as TIME_ZONE_INFORMATION; without daylight (false) the
// daylight half repeats the standard half.
TIME_ZONE_INFORMATION timeZoneInformation(const TRegTimeZoneInformation& record,
                                          std::string_view standardName,
                                          std::string_view daylightName, bool daylight);

// One Windows zone; names in the ANSI code page, localized names in the default locale.
struct WindowsTimeZone {
  std::string keyName;
  TRegTimeZoneInformation record;
  std::string displayName;  // "(UTC+01:00) Central European Time"
  WideString standardNameLocalized, daylightNameLocalized;
};
// Every Windows zone ICU knows, by key name. A zone whose rules ICU cannot give keeps
// its bias only, and its key and the reason are added to failures.
std::vector<WindowsTimeZone> windowsTimeZones(
    int year, std::vector<std::pair<std::string, std::string>>& failures);

// The process's zone as the platform's registry describes the zone that is set.
struct SystemTimeZone {
  std::string keyName;  // the Windows zone; empty when the zone has none
  TRegTimeZoneInformation record;
  LONG activeTimeBias = 0;  // the bias in force now, daylight time included
};
SystemTimeZone systemTimeZone(int year);

}  // namespace qdx
