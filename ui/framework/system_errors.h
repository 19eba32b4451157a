// The Windows error codes the address book puts into words: a fixed list of 16-bit
// codes, ascending; the texts are the platform's system messages. Constant data; any
// thread.
#pragma once

#include <span>
#include <string>

#include "platform/base/types.h"

namespace qdx {

// The listed codes, ascending.
std::span<const WORD> SystemErrorCodes();

// When the code is listed: the system's text for it and true. Otherwise empty text
// and false.
bool GetSystemErrorText(DWORD code, std::u16string& text);

}  // namespace qdx
