#include "shared/string_util.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "platform/base/case_map.h"
#include "platform/base/code_page.h"
#include "platform/base/collation.h"
#include "platform/base/convert.h"
#include "shared/wide_string_util.h"

namespace qdx {
namespace {

constexpr char kDelimiter = '|';
constexpr char kEscape = '/';

}  // namespace

bool IsTrueString(std::string_view text) {
  return IsTrueString(ansiToWide(text.substr(0, 1)));
}

bool IsTrueString(WideStringView text) {
  return !text.empty() && WideStringView(u"+1TYty").find(text[0]) != WideStringView::npos;
}

bool IsFloatString(std::string_view text) {
  double value;
  return TryStrToFloat(text, value);
}

bool IsCurrencyString(std::string_view text) {
  std::int64_t value;
  return TryStrToCurr(text, value);
}

bool IsIntegerString(std::string_view text) {
  int value;
  return TryStrToInt(text, value);
}

std::string ReplaceSubString(std::string_view text, std::string_view oldText,
                             std::string_view newText, CaseMatch match, ReplaceCount count) {
  const bool caseSensitive = match == CaseMatch::Sensitive;
  if (text.empty()) return {};
  if (oldText.empty()) return std::string(text);
  // ASCII upper-casing keeps every byte in place, so positions hold in the original.
  const std::string haystack = caseSensitive ? std::string(text) : UpperCase(text);
  const std::string needle = caseSensitive ? std::string(oldText) : UpperCase(oldText);
  std::string out;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = haystack.find(needle, from);
    if (at == std::string::npos) break;
    out.append(text.substr(from, at - from));
    out.append(newText);
    from = at + needle.size();
    if (count == ReplaceCount::First) break;
  }
  out.append(text.substr(from));
  return out;
}

std::string RemoveChar(std::string_view text, char c) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch != c) out += ch;
  }
  return out;
}

std::string TrimTrailingChar(std::string_view text, char c) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == c) --n;
  return std::string(text.substr(0, n));
}

std::string AlphaNumericOnly(std::string_view text) {
  return wideToAnsi(AlphaNumericOnly(ansiToWide(text)));
}

WideString AlphaNumericOnly(WideStringView text) {
  WideString out;
  for (const WCHAR c : text) {
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) out += c;
  }
  return out;
}

int CompareLeftText(std::string_view prefix, std::string_view text) {
  return AnsiCompareText(prefix, text.substr(0, prefix.size()));
}

int CompareLeftText(WideStringView prefix, WideStringView text) {
  return WideCompareText(prefix, text.substr(0, prefix.size()));
}

bool ContainsLetter(std::string_view text) {
  return ContainsLetter(ansiToWide(text));
}

bool ContainsLetter(WideStringView wide) {
  std::size_t i = 0;
  while (i < wide.size()) {
    UChar32 c;
    U16_NEXT(wide.data(), i, wide.size(), c);
    if (u_isalpha(c)) return true;
  }
  return false;
}

std::string GetDelimitedField(std::string_view text, int index) {
  std::string field;
  int counter = 0;
  for (std::size_t i = 0; i < text.size() && counter <= index; ++i) {
    char c = text[i];
    if (c == kDelimiter) {
      ++counter;
      continue;
    }
    if (c == kEscape) {
      if (++i >= text.size()) break;
      c = text[i];
    }
    if (counter == index) field += c;
  }
  return field;
}

std::string SetDelimitedField(std::string_view text, int index, std::string_view value) {
  std::string out;
  // 1. Copy up to and including the delimiter that ends field index - 1.
  std::size_t i = 0;
  int passed = 0;
  while (passed < index && i < text.size()) {
    const char c = text[i];
    out += c;
    if (c == kEscape && i + 1 < text.size()) {
      out += text[i + 1];
      i += 2;
      continue;
    }
    if (c == kDelimiter) ++passed;
    ++i;
  }
  bool ended = i >= text.size();
  // 2. Add the delimiters of missing fields.
  for (; passed < index; ++passed) out += kDelimiter;
  // 3. The value, escaped.
  for (char c : value) {
    if (c == kDelimiter || c == kEscape) out += kEscape;
    out += c;
  }
  // 4. Nothing of the text follows the field: close it.
  if (ended) return out + kDelimiter;
  // 5. Skip the old field; the rest follows from its delimiter, unless that is the
  // text's last character.
  while (i + 1 < text.size() && text[i] != kDelimiter) i += text[i] == kEscape ? 2 : 1;
  if (i + 1 < text.size() && text[i] == kDelimiter) out.append(text.substr(i));
  return out;
}

void FreeAndNilStringList(std::unique_ptr<TStringList>& list) {
  list.reset();
}

}  // namespace qdx
