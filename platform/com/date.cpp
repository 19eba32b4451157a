// DATE and CURRENCY helpers. A DATE counts days from 30 December 1899; for dates
// before it the integer part is negative while the fraction still runs forward
// through the day (-1.25 is 29 December 1899, 06:00).
#include <cmath>

#include "platform/com/oleauto.h"

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian), and back.
long long daysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, int* y, int* m, int* d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (*m <= 2));
}

const long long kEpoch = daysFromCivil(1899, 12, 30);

int daysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return kDays[m - 1];
}

}  // namespace

namespace qdx {

bool makeDate(int year, int month, int day, int hour, int minute, int second, DATE* out) {
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > daysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59)
    return false;
  const long long days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpoch;
  const double time = (hour * 3600 + minute * 60 + second) / 86400.0;
  *out = days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
  return true;
}

bool splitDate(DATE date, DateParts* out) {
  if (!(date >= kMinDate - 1 && date <= kMaxDate + 1) || std::isnan(date)) return false;
  // Seconds since the epoch on a forward-running scale.
  double whole = std::trunc(date);
  double fraction = std::fabs(date - whole);
  long long seconds = std::llround(fraction * 86400.0);
  long long days = static_cast<long long>(whole);
  if (seconds >= 86400) {
    seconds -= 86400;
    ++days;  // time runs forward on both sides of the epoch
  }
  DateParts p;
  civilFromDays(days + kEpoch, &p.year, &p.month, &p.day);
  if (p.year < 100 || p.year > 9999) return false;
  p.hour = static_cast<int>(seconds / 3600);
  p.minute = static_cast<int>(seconds / 60 % 60);
  p.second = static_cast<int>(seconds % 60);
  // 30 December 1899 was a Saturday.
  p.dayOfWeek = static_cast<int>(((days % 7) + 7 + 6) % 7);
  *out = p;
  return true;
}

CY currencyFromInt(LONGLONG units) { return CY{units * 10000}; }

}  // namespace qdx

extern "C" {

HRESULT VarCyFromR8(double dblIn, CY* pcyOut) {
  if (!pcyOut) return E_INVALIDARG;
  const double scaled = std::nearbyint(dblIn * 10000.0);
  if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0)) return DISP_E_OVERFLOW;
  pcyOut->int64 = static_cast<LONGLONG>(scaled);
  return S_OK;
}

HRESULT VarR8FromCy(CY cyIn, double* pdblOut) {
  if (!pdblOut) return E_INVALIDARG;
  *pdblOut = static_cast<double>(cyIn.int64) / 10000.0;
  return S_OK;
}

}  // extern "C"
