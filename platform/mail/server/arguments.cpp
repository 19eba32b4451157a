#include "platform/com/server/arguments.h"

#include <fstream>
#include <iterator>

#include "platform/base/unicode.h"
#include "platform/mail/server/objects.h"

namespace qdx::mail::server {

PropMap attachmentFromFile(const std::u16string& source, const std::u16string& displayName,
                           LONG position) {
  const std::filesystem::path path = pathFromWide(source);
  std::ifstream in(path, std::ios::binary);
  if (source.empty() || !in || std::filesystem::is_directory(path))
    throw com::AutomationError(E_INVALIDARG,
                               "Cannot find this file. Verify the path and file name are correct.");
  std::vector<BYTE> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  PropMap row;
  const std::u16string name = utf8ToUtf16(path.filename().string());
  setProp(row, PR_ATTACH_METHOD, int32_t(1));
  setProp(row, PR_ATTACH_LONG_FILENAME, name);
  setProp(row, PR_ATTACH_FILENAME, displayName.empty() ? name : displayName);
  setProp(row, PR_RENDERING_POSITION, int32_t(position));
  setProp(row, PR_ATTACH_DATA_BIN, std::move(data));
  return row;
}

bool resolveRecipient(PropMap& row, const std::u16string& text) {
  std::u16string name = text, address;
  const size_t open = text.find(u'<'), close = text.rfind(u'>');
  if (open != std::u16string::npos && close != std::u16string::npos && open < close) {
    address = text.substr(open + 1, close - open - 1);
    name = text.substr(0, open);
  } else if (text.size() > 5 &&
             (text.compare(0, 5, u"SMTP:") == 0 || text.compare(0, 5, u"smtp:") == 0)) {
    address = text.substr(5);
    name.clear();
  } else if (text.find(u'@') != std::u16string::npos) {
    address = text;
  }
  auto trim = [](std::u16string s) {
    const auto first = s.find_first_not_of(u" \t\"'");
    if (first == std::u16string::npos) return std::u16string();
    return s.substr(first, s.find_last_not_of(u" \t\"'") - first + 1);
  };
  address = trim(address);
  name = trim(name);
  const size_t at = address.find(u'@');
  if (address.empty() || at == 0 || at == std::u16string::npos || at + 1 == address.size() ||
      address.find_first_of(u" \t\r\n<>,;") != std::u16string::npos)
    return false;
  setProp(row, PR_EMAIL_ADDRESS, address);
  setProp(row, PR_ADDRTYPE, std::u16string(u"SMTP"));
  setProp(row, PR_DISPLAY_NAME, name.empty() ? address : name);
  return true;
}

}  // namespace qdx::mail::server
