#include "engine/data/date_scan.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/base/case_map.h"

namespace qdx::engine {

namespace {

using std::size_t;

// Positions inside the scanners are 0-based; the interface counts from 1.
struct Cursor {
  WideStringView text;
  size_t at;
  bool atEnd() const { return at >= text.size(); }
  void skipBlanks() {
    while (at < text.size() && text[at] == u' ') ++at;
  }
  // Digits while the value stays below 1000: at most four of them.
  bool number(int& value) {
    skipBlanks();
    const size_t start = at;
    value = 0;
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9' && value < 1000)
      value = value * 10 + (text[at++] - u'0');
    return at > start;
  }
  bool character(WCHAR c) {
    skipBlanks();
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  // A marker word ignoring case.
  bool word(WideStringView marker) {
    if (marker.empty() || text.size() - at < marker.size()) return false;
    if (toUpper(text.substr(at, marker.size())) != toUpper(marker)) return false;
    at += marker.size();
    return true;
  }
};

void replaceAll(WideString& text, WideStringView what, WideStringView with) {
  if (what.empty()) return;
  for (size_t at = text.find(what); at != WideString::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

WideString trim(WideStringView text) {
  size_t begin = 0, end = text.size();
  while (begin < end && text[begin] <= u' ') ++begin;
  while (end > begin && text[end - 1] <= u' ') --end;
  return WideString(text.substr(begin, end - begin));
}

// Decimal digits only, as many as the text has.
bool digitsValue(WideStringView text, int& value) {
  if (text.empty()) return false;
  value = 0;
  for (const WCHAR c : text) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
  }
  return true;
}

// Upper case, month names as their numbers padded to the name's length, day names
// removed, separators cut from both ends.
WideString prepare(WideStringView text, const TFormatSettings& settings) {
  WideString out = toUpper(text);
  for (int month = 0; month < 12; ++month) {
    for (const WideString* name :
         {&settings.LongMonthNames[month], &settings.ShortMonthNames[month]}) {
      const WideString upper = toUpper(*name);
      const std::string digits = std::to_string(month + 1);
      WideString number(digits.begin(), digits.end());
      if (number.size() < upper.size()) number.resize(upper.size(), u' ');
      replaceAll(out, upper, number);
    }
  }
  for (const auto* names : {&settings.LongDayNames, &settings.ShortDayNames}) {
    for (const WideString& name : *names) {
      replaceAll(out, toUpper(name), u"");
      out = trim(out);
    }
  }
  const WCHAR date = settings.DateSeparator, time = settings.TimeSeparator;
  auto separator = [&](WCHAR c) { return c == date || c == time; };
  while (!out.empty() && separator(out.front())) out.erase(out.begin());
  while (!out.empty() && separator(out.back())) out.pop_back();
  return out;
}

enum class Order { MDY, DMY, YMD };

Order orderOf(const WideString& shortDateFormat) {
  for (WCHAR c : shortDateFormat) {
    switch (c) {
      case u'D':
      case u'd':
        return Order::DMY;
      case u'E':
      case u'e':
      case u'Y':
      case u'y':
        return Order::YMD;
      case u'M':
      case u'm':
        return Order::MDY;
      default:
        break;
    }
  }
  return Order::MDY;
}

bool validDate(int year, int month, int day) {
  using namespace std::chrono;
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  return year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                        std::chrono::day{static_cast<unsigned>(day)}}
      .ok();
}

DATE dateOf(int year, int month, int day) {
  using namespace std::chrono;
  const sys_days when{std::chrono::year{year} / month / day};
  return static_cast<DATE>((when - kDateEpoch).count());
}

int currentYear() {
  using namespace std::chrono;
  const local_seconds now = toLocalTime(floor<seconds>(system_clock::now()));
  return static_cast<int>(year_month_day{floor<days>(now)}.year());
}

bool scanPrepared(WideStringView text, size_t start, const TFormatSettings& settings, DATE& date,
                  size_t& next) {
  Cursor c{text, start};
  const WCHAR separator = settings.DateSeparator;
  int n1 = 0, n2 = 0, n3 = 0;
  if (!c.number(n1) || !c.character(separator) || !c.number(n2)) return false;
  const Order order = orderOf(settings.ShortDateFormat);
  int year, month, day;
  const size_t afterTwo = c.at;
  if (c.character(separator) && c.number(n3)) {
    switch (order) {
      case Order::MDY:
        month = n1, day = n2, year = n3;
        break;
      case Order::DMY:
        day = n1, month = n2, year = n3;
        break;
      case Order::YMD:
        year = n1, month = n2, day = n3;
        break;
    }
    if (year >= 30 && year <= 99)
      year += 1900;
    else if (year < 30)
      year += 2000;
  } else {
    c.at = afterTwo;
    year = currentYear();
    if (order == Order::DMY)
      day = n1, month = n2;
    else
      month = n1, day = n2;
  }
  c.character(separator);
  c.skipBlanks();
  if (!validDate(year, month, day)) return false;
  date = dateOf(year, month, day);
  next = c.at;
  return true;
}

// yyyymmdd, alone or followed by a blank.
bool scanEightDigits(WideStringView text, DATE& date, size_t& next) {
  const size_t blank = text.find(u' ');
  if (blank != 8 && trim(text).size() != 8) return false;
  int year = 0, month = 0, day = 0;
  if (!digitsValue(text.substr(0, 4), year) || !digitsValue(text.substr(4, 2), month) ||
      !digitsValue(text.substr(6, 2), day) || !validDate(year, month, day))
    return false;
  date = dateOf(year, month, day);
  next = 8;
  return true;
}

}  // namespace

bool ScanDateText(WideStringView text, std::size_t position, TScannedDate& date,
                  const TFormatSettings& settings) {
  if (position < 1) position = 1;
  const WideString prepared = prepare(text.substr(std::min(position - 1, text.size())), settings);
  // Positions in the prepared copy move back by what the preparation took out.
  const size_t rest = text.size() - std::min(position - 1, text.size());
  const size_t removed = rest > prepared.size() ? rest - prepared.size() : 0;
  size_t next = 0;
  DATE value = 0;
  if (scanPrepared(prepared, 0, settings, value, next)) {
    date.value = value;
    date.next = position + next + removed;
    return true;
  }
  if (scanEightDigits(prepared, value, next)) {
    date.value = value;
    date.next = position + next;
    return true;
  }
  return false;
}

bool ScanTimeText(WideStringView text, std::size_t position, TScannedDate& time,
                  const TFormatSettings& settings) {
  Cursor c{text, position < 1 ? 0 : position - 1};
  const WideString& am = settings.TimeAMString;
  const WideString& pm = settings.TimePMString;
  // 0 none, 1 AM, 2 PM
  auto marker = [&]() -> int {
    c.skipBlanks();
    if (c.word(am) || c.word(u"AM")) return 1;
    if (c.word(pm) || c.word(u"PM")) return 2;
    return 0;
  };
  int half = marker();
  const WCHAR separator = settings.TimeSeparator;
  int hour = 0, minute = 0, second = 0;
  if (!c.number(hour)) return false;
  if (c.character(separator)) {
    if (!c.number(minute)) return false;
    if (c.character(separator) && !c.number(second)) return false;
  }
  if (half == 0) half = marker();
  if (half != 0) {
    if (hour < 1 || hour > 12) return false;
    if (hour == 12) hour = 0;
    if (half == 2) hour += 12;
  }
  c.skipBlanks();
  if (hour > 23 || minute > 59 || second > 59) return false;
  time.value = (hour * 3600 + minute * 60 + second) / 86400.0;
  time.next = c.at + 1;
  return true;
}

bool IsDateText(WideStringView text, const TFormatSettings& settings) {
  TScannedDate date;
  return ScanDateText(text, 1, date, settings) && date.next > text.size();
}

bool IsTimeText(WideStringView text, const TFormatSettings& settings) {
  TScannedDate time;
  return ScanTimeText(text, 1, time, settings) && time.next > text.size();
}

bool IsDateTimeText(WideStringView text, const TFormatSettings& settings) {
  TScannedDate date, time;
  if (!ScanDateText(text, 1, date, settings)) return false;
  if (date.next > text.size()) return true;
  return ScanTimeText(text, date.next, time, settings) && time.next > text.size();
}

DATE ParseDateTimeDef(WideStringView text, DATE fallback, const TFormatSettings& settings) {
  TScannedDate date, time;
  const bool hasDate = ScanDateText(text, 1, date, settings);
  const bool hasTime = ScanTimeText(text, hasDate ? date.next : 1, time, settings);
  if (!hasDate && !hasTime) return fallback;
  return (hasDate ? date.value : 0) + (hasTime ? time.value : 0);
}

DATE ParseDateDef(WideStringView text, DATE fallback, const TFormatSettings& settings) {
  TScannedDate date;
  return ScanDateText(text, 1, date, settings) ? date.value : fallback;
}

DATE ParseTimeDef(WideStringView text, DATE fallback, const TFormatSettings& settings) {
  TScannedDate time;
  return ScanTimeText(text, 1, time, settings) ? time.value : fallback;
}

}  // namespace qdx::engine
