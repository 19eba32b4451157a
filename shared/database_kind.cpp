#include "shared/database_kind.h"

#include <algorithm>
#include <vector>

#include "platform/base/case_map.h"
#include "platform/base/exception.h"
#include "shared/merge_text_util.h"
#include "shared/scrambler.h"
#include "shared/wide_string_util.h"

namespace qdx {

namespace {

// Whether unscrambled text reads as connection information: printable text of
// ';'-separated "name=value" items. Unscrambled with another key than it was
// scrambled with, it is bytes without meaning, which hold a control character or
// an item without a plain name almost always.
bool ReadsAsConnectionInfo(WideStringView info) {
  if (std::any_of(info.begin(), info.end(), [](char16_t c) { return c < 0x20 || c == 0x7F; }))
    return false;
  for (size_t start = 0; start <= info.size();) {
    const size_t end = std::min(info.find(u';', start), info.size());
    const WideString item = WideTrim(info.substr(start, end - start));
    start = end + 1;
    if (item.empty()) continue;
    const size_t eq = item.find(u'=');
    if (eq == WideString::npos || eq == 0) return false;
    if (!std::all_of(item.begin(), item.begin() + static_cast<std::ptrdiff_t>(eq), [](char16_t c) {
          return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                 c == u' ' || c == u'_';
        }))
      return false;
  }
  return true;
}

}  // namespace

WideString ProviderOfNativeConnInfo(WideStringView scrambled) {
  const WideString info = UnscrambleWide(scrambled, defaultScramblerKey());
  if (!ReadsAsConnectionInfo(info)) throw Exception(kUnreadableConnInfo);
  std::vector<WideString> pairs;
  if (!info.empty()) ParseNameValuePairs(info, pairs);
  for (const WideString& pair : pairs) {
    const size_t eq = pair.find(u'=');
    if (eq != WideString::npos && SameText(pair.substr(0, eq), u"PROVIDER"))
      return pair.substr(eq + 1);
  }
  return {};
}

WideString ProviderOfAnswer(WideStringView answer, bool http) {
  if (http) return WideTrim(answer);
  if (WideTrim(answer).empty()) return {};
  return ProviderOfNativeConnInfo(answer);
}

int DatabaseKindOfProvider(WideStringView provider) {
  const WideString name = WideUpperCase(WideTrim(provider));
  if (name.empty()) return kDatabaseUnknown;
  const bool oracle =
      name.find(u"MSDAORA.1") != WideString::npos || name.find(u"ORAOLEDB") != WideString::npos;
  return oracle ? kDatabaseOracle : kDatabaseOther;
}

}  // namespace qdx
