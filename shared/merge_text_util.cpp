#include "shared/merge_text_util.h"

#include "platform/base/case_map.h"
#include "shared/wide_string_util.h"

namespace qdx {

bool IsHostClientProcess() {
  return SameText(WideExtractFileName(WideHostExeName()), u"Quendrel.exe");
}

void ParseNameValuePairs(WideStringView text, std::vector<WideString>& list) {
  list.clear();
  std::vector<WideString> items;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(u';', start);
    items.emplace_back(
        text.substr(start, end == WideStringView::npos ? WideStringView::npos : end - start));
    if (end == WideStringView::npos) break;
    start = end + 1;
  }
  // An item without '=' has neither name nor value.
  auto nameOf = [](const WideString& item) {
    const size_t eq = item.find(u'=');
    return eq == WideString::npos ? WideString() : WideTrim(item.substr(0, eq));
  };
  auto valueOf = [](const WideString& item) {
    const size_t eq = item.find(u'=');
    return eq == WideString::npos ? WideString() : WideTrim(item.substr(eq + 1));
  };
  for (const WideString& item : items) {
    const WideString name = nameOf(item);
    WideString value;
    for (const WideString& earlier : items) {
      if (WideCompareText(nameOf(earlier), name) == 0) {
        value = valueOf(earlier);
        break;
      }
    }
    list.push_back(name + u"=" + value);
  }
}

WideString ReplaceLineBreaks(WideStringView text, WCHAR character) {
  WideString out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      out += character;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

WideString GetPipeField(WideStringView text, int fieldNumber) {
  if (fieldNumber < 1) return {};
  size_t pos = WideStringView::npos;
  for (int i = 0; i < fieldNumber; ++i) {
    pos = text.find(u'|', pos == WideStringView::npos ? 0 : pos + 1);
    if (pos == WideStringView::npos) return {};
  }
  const size_t end = text.find(u'|', pos + 1);
  if (end == WideStringView::npos) return {};
  return WideString(text.substr(pos + 1, end - pos - 1));
}

}  // namespace qdx
