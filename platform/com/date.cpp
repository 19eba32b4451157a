// DATE and CURRENCY helpers. A DATE counts days from 30 December 1899; for dates
// before it the integer part is negative while the fraction still runs forward
// through the day (-1.25 is 29 December 1899, 06:00).
#include <cmath>

#include "platform/com/oleauto.h"

namespace qdx {

bool makeDate(int year, int month, int day, int hour, int minute, int second, DATE* out) {
  using namespace std::chrono;
  const year_month_day date{std::chrono::year{year},
                            std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  if (year < 100 || year > 9999 || month < 1 || month > 12 || !date.ok() || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 59)
    return false;
  *out = dateFromTime(sys_days{date} + hours{hour} + minutes{minute} + seconds{second});
  return true;
}

bool splitDate(DATE date, DateParts* out) {
  using namespace std::chrono;
  if (!(date >= kMinDate - 1 && date <= kMaxDate + 1) || std::isnan(date)) return false;
  const sys_seconds time = timeFromDate<seconds>(date);
  const sys_days day = floor<days>(time);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> clock{time - day};
  DateParts p;
  p.year = static_cast<int>(ymd.year());
  if (p.year < 100 || p.year > 9999) return false;
  p.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  p.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  p.hour = static_cast<int>(clock.hours().count());
  p.minute = static_cast<int>(clock.minutes().count());
  p.second = static_cast<int>(clock.seconds().count());
  p.dayOfWeek = static_cast<int>(weekday{day}.c_encoding());
  *out = p;
  return true;
}

CY currencyFromInt(LONGLONG units) {
  return CY{units * 10000};
}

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
