#include "platform/base/date_text.h"

#include <chrono>

#include "platform/base/date_time.h"

namespace qdx {

DATE nowAsDate() {
  using namespace std::chrono;
  const auto now = floor<microseconds>(system_clock::now());
  const sys_seconds second = floor<seconds>(now);
  return dateFromTime(toLocalTime(second) + (now - second));
}

namespace {

WideString twoDigits(int value) {
  return WideString{static_cast<WCHAR>(u'0' + value / 10 % 10),
                    static_cast<WCHAR>(u'0' + value % 10)};
}

WideString number(int value) {
  WideString text;
  do {
    text.insert(text.begin(), static_cast<WCHAR>(u'0' + value % 10));
    value /= 10;
  } while (value > 0);
  return text;
}

bool startsWithNoCase(WideStringView text, size_t at, WideStringView word) {
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    WCHAR c = text[at + i];
    if (c >= u'a' && c <= u'z') c = static_cast<WCHAR>(c - 32);
    if (c != word[i]) return false;
  }
  return true;
}

WCHAR upper(WCHAR c) {
  return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - 32) : c;
}

// Length of the run of the same letter (either case) from at.
size_t runLength(WideStringView format, size_t at) {
  size_t n = 1;
  while (at + n < format.size() && upper(format[at + n]) == upper(format[at])) ++n;
  return n;
}

}  // namespace

WideString formatDateTime(WideStringView format, DATE date, const TFormatSettings& settings) {
  using namespace std::chrono;
  DateParts p;
  if (!splitDate(date, &p)) return {};
  // z and zzz need the milliseconds, so the seconds are those of the millisecond
  // the date rounds to, not the nearest whole second.
  const sys_time<milliseconds> exact = timeFromDate<milliseconds>(date);
  const sys_seconds second = floor<seconds>(exact);
  const int millisecond = static_cast<int>((exact - second).count());
  splitDate(dateFromTime(second), &p);
  WideString out;
  bool afterHour = false;
  bool twelveHour = false;
  // A 12-hour clock applies when the format holds an AM/PM marker anywhere.
  for (size_t i = 0; i < format.size(); ++i)
    if (startsWithNoCase(format, i, u"AMPM") || startsWithNoCase(format, i, u"AM/PM") ||
        startsWithNoCase(format, i, u"A/P"))
      twelveHour = true;
  size_t i = 0;
  while (i < format.size()) {
    const WCHAR c = format[i];
    if (c == u'"' || c == u'\'') {
      const size_t end = format.find(c, i + 1);
      const size_t stop = end == WideStringView::npos ? format.size() : end;
      out.append(format.substr(i + 1, stop - i - 1));
      i = stop == format.size() ? stop : stop + 1;
      continue;
    }
    if (startsWithNoCase(format, i, u"AMPM")) {
      out += p.hour < 12 ? settings.TimeAMString : settings.TimePMString;
      i += 4;
      continue;
    }
    if (startsWithNoCase(format, i, u"AM/PM")) {
      out += p.hour < 12 ? WideString(format.substr(i, 2)) : WideString(format.substr(i + 3, 2));
      i += 5;
      continue;
    }
    if (startsWithNoCase(format, i, u"A/P")) {
      out += p.hour < 12 ? format[i] : format[i + 2];
      i += 3;
      continue;
    }
    const size_t n = runLength(format, i);
    switch (upper(c)) {
      case u'C':
        // The short date, then the long time unless it is midnight.
        for (size_t k = 0; k < n; ++k) {
          out += formatDateTime(settings.ShortDateFormat, date, settings);
          if (p.hour != 0 || p.minute != 0 || p.second != 0 || millisecond != 0)
            out += u" " + formatDateTime(settings.LongTimeFormat, date, settings);
        }
        break;
      case u'T':
        out += formatDateTime(n == 1 ? settings.ShortTimeFormat : settings.LongTimeFormat, date,
                              settings);
        break;
      case u'Z':
        if (n == 1) {
          out += number(millisecond);
        } else {
          out += static_cast<WCHAR>(u'0' + millisecond / 100);
          out += twoDigits(millisecond);
        }
        break;
      case u'D':
        if (n == 1)
          out += number(p.day);
        else if (n == 2)
          out += twoDigits(p.day);
        else if (n == 3)
          out += settings.ShortDayNames[static_cast<size_t>(p.dayOfWeek)];
        else if (n == 4)
          out += settings.LongDayNames[static_cast<size_t>(p.dayOfWeek)];
        else if (n == 5)
          out += formatDateTime(settings.ShortDateFormat, date, settings);
        else
          out += formatDateTime(settings.LongDateFormat, date, settings);
        break;
      case u'M':
        if (afterHour && n <= 2) {
          out += n == 1 ? number(p.minute) : twoDigits(p.minute);
        } else if (n == 1)
          out += number(p.month);
        else if (n == 2)
          out += twoDigits(p.month);
        else if (n == 3)
          out += settings.ShortMonthNames[static_cast<size_t>(p.month - 1)];
        else
          out += settings.LongMonthNames[static_cast<size_t>(p.month - 1)];
        break;
      case u'Y':
        out += n <= 2 ? twoDigits(p.year % 100) : number(p.year);
        break;
      case u'H': {
        int hour = p.hour;
        if (twelveHour) hour = hour % 12 == 0 ? 12 : hour % 12;
        out += n == 1 ? number(hour) : twoDigits(hour);
        break;
      }
      case u'N':
        out += n == 1 ? number(p.minute) : twoDigits(p.minute);
        break;
      case u'S':
        out += n == 1 ? number(p.second) : twoDigits(p.second);
        break;
      case u'/':
        out.append(n, settings.DateSeparator);
        break;
      case u':':
        out.append(n, settings.TimeSeparator);
        break;
      default:
        out.append(format.substr(i, n));
        break;
    }
    if (upper(c) == u'H')
      afterHour = true;
    else if (upper(c) != u':' && c != u' ')
      afterHour = false;
    i += n;
  }
  return out;
}

WideString dateTimeToStr(DATE date) {
  const auto settings = currentFormatSettings();
  return formatDateTime(settings->ShortDateFormat, date, *settings) + u" " +
         formatDateTime(settings->LongTimeFormat, date, *settings);
}

}  // namespace qdx
