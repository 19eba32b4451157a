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
  return formatDateTime(u"c", date, *currentFormatSettings());
}

namespace {

// A run of digits at pos; false when there is none or it is too long to be a part.
bool readNumber(WideStringView text, size_t& pos, int& value, size_t& digits) {
  const size_t start = pos;
  value = 0;
  while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9' && pos - start < 5)
    value = value * 10 + (text[pos++] - u'0');
  digits = pos - start;
  return digits > 0 && (pos == text.size() || text[pos] < u'0' || text[pos] > u'9');
}

void skipBlanks(WideStringView text, size_t& pos) {
  while (pos < text.size() && text[pos] == u' ') ++pos;
}

// The order of day, month and year in a date format: "mdy", "dmy", "ymd".
std::string partOrder(WideStringView format) {
  std::string order;
  for (WCHAR c : format) {
    char part = 0;
    if (c == u'd' || c == u'D') part = 'd';
    if (c == u'm' || c == u'M') part = 'm';
    if (c == u'y' || c == u'Y') part = 'y';
    if (part && order.find(part) == std::string::npos) order += part;
  }
  return order.size() == 3 ? order : "mdy";
}

}  // namespace

bool strToDateTime(WideStringView text, DATE* out, const TFormatSettings& settings) {
  size_t pos = 0;
  skipBlanks(text, pos);
  int numbers[3] = {};
  size_t digits[3] = {};
  int count = 0;
  while (count < 3) {
    if (!readNumber(text, pos, numbers[count], digits[count])) return false;
    ++count;
    if (pos < text.size() && text[pos] == settings.DateSeparator)
      ++pos;
    else
      break;
  }
  if (count < 2) return false;
  std::string order = partOrder(settings.ShortDateFormat);
  int year = 0, month = 0, day = 0;
  bool yearGiven = count == 3;
  if (!yearGiven) order.erase(order.find('y'), 1);
  for (int i = 0; i < count; ++i) {
    const char part = order[static_cast<size_t>(i)];
    if (part == 'd') day = numbers[i];
    if (part == 'm') month = numbers[i];
    if (part == 'y') {
      year = numbers[i];
      if (digits[i] <= 2) year += year < 50 ? 2000 : 1900;
    }
  }
  if (!yearGiven) {
    DateParts today;
    if (!splitDate(nowAsDate(), &today)) return false;
    year = today.year;
  }
  int hour = 0, minute = 0, second = 0;
  skipBlanks(text, pos);
  if (pos < text.size()) {
    int parts[3] = {};
    size_t partDigits = 0;
    int timeCount = 0;
    while (timeCount < 3) {
      if (!readNumber(text, pos, parts[timeCount], partDigits)) return false;
      ++timeCount;
      if (pos < text.size() && text[pos] == settings.TimeSeparator)
        ++pos;
      else
        break;
    }
    hour = parts[0];
    minute = parts[1];
    second = parts[2];
    skipBlanks(text, pos);
    if (pos < text.size()) {
      auto marker = [&](const WideString& word) {
        WideString upper(word);
        for (auto& c : upper)
          if (c >= u'a' && c <= u'z') c = static_cast<WCHAR>(c - 32);
        return !upper.empty() && startsWithNoCase(text, pos, upper) ? upper.size() : 0;
      };
      if (size_t n = marker(settings.TimeAMString); n > 0) {
        if (hour < 1 || hour > 12) return false;
        hour %= 12;
        pos += n;
      } else if (size_t m = marker(settings.TimePMString); m > 0) {
        if (hour < 1 || hour > 12) return false;
        hour = hour % 12 + 12;
        pos += m;
      } else {
        return false;
      }
      skipBlanks(text, pos);
    }
  }
  if (pos != text.size()) return false;
  DATE value = 0;
  if (!makeDate(year, month, day, hour, minute, second, &value)) return false;
  *out = value;
  return true;
}

bool strToDateTime(WideStringView text, DATE* out) {
  return strToDateTime(text, out, *currentFormatSettings());
}

}  // namespace qdx
