// ISO date-time texts "yyyymmdd" and "yyyymmdd hh:nn:ss", as group parameters and
// other stored values carry them, read into the platform's DATE. Pure functions,
// any thread.
#pragma once

#include "platform/base/exception.h"
#include "platform/com/oleauto.h"

namespace qdx {

class EISOConvertError : public EConvertError {
 public:
  using EConvertError::EConvertError;
};

// True when the text, trimmed of blanks and control characters, has one of the two
// forms; the parts are not range-checked.
bool TryParseISODate(WideStringView text, int& year, int& month, int& day, int& hour, int& minute,
                     int& second);
// The date plus the time of day; EISOConvertError for a refused text or a value out
// of range.
DATE ISOToDate(WideStringView text);
// ISOToDate, or the default on any failure (reported to the debugger output).
DATE ISOToDateDef(WideStringView text, DATE defaultValue);

}  // namespace qdx
