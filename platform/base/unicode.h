// UTF-8 <-> UTF-16 conversion for the Linux boundaries (file names, Qt, SQLite,
// console). Malformed input never fails: each bad sequence becomes U+FFFD.
// Pure functions, any thread.
#pragma once

#include "platform/base/types.h"

namespace qdx {

std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

}  // namespace qdx
