// UTF-8 <-> UTF-16 conversion for the Linux boundaries (file names, Qt, SQLite,
// console). Malformed input never fails: each bad sequence becomes U+FFFD.
// Pure functions, any thread.
#pragma once

#include <filesystem>

#include "platform/base/types.h"

namespace qdx {

std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

// Wide texts naming files, and back: file names are UTF-8 on Linux.
inline std::filesystem::path pathFromWide(std::u16string_view text) {
  return std::filesystem::path(utf16ToUtf8(text));
}
inline std::u16string wideFromPath(const std::filesystem::path& path) {
  return utf8ToUtf16(path.string());
}

}  // namespace qdx
