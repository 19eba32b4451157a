#include "engine/body_file.h"

#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/unicode.h"
#include "platform/win/files.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

std::optional<WideString> ReadBodyFileText(const WideString& fileName) {
  std::ifstream in(pathFromWide(fileName), std::ios::binary);
  if (!in) return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() >= 2 && static_cast<BYTE>(bytes[0]) == 0xFF &&
      static_cast<BYTE>(bytes[1]) == 0xFE) {
    WideString text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text +=
          static_cast<WCHAR>(static_cast<BYTE>(bytes[i]) | static_cast<BYTE>(bytes[i + 1]) << 8);
    return text;
  }
  if (bytes.size() >= 2 && static_cast<BYTE>(bytes[0]) == 0xFE &&
      static_cast<BYTE>(bytes[1]) == 0xFF) {
    WideString text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text +=
          static_cast<WCHAR>(static_cast<BYTE>(bytes[i]) << 8 | static_cast<BYTE>(bytes[i + 1]));
    return text;
  }
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
    return utf8ToUtf16(bytes.substr(3));
  // Word's HTML pages are UTF-8 without a mark; older files are in the code page.
  return DecodeFieldText(bytes);
}

}  // namespace qdx::engine
