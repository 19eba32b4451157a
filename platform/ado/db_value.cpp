#include "platform/ado/db_value.h"

#include <cmath>
#include <cstdio>

namespace qdx::ado {
namespace {

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<std::int64_t>(yoe) + era * 400 + (*m <= 2);
}

constexpr std::int64_t kEpochOffset = 25569;  // DATE of 1970-01-01

}  // namespace

std::string formatDbDate(double date) {
  // A DATE before 1899-12-30 keeps its time of day as a positive fraction.
  double dayPart = std::trunc(date);
  double frac = std::fabs(date - dayPart);
  std::int64_t ms = std::llround(frac * 86400000.0);
  if (ms >= 86400000) {
    // Rounded up to midnight: the next calendar day, which for a DATE before
    // 1899-12-30 is also the next whole number up (-1.9999... is 1899-12-29 late evening).
    ms -= 86400000;
    dayPart += 1;
  }
  std::int64_t y;
  unsigned m, d;
  civilFromDays(static_cast<std::int64_t>(dayPart) - kEpochOffset, &y, &m, &d);
  const int hh = static_cast<int>(ms / 3600000), mi = static_cast<int>(ms / 60000 % 60),
            ss = static_cast<int>(ms / 1000 % 60), milli = static_cast<int>(ms % 1000);
  char buf[48];
  if (milli != 0)
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02d:%02d:%02d.%03d", static_cast<long long>(y), m, d, hh, mi,
                  ss, milli);
  else
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02d:%02d:%02d", static_cast<long long>(y), m, d, hh, mi, ss);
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
  if (!number(4, &y) || !expect('-') || !number(2, &m) || !expect('-') || !number(2, &d)) return false;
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
  if (i != text.size() || m < 1 || m > 12 || d < 1 || d > 31 || hh > 23 || mi > 59 || ss > 59) return false;
  const double days = static_cast<double>(daysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) + kEpochOffset);
  const double time = (hh * 3600000.0 + mi * 60000.0 + ss * 1000.0 + frac) / 86400000.0;
  *date = days >= 0 ? days + time : days - time;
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
