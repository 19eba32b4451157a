#include "engine/delivery/fax_recipient.h"

#include <algorithm>

#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {

void removeAll(WideString& text, char16_t c) {
  std::erase(text, c);
}

}  // namespace

bool TFaxRecipient::ParseFaxNumber(WideStringView number) {
  CountryCode.clear();
  AreaCode.clear();
  LocalNumber.clear();
  WideString text(number);
  removeAll(text, u'+');
  // The area code may be written in parentheses: "1 (555) 123-4567".
  const std::size_t open = text.find(u'(');
  const std::size_t close = text.find(u')');
  removeAll(text, u'(');
  removeAll(text, u')');
  if (open != WideString::npos && close != WideString::npos && open < close) {
    AreaCode = text.substr(open, close - open - 1);
    CountryCode = text.substr(0, open);
    LocalNumber = text.substr(std::min(text.size(), close - 1));
  } else {
    std::size_t hyphens = std::count(text.begin(), text.end(), u'-');
    if (hyphens >= 4) {
      // A country code written with an inner hyphen ("00-44-...") is one code.
      const std::size_t at = text.find(u'-');
      text = WideString(WideStringView(text).substr(0, at)) +
             WideString(WideStringView(text).substr(at + 1));
      hyphens = 3;
    }
    const std::size_t first = text.find(u'-');
    switch (hyphens) {
      case 0:
        if (text.size() == 10) {
          AreaCode = text.substr(0, 3);
          LocalNumber = text.substr(3);
        } else {
          LocalNumber = text;
        }
        break;
      case 1:
        LocalNumber = text;
        break;
      case 2:
        AreaCode = text.substr(0, first);
        LocalNumber = text.substr(first + 1);
        break;
      default: {
        const std::size_t second = text.find(u'-', first + 1);
        CountryCode = text.substr(0, first);
        AreaCode = text.substr(first + 1, second - first - 1);
        LocalNumber = text.substr(second + 1);
        break;
      }
    }
  }
  // Fax programs need an area code once a country code is given.
  if (!CountryCode.empty() && AreaCode.empty()) AreaCode = u" ";
  return !LocalNumber.empty();
}

bool IsValidFaxNumber(WideStringView number) {
  if (WideTrim(number).empty()) return false;
  return TFaxRecipient().ParseFaxNumber(number);
}

}  // namespace qdx::engine
