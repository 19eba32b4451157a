// The automation error table the address book reports through: the HRESULTs it knows,
// in the table's fixed order (the common COM codes first, then the facility ranges).
// The texts are the platform's message catalogue's. Constant data; any thread.
#pragma once

#include <span>
#include <string>

#include "platform/base/status.h"

namespace qdx {

// The table's codes, in order; no code occurs twice.
std::span<const HRESULT> AutomationErrorCodes();

// When the code is in the table: its text and true. Otherwise empty text and false.
bool GetAutomationErrorText(HRESULT code, std::u16string& text);

}  // namespace qdx
