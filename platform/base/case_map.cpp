#include "platform/base/case_map.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>

#include "platform/base/code_page.h"
#include "platform/base/locale_settings.h"
#include "platform/base/name_case.h"

namespace qdx {
namespace {

bool isTurkic(std::string_view locale) {
  std::string name;
  if (locale.empty()) {
    name = currentFormatSettings()->LocaleName;
    locale = name;
  }
  const std::string_view language = locale.substr(0, locale.find_first_of("_-"));
  return language == "tr" || language == "az";
}

char32_t upper(char32_t c, bool turkic) {
  if (turkic) {
    if (c == U'i') return U'\u0130';
    if (c == U'\u0131') return U'I';
  }
  return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
}

char32_t lower(char32_t c, bool turkic) {
  if (turkic) {
    if (c == U'I') return U'\u0131';
    if (c == U'\u0130') return U'i';
  }
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

// Maps code point by code point; a result that would change the number of
// UTF-16 units keeps the original character.
template <typename Map>
void mapInPlace(char16_t* text, std::size_t length, Map map) {
  std::size_t i = 0;
  while (i < length) {
    UChar32 c;
    std::size_t next = i;
    U16_NEXT(text, next, length, c);
    const auto mapped = static_cast<UChar32>(map(static_cast<char32_t>(c)));
    if (U16_LENGTH(mapped) == static_cast<int32_t>(next - i)) {
      std::size_t at = i;
      U16_APPEND_UNSAFE(text, at, mapped);
    }
    i = next;
  }
}

}  // namespace

WideString toUpper(WideStringView text, std::string_view locale) {
  WideString out(text);
  const bool turkic = isTurkic(locale);
  mapInPlace(out.data(), out.size(), [turkic](char32_t c) { return upper(c, turkic); });
  return out;
}

WideString toLower(WideStringView text, std::string_view locale) {
  WideString out(text);
  const bool turkic = isTurkic(locale);
  mapInPlace(out.data(), out.size(), [turkic](char32_t c) { return lower(c, turkic); });
  return out;
}

namespace {

using FullMapping = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

WideString mapFully(WideStringView text, FullMapping map) {
  WideString out(text.size(), u'\0');
  for (int tries = 0; tries < 2; ++tries) {
    UErrorCode status = U_ZERO_ERROR;
    // "" is ICU's root locale: no language's special rules.
    const int32_t length =
        map(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
            reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), "",
            &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<size_t>(length), u'\0');
      continue;
    }
    if (U_FAILURE(status)) return WideString(text);
    out.resize(static_cast<size_t>(length));
    return out;
  }
  return WideString(text);
}

}  // namespace

WideString nameUpperCase(WideStringView text) {
  return mapFully(text, u_strToUpper);
}
WideString nameLowerCase(WideStringView text) {
  return mapFully(text, u_strToLower);
}

char32_t toUpper(char32_t c, std::string_view locale) {
  return upper(c, isTurkic(locale));
}
char32_t toLower(char32_t c, std::string_view locale) {
  return lower(c, isTurkic(locale));
}

}  // namespace qdx

namespace {

// The platform keeps a byte whose mapped character the code page cannot hold.
enum class LetterCase { Upper, Lower };

std::string mapAnsi(std::string_view text, LetterCase letterCase) {
  std::string out(text);
  const qdx::WideString wide = qdx::ansiToWide(text);
  const qdx::WideString mapped =
      letterCase == LetterCase::Upper ? qdx::toUpper(wide) : qdx::toLower(wide);
  const std::string back = qdx::wideToAnsi(mapped);
  if (back.size() == text.size() && qdx::wideToAnsi(wide) == text) {
    // Same length and a clean round trip: take the mapped bytes, but never a '?'
    // that stands for an unmappable result.
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (back[i] != '?' || text[i] == '?') out[i] = back[i];
    }
    return out;
  }
  return mapped == wide ? out : back;
}

}  // namespace

std::string AnsiUpperCase(std::string_view text) {
  return mapAnsi(text, LetterCase::Upper);
}
std::string AnsiLowerCase(std::string_view text) {
  return mapAnsi(text, LetterCase::Lower);
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

namespace {
template <typename Char>
bool sameAsciiText(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    Char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<Char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<Char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}
}  // namespace

bool SameText(std::string_view a, std::string_view b) {
  return sameAsciiText(a, b);
}
int CompareText(std::string_view a, std::string_view b) {
  const auto fold = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return static_cast<int>(u >= 'a' && u <= 'z' ? u - 32 : u);
  };
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (const int d = fold(a[i]) - fold(b[i]); d != 0) return d;
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}
bool SameText(std::u16string_view a, std::u16string_view b) {
  return sameAsciiText(a, b);
}

DWORD CharUpperBuffW(LPWSTR text, DWORD length) {
  if (!text) return 0;
  const qdx::WideString mapped = qdx::toUpper(qdx::WideStringView(text, length));
  std::copy(mapped.begin(), mapped.end(), text);
  return length;
}

DWORD CharLowerBuffW(LPWSTR text, DWORD length) {
  if (!text) return 0;
  const qdx::WideString mapped = qdx::toLower(qdx::WideStringView(text, length));
  std::copy(mapped.begin(), mapped.end(), text);
  return length;
}
