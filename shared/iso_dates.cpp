#include "shared/iso_dates.h"

#include "platform/base/code_page.h"
#include "platform/win/process.h"
#include "shared/wide_string_util.h"

namespace qdx {

namespace {

constexpr char kBadISODate[] = "The ISO date is formatted incorrectly or has a value out of range.";
constexpr char kISOFormatHint[] = "The correct format is \"yyyymmdd hh:nn:ss\".";
// The platform's own texts for a date or time it cannot encode.
constexpr char kDateEncodeError[] = "Invalid argument to date encode";
constexpr char kTimeEncodeError[] = "Invalid argument to time encode";

bool isDigit(WCHAR c) {
  return c >= u'0' && c <= u'9';
}

int digits(WideStringView text, size_t from, size_t count) {
  int value = 0;
  for (size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - u'0');
  return value;
}

}  // namespace

bool TryParseISODate(WideStringView text, int& year, int& month, int& day, int& hour, int& minute,
                     int& second) {
  const WideString s = WideTrim(text);
  if (s.size() == 8) {
    for (WCHAR c : s)
      if (!isDigit(c)) return false;
    hour = minute = second = 0;
  } else if (s.size() == 17) {
    for (size_t i = 0; i < s.size(); ++i) {
      const bool ok = i == 8 ? s[i] == u' ' : (i == 11 || i == 14) ? s[i] == u':' : isDigit(s[i]);
      if (!ok) return false;
    }
    hour = digits(s, 9, 2);
    minute = digits(s, 12, 2);
    second = digits(s, 15, 2);
  } else {
    return false;
  }
  year = digits(s, 0, 4);
  month = digits(s, 4, 2);
  day = digits(s, 6, 2);
  return true;
}

DATE ISOToDate(WideStringView text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!TryParseISODate(text, year, month, day, hour, minute, second))
    throw EISOConvertError(std::string(kBadISODate) + " " + kISOFormatHint);
  DATE date = 0;
  if (!makeDate(year, month, day, 0, 0, 0, &date))
    throw EISOConvertError(std::string(kBadISODate) + " " + kDateEncodeError);
  DATE time = 0;
  if (!makeDate(1899, 12, 30, hour, minute, second, &time))
    throw EISOConvertError(std::string(kBadISODate) + " " + kTimeEncodeError);
  // Before 1899 the day number is negative while the time still runs forward.
  return date < 0 ? date - time : date + time;
}

DATE ISOToDateDef(WideStringView text, DATE defaultValue) {
  try {
    return ISOToDate(text);
  } catch (const Exception& e) {
    // A default is what the caller asked for; the reason goes to the debugger only.
    outputDebugString(u"ISOToDateDef [AISODate]: " + WideString(text));
    outputDebugString(u"Exception processing AISODate: " + ansiToWide(e.message()));
  }
  return defaultValue;
}

}  // namespace qdx
