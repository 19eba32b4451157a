#include "shared/address_text.h"

namespace qdx {

std::string_view TrimBlanksView(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string TrimBlanks(std::string_view text) {
  return std::string(TrimBlanksView(text));
}

std::string TextBefore(std::string_view text, std::string_view separator) {
  const size_t at = text.find(separator);
  return TrimBlanks(at == std::string_view::npos ? text : text.substr(0, at));
}

std::string TextAfter(std::string_view text, std::string_view separator) {
  const size_t at = text.find(separator);
  return TrimBlanks(at == std::string_view::npos ? text : text.substr(at + separator.size()));
}

std::string ExtractDisplayName(std::string_view recipient) {
  const std::string text = TrimBlanks(recipient);
  std::string_view t = text;
  std::string_view name;
  if (const size_t quote = t.find('"'); quote != std::string_view::npos) {
    name = t.substr(quote + 1);
    name = name.substr(0, name.find('"'));
  } else if (const size_t angle = t.find('<'); angle != std::string_view::npos) {
    name = t.substr(0, angle);
  } else if (const size_t square = t.find('['); square != std::string_view::npos) {
    name = t.substr(0, square);
  } else if (const size_t paren = t.find('('); paren != std::string_view::npos) {
    name = t.substr(paren + 1);
    name = name.substr(0, name.find(')'));
  }
  return TrimBlanks(name);
}

std::string ExtractEmailAddress(std::string_view recipient) {
  const std::string inAngles = TextBefore(TextAfter(recipient, "<"), ">");
  if (inAngles == recipient) {
    const std::string inSquares = TextBefore(TextAfter(recipient, "["), "]");
    if (inSquares.find('@') != std::string::npos && inSquares.find('.') != std::string::npos)
      return inSquares;
  }
  return inAngles;
}

}  // namespace qdx
