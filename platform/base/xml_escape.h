// Markup escaping for text written into XML and HTML: '&', '<' and '>' always,
// '"' too where the text may end up inside a double-quoted attribute value.
// Works on any character type, so UTF-8 and UTF-16 text take the same road.
#pragma once

#include <string>
#include <string_view>

namespace qdx {

enum class EscapeQuotes { No, Yes };

template <typename Char>
void appendXmlEscaped(std::basic_string<Char>& out, std::basic_string_view<Char> text,
                      EscapeQuotes quotes = EscapeQuotes::Yes) {
  auto put = [&out](const char* entity) {
    for (; *entity; ++entity) out.push_back(static_cast<Char>(*entity));
  };
  for (Char c : text) {
    switch (c) {
      case Char('&'):
        put("&amp;");
        break;
      case Char('<'):
        put("&lt;");
        break;
      case Char('>'):
        put("&gt;");
        break;
      case Char('"'):
        if (quotes == EscapeQuotes::Yes) {
          put("&quot;");
          break;
        }
        [[fallthrough]];
      default:
        out.push_back(c);
    }
  }
}

template <typename Char>
std::basic_string<Char> xmlEscaped(std::basic_string_view<Char> text,
                                   EscapeQuotes quotes = EscapeQuotes::Yes) {
  std::basic_string<Char> out;
  out.reserve(text.size());
  appendXmlEscaped(out, text, quotes);
  return out;
}

inline std::string xmlEscaped(std::string_view text, EscapeQuotes quotes = EscapeQuotes::Yes) {
  return xmlEscaped<char>(text, quotes);
}
inline std::u16string xmlEscaped(std::u16string_view text,
                                 EscapeQuotes quotes = EscapeQuotes::Yes) {
  return xmlEscaped<char16_t>(text, quotes);
}

}  // namespace qdx
