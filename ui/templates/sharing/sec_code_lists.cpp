#include "ui/templates/sharing/sec_code_lists.h"

#include "platform/base/code_page.h"
#include "ui/templates/storage/known_plugin_records.h"

namespace qdx {

bool IsEveryoneSecCode(WideStringView id) {
  return id == ansiToWide(kSecCodeEveryone);
}

TUserType UserTypeFromText(WideStringView text) {
  if (text.empty()) return utUnknown;
  switch (text.front()) {
    case u'W':
    case u'w':
      return utAdmin;
    case u'N':
    case u'n':
      return utWorkgroup;
    case u'M':
    case u'm':
      return utRemote;
    case u'T':
    case u't':
      return utWebOnly;
    case u'V':
    case u'v':
      return utWebViewer;
    case u'C':
    case u'c':
      return utConcurrent;
    case u'R':
    case u'r':
      return utRetired;
    case u'P':
    case u'p':
      return utTemplate;
    case u'A':
    case u'a':
      return utAddOn;
    default:
      return utUnknown;
  }
}

const char* UserTypeDisplayText(TUserType type) {
  static constexpr const char* kTexts[] = {"Administrator", "Network",    "Remote",  "Web Only",
                                           "WebViewer",     "Concurrent", "Unknown", "Retired",
                                           "Template",      "Add-on"};
  const auto index = static_cast<std::size_t>(type);
  return index < std::size(kTexts) ? kTexts[index] : kTexts[utUnknown];
}

}  // namespace qdx
