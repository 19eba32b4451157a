// TFaxRecipient: the parts of one fax number (country code, area code, local
// number) as a fax program dials them, split from the number a record holds; and
// the fax-number check that excludes recipients before a fax merge. Plain values;
// any thread.
#pragma once

#include "platform/base/types.h"

namespace qdx::engine {

struct TFaxRecipient {
  WideString CountryCode;
  WideString AreaCode;
  WideString LocalNumber;

  // Splits number into the parts; false (parts as far as split) when no local
  // number is left. Blanks inside the number stay in the parts.
  bool ParseFaxNumber(WideStringView number);
};

// False for an empty or blank number; else whether it splits.
bool IsValidFaxNumber(WideStringView number);

}  // namespace qdx::engine
