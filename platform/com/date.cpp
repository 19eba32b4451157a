// CURRENCY helpers: a CY counts ten-thousandths in a 64-bit integer.
#include <cmath>

#include "platform/com/oleauto.h"

namespace qdx {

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
