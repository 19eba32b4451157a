#include "platform/word/engine/field_picture.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/base/locale_settings.h"
#include "platform/base/unicode.h"

namespace qdx::word {

namespace {

std::u16string_view trimmed(std::u16string_view s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
  return s;
}

// The picture's sections (positive;negative;zero), split outside quoted text.
std::vector<std::u16string_view> sections(std::u16string_view picture) {
  std::vector<std::u16string_view> out;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < picture.size(); ++i) {
    if (picture[i] == u'\'') quoted = !quoted;
    if (picture[i] == u';' && !quoted) {
      out.push_back(picture.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(picture.substr(start));
  return out;
}

struct NumberItem {
  enum Kind { Literal, Digit, Decimal, Minus, Plus } kind;
  char16_t c = 0;  // the literal character, or the placeholder (0 # x)
  bool fraction = false;
};

struct Picture {
  std::vector<NumberItem> items;
  bool group = false, hasSign = false;
  int intPlaces = 0, fracPlaces = 0;
  int keptIntPlaces = -1;  // an x in the whole part drops the digits to its left
};

Picture readNumberPicture(std::u16string_view section, char16_t dec, char16_t grp) {
  Picture p;
  bool fraction = false, quoted = false;
  for (std::size_t i = 0; i < section.size(); ++i) {
    const char16_t c = section[i];
    if (c == u'\'') {
      quoted = !quoted;
      continue;
    }
    if (quoted) {
      p.items.push_back({NumberItem::Literal, c});
      continue;
    }
    if (c == u'0' || c == u'#' || c == u'x') {
      p.items.push_back({NumberItem::Digit, c, fraction});
      if (fraction) {
        ++p.fracPlaces;
      } else {
        ++p.intPlaces;
        if (c == u'x' && p.keptIntPlaces < 0) p.keptIntPlaces = 0;
        if (p.keptIntPlaces >= 0) ++p.keptIntPlaces;
      }
    } else if (c == dec && !fraction) {
      fraction = true;
      p.items.push_back({NumberItem::Decimal, c});
    } else if (c == grp && !fraction) {
      p.group = true;
    } else if (c == u'-' || c == u'+') {
      p.items.push_back({c == u'-' ? NumberItem::Minus : NumberItem::Plus, c});
      p.hasSign = true;
    } else {
      p.items.push_back({NumberItem::Literal, c});
    }
  }
  return p;
}

std::u16string formatNumber(const Picture& p, double value, bool negative, char16_t dec,
                            char16_t grp) {
  // Halves round away from zero, as Word rounds.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f",
                std::round(std::fabs(value) * std::pow(10.0, p.fracPlaces)));
  std::string digits(buf);
  const auto places = static_cast<std::size_t>(p.fracPlaces);
  if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
  std::string whole = digits.substr(0, digits.size() - places);
  const std::string frac = digits.substr(digits.size() - places);
  whole.erase(0, whole.find_first_not_of('0'));  // no digit in a place: the placeholder decides
  if (p.keptIntPlaces >= 0 && whole.size() > static_cast<std::size_t>(p.keptIntPlaces))
    whole.erase(0, whole.size() - static_cast<std::size_t>(p.keptIntPlaces));

  // The whole part: the placeholders filled from the right, digits that do not
  // fit before the first one, grouping between the digits shown.
  std::vector<char16_t> wholePlaces;
  for (const NumberItem& it : p.items)
    if (it.kind == NumberItem::Digit && !it.fraction) wholePlaces.push_back(it.c);
  std::u16string shown;  // digits and zero fills, left to right
  std::u16string blanks;
  const std::size_t n = wholePlaces.size();
  if (whole.size() > n)
    for (std::size_t k = 0; k < whole.size() - n; ++k) shown.push_back(whole[k]);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t fromRight = n - 1 - k;
    if (fromRight < whole.size()) {
      shown.push_back(static_cast<char16_t>(whole[whole.size() - 1 - fromRight]));
    } else if (wholePlaces[k] == u'0') {
      shown.push_back(u'0');
    } else if (wholePlaces[k] == u'#') {
      if (shown.empty()) blanks.push_back(u' ');
    }
  }
  std::u16string wholeText = blanks;
  for (std::size_t k = 0; k < shown.size(); ++k) {
    if (p.group && k > 0 && (shown.size() - k) % 3 == 0) wholeText.push_back(grp);
    wholeText.push_back(shown[k]);
  }

  std::u16string out;
  if (negative && !p.hasSign) out.push_back(u'-');
  bool wholeDone = false;
  std::size_t fracIndex = 0;
  std::size_t lastNonZero = frac.find_last_not_of('0');
  for (const NumberItem& it : p.items) {
    switch (it.kind) {
      case NumberItem::Literal:
        out.push_back(it.c);
        break;
      case NumberItem::Decimal:
        if (!wholeDone) {
          out += wholeText;
          wholeDone = true;
        }
        out.push_back(dec);
        break;
      case NumberItem::Minus:
        out.push_back(negative ? u'-' : u' ');
        break;
      case NumberItem::Plus:
        out.push_back(negative ? u'-' : value == 0 ? u' ' : u'+');
        break;
      case NumberItem::Digit:
        if (!it.fraction) {
          if (!wholeDone) out += wholeText;
          wholeDone = true;
        } else {
          const char d = frac[fracIndex];
          const bool trailingZero = lastNonZero == std::string::npos || fracIndex > lastNonZero;
          out.push_back(it.c == u'#' && trailingZero ? u' ' : static_cast<char16_t>(d));
          ++fracIndex;
        }
        break;
    }
  }
  return out;
}

struct DateTimeValue {
  std::chrono::year_month_day date;
  int hour = 0, minute = 0, second = 0;
};

bool readInt(std::u16string_view s, std::size_t at, std::size_t len, int& out) {
  if (at + len > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + len; ++i) {
    if (s[i] < u'0' || s[i] > u'9') return false;
    out = out * 10 + (s[i] - u'0');
  }
  return true;
}

// yyyy-mm-dd, optionally followed by T or a blank and hh:mm[:ss[.fff]] and a zone.
std::optional<DateTimeValue> parseIsoDateTime(std::u16string_view s) {
  s = trimmed(s);
  int y, mo, d;
  if (s.size() < 10 || s[4] != u'-' || s[7] != u'-' || !readInt(s, 0, 4, y) ||
      !readInt(s, 5, 2, mo) || !readInt(s, 8, 2, d))
    return std::nullopt;
  DateTimeValue v;
  v.date = std::chrono::year{y} / std::chrono::month{static_cast<unsigned>(mo)} /
           std::chrono::day{static_cast<unsigned>(d)};
  if (!v.date.ok()) return std::nullopt;
  if (s.size() == 10) return v;
  if ((s[10] != u'T' && s[10] != u' ') || s.size() < 16 || s[13] != u':' ||
      !readInt(s, 11, 2, v.hour) || !readInt(s, 14, 2, v.minute))
    return std::nullopt;
  std::size_t i = 16;
  if (i < s.size() && s[i] == u':') {
    if (!readInt(s, 17, 2, v.second)) return std::nullopt;
    i = 19;
    if (i < s.size() && s[i] == u'.')
      for (++i; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
      }
  }
  const std::u16string_view zone = s.substr(i);
  if (!zone.empty() && zone != u"Z" && zone[0] != u'+' && zone[0] != u'-') return std::nullopt;
  if (v.hour > 23 || v.minute > 59 || v.second > 59) return std::nullopt;
  return v;
}

std::u16string twoDigits(int n, bool pad) {
  std::u16string s = utf8ToUtf16(std::to_string(n));
  if (pad && s.size() < 2) s.insert(s.begin(), u'0');
  return s;
}

bool startsWithNoCase(std::u16string_view s, std::u16string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if ((s[i] | 0x20) != prefix[i]) return false;
  return true;
}

}  // namespace

std::optional<double> parseFieldNumber(std::u16string_view text) {
  text = trimmed(text);
  if (text.empty() || text.size() > 64) return std::nullopt;
  std::string ascii;
  for (char16_t c : text) {
    if (c > 0x7F) return std::nullopt;
    ascii.push_back(static_cast<char>(c));
  }
  const char* first = ascii.data();
  if (*first == '+') ++first;
  double v = 0;
  const auto r = std::from_chars(first, ascii.data() + ascii.size(), v);
  if (r.ec != std::errc() || r.ptr != ascii.data() + ascii.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

std::u16string applyNumberPicture(std::u16string_view picture, std::u16string_view value) {
  const std::optional<double> number = parseFieldNumber(value);
  if (!number) return std::u16string(value);
  const auto settings = currentFormatSettings();
  const char16_t dec = settings->DecimalSeparator;
  const char16_t grp = settings->ThousandSeparator ? settings->ThousandSeparator : u',';
  const std::vector<std::u16string_view> parts = sections(picture);
  double v = *number;
  // The sign and zero sections are chosen by the value as shown (rounded).
  const Picture first = readNumberPicture(parts[0], dec, grp);
  const double scale = std::pow(10.0, first.fracPlaces);
  const bool roundsToZero = std::round(std::fabs(v) * scale) == 0;
  if (roundsToZero && parts.size() >= 3)
    return formatNumber(readNumberPicture(parts[2], dec, grp), 0, false, dec, grp);
  if (v < 0 && !roundsToZero && parts.size() >= 2) {
    Picture negative = readNumberPicture(parts[1], dec, grp);
    negative.hasSign = true;  // the section itself shows the sign, if at all
    return formatNumber(negative, -v, false, dec, grp);
  }
  return formatNumber(first, v, v < 0 && !roundsToZero, dec, grp);
}

std::u16string applyDatePicture(std::u16string_view picture, std::u16string_view value) {
  const std::optional<DateTimeValue> parsed = parseIsoDateTime(value);
  if (!parsed) return std::u16string(value);
  const DateTimeValue& v = *parsed;
  const auto settings = currentFormatSettings();
  const unsigned dayOfWeek = std::chrono::weekday(std::chrono::sys_days(v.date)).c_encoding();
  const int day = static_cast<int>(static_cast<unsigned>(v.date.day()));
  const int month = static_cast<int>(static_cast<unsigned>(v.date.month()));
  const int year = static_cast<int>(v.date.year());
  std::u16string out;
  for (std::size_t i = 0; i < picture.size();) {
    const char16_t c = picture[i];
    if (c == u'\'') {
      const std::size_t close = picture.find(u'\'', i + 1);
      const std::size_t end = close == std::u16string_view::npos ? picture.size() : close;
      out += picture.substr(i + 1, end - i - 1);
      i = end + 1;
      continue;
    }
    if (startsWithNoCase(picture.substr(i), u"am/pm")) {
      std::u16string mark = v.hour < 12 ? settings->TimeAMString : settings->TimePMString;
      const bool lower = c == u'a';
      for (auto& ch : mark)
        if (ch < 0x80) ch = static_cast<char16_t>(lower ? std::tolower(ch) : std::toupper(ch));
      out += mark;
      i += 5;
      continue;
    }
    std::size_t run = 1;
    const auto same = [&](char16_t a, char16_t b) {
      return a == b || ((a | 0x20) == (b | 0x20) && (a | 0x20) != u'm' && (a | 0x20) != u'h');
    };
    while (i + run < picture.size() && same(picture[i + run], c)) ++run;
    switch (c) {
      case u'd':
      case u'D':
        if (run >= 4)
          out += settings->LongDayNames[dayOfWeek];
        else if (run == 3)
          out += settings->ShortDayNames[dayOfWeek];
        else
          out += twoDigits(day, run == 2);
        break;
      case u'M':
        if (run >= 4)
          out += settings->LongMonthNames[static_cast<std::size_t>(month - 1)];
        else if (run == 3)
          out += settings->ShortMonthNames[static_cast<std::size_t>(month - 1)];
        else
          out += twoDigits(month, run == 2);
        break;
      case u'y':
      case u'Y':
        out += run <= 2 ? twoDigits(year % 100, true) : utf8ToUtf16(std::to_string(year));
        break;
      case u'h':
        out += twoDigits(v.hour % 12 == 0 ? 12 : v.hour % 12, run >= 2);
        break;
      case u'H':
        out += twoDigits(v.hour, run >= 2);
        break;
      case u'm':
        out += twoDigits(v.minute, run >= 2);
        break;
      case u's':
      case u'S':
        out += twoDigits(v.second, run >= 2);
        break;
      default:
        out.append(run, c);
        break;
    }
    i += run;
  }
  return out;
}

}  // namespace qdx::word
