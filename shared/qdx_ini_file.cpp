#include "shared/qdx_ini_file.h"

#include <cstring>
#include <vector>

namespace qdx {

void TQdxIniFile::ReadSection(std::string_view section, TStringList& strings) const {
  strings.clear();
  const std::string sectionName(section);
  DWORD size = 16384;
  std::vector<char> buffer;
  DWORD count = 0;
  for (;;) {
    buffer.assign(size, '\0');
    count = GetPrivateProfileStringA(sectionName.c_str(), nullptr, nullptr, buffer.data(), size,
                                     FileName().c_str());
    // A list that reaches size - 2 was cut.
    if (count == 0 || count < size - 2) break;
    size *= 2;
  }
  for (DWORD at = 0; at < count && buffer[at] != '\0';) {
    const std::size_t length = std::strlen(buffer.data() + at);
    strings.emplace_back(buffer.data() + at, length);
    at += static_cast<DWORD>(length) + 1;
  }
}

}  // namespace qdx
