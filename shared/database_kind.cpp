#include "shared/database_kind.h"

#include <vector>

#include "platform/base/case_map.h"
#include "shared/merge_text_util.h"
#include "shared/scrambler.h"
#include "shared/wide_string_util.h"

namespace qdx {

WideString ProviderOfNativeConnInfo(WideStringView scrambled) {
  const WideString info = UnscrambleWide(scrambled, defaultScramblerKey());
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
