#include "shared/database_kind.h"

#include <algorithm>

#include "platform/ado/provider.h"
#include "platform/base/exception.h"
#include "shared/scrambler.h"
#include "shared/wide_string_util.h"

namespace qdx {

WideString ProviderOfNativeConnInfo(WideStringView scrambled) {
  const WideString info = UnscrambleWide(scrambled, defaultScramblerKey());
  // Unscrambled with another key than it was scrambled with, the text is bytes
  // without meaning, which hold a control character or a part that is no
  // "name=value" item almost always. The provider's own reading is the judge, so
  // that quoted values ("se;cret") and any name it takes pass.
  bool whole = false;
  const ado::ConnectionProperties props = ado::ConnectionProperties::parse(info, &whole);
  const bool control =
      std::any_of(info.begin(), info.end(), [](char16_t c) { return c < 0x20 || c == 0x7F; });
  if (control || !whole) throw Exception(kUnreadableConnInfo);
  return props.get(u"Provider");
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
