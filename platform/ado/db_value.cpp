#include "platform/ado/db_value.h"

#include <cmath>
#include <cstdio>

#include "platform/base/date_time.h"

namespace qdx::ado {
std::string formatDbDate(double date) {
  using namespace std::chrono;
  // A DATE before 1899-12-30 keeps its time of day as a positive fraction.
  const sys_time<milliseconds> time = timeFromDate<milliseconds>(date);
  const sys_days day = floor<days>(time);
  const year_month_day ymd{day};
  const auto y = static_cast<long long>(static_cast<int>(ymd.year()));
  const unsigned m = static_cast<unsigned>(ymd.month()), d = static_cast<unsigned>(ymd.day());
  const std::int64_t ms = (time - day).count();
  const int hh = static_cast<int>(ms / 3600000), mi = static_cast<int>(ms / 60000 % 60),
            ss = static_cast<int>(ms / 1000 % 60), milli = static_cast<int>(ms % 1000);
  char buf[48];
  if (milli != 0)
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02d:%02d:%02d.%03d",
                  static_cast<long long>(y), m, d, hh, mi, ss, milli);
  else
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02d:%02d:%02d", static_cast<long long>(y), m,
                  d, hh, mi, ss);
  return buf;
}

bool parseDbDate(std::string_view text, double* date) {
  int y = 0, m = 0, d = 0, hh = 0, mi = 0, ss = 0, frac = 0, fracDigits = 0;
  size_t i = 0;
  auto number = [&](int digits, int* out) {
    int v = 0;
    for (int k = 0; k < digits; ++k, ++i) {
      if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
      v = v * 10 + (text[i] - '0');
    }
    *out = v;
    return true;
  };
  auto expect = [&](char c) { return i < text.size() && text[i++] == c; };
  if (!number(4, &y) || !expect('-') || !number(2, &m) || !expect('-') || !number(2, &d))
    return false;
  if (i < text.size()) {
    if (text[i] != ' ' && text[i] != 'T') return false;
    ++i;
    if (!number(2, &hh) || !expect(':') || !number(2, &mi)) return false;
    if (i < text.size()) {
      if (!expect(':') || !number(2, &ss)) return false;
      if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
          if (fracDigits < 3) frac = frac * 10 + (text[i] - '0'), ++fracDigits;
          ++i;
        }
        while (fracDigits > 0 && fracDigits < 3) frac *= 10, ++fracDigits;
      }
    }
  }
  if (i != text.size() || m < 1 || m > 12 || d < 1 || d > 31 || hh > 23 || mi > 59 || ss > 59)
    return false;
  using namespace std::chrono;
  const sys_days day{year_month_day{year{y}, month{static_cast<unsigned>(m)},
                                    std::chrono::day{static_cast<unsigned>(d)}}};
  *date = dateFromTime(day + hours{hh} + minutes{mi} + seconds{ss} + milliseconds{frac});
  return true;
}

std::string DbValue::toText() const {
  if (isNull()) return {};
  if (isInt()) return std::to_string(asInt());
  if (isReal()) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.15g", asReal());
    return buf;
  }
  if (isText()) return asText();
  if (isDate()) return formatDbDate(asDate().value);
  const DbBytes& b = asBytes();
  return std::string(b.begin(), b.end());
}

}  // namespace qdx::ado
