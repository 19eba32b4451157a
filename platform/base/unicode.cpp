#include "platform/base/unicode.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/base/hiding_characters.h"

namespace qdx {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

void appendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}
// Most texts are plain ASCII: the leading ASCII run converts one code unit for one,
// without the per-character appends of the general path. It is found eight bytes
// at a time.
std::size_t asciiPrefixLength(std::string_view text) {
  std::size_t n = 0;
  for (std::uint64_t word; n + 8 <= text.size(); n += 8) {
    std::memcpy(&word, text.data() + n, 8);
    if (word & 0x8080808080808080ULL) break;
  }
  while (n < text.size() && static_cast<unsigned char>(text[n]) < 0x80) ++n;
  return n;
}

std::size_t asciiPrefixLength(std::u16string_view text) {
  std::size_t n = 0;
  for (std::uint64_t word; n + 4 <= text.size(); n += 4) {
    std::memcpy(&word, text.data() + n, 8);
    if (word & 0xFF80FF80FF80FF80ULL) break;
  }
  while (n < text.size() && text[n] < 0x80) ++n;
  return n;
}

template <typename From, typename To>
std::size_t copyAsciiPrefix(std::basic_string_view<From> text, std::basic_string<To>& out) {
  const std::size_t n = asciiPrefixLength(text);
  out.resize(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<To>(text[i]);
  return n;
}
// The code point at i, where a surrogate pair counts as one: i is left on its last
// unit. A lone surrogate is itself.
char32_t codePointAt(std::u16string_view text, std::size_t& i) {
  const char32_t c = text[i];
  if (c < 0xD800 || c > 0xDBFF || i + 1 >= text.size() || text[i + 1] < 0xDC00 ||
      text[i + 1] > 0xDFFF)
    return c;
  ++i;
  return 0x10000 + ((c - 0xD800) << 10) + (text[i] - 0xDC00);
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  utf8ToUtf16(text, out);
  return out;
}

void utf8ToUtf16(std::string_view text, std::u16string& out) {
  std::size_t i = copyAsciiPrefix(text, out);
  if (i == text.size()) return;
  out.reserve(text.size());
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra;
    char32_t cp;
    char32_t minimum;
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    for (; j <= i + extra && j < text.size(); ++j) {
      const auto c = static_cast<unsigned char>(text[j]);
      if ((c & 0xC0) != 0x80) break;
      cp = (cp << 6) | (c & 0x3F);
    }
    const bool complete = j == i + extra + 1;
    if (!complete || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(kReplacement);
      i = complete ? j : std::max(j, i + 1);
      continue;
    }
    appendUtf16(out, cp);
    i = j;
  }
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  utf16ToUtf8(text, out);
  return out;
}

void utf16ToUtf8(std::u16string_view text, std::string& out) {
  std::size_t i = copyAsciiPrefix(text, out);
  if (i == text.size()) return;
  out.reserve(text.size() + text.size() / 2);
  for (; i < text.size(); ++i) {
    char32_t cp = codePointAt(text, i);
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = kReplacement;  // a lone surrogate
    appendUtf8(out, cp);
  }
}

std::u16string escapeControlCharacters(std::u16string_view text, ControlEscape style) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Judged by code point: a character past the first plane comes as two units.
    const std::size_t first = i;
    const char32_t c = codePointAt(text, i);
    const char* format = nullptr;
    if (c <= 0xFFFF && isControlCharacter(static_cast<char16_t>(c)))
      format = style == ControlEscape::Hex ? "\\x%02X" : "\\%03o";
    else if (isHidingCharacter(c))
      format = c <= 0xFFFF ? "\\u%04X" : "\\U%08X";
    if (!format) {
      out += text.substr(first, i - first + 1);
      continue;
    }
    char escaped[12];
    const int n = std::snprintf(escaped, sizeof escaped, format, static_cast<unsigned>(c));
    out.append(escaped, escaped + n);
  }
  return out;
}

std::size_t utf8GraphemePrefixLength(std::string_view text, std::size_t bytes) {
  if (bytes >= text.size()) return text.size();
  // Between two code points, where ICU's break rules start from.
  std::size_t fallback = bytes;
  while (fallback > 0 && (static_cast<unsigned char>(text[fallback]) & 0xC0) == 0x80) --fallback;
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UText, decltype(&utext_close)> utext(
      utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status),
      &utext_close);
  const std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks(
      U_SUCCESS(status) ? ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status) : nullptr,
      &ubrk_close);
  if (U_SUCCESS(status)) ubrk_setUText(breaks.get(), utext.get(), &status);
  if (U_FAILURE(status)) return fallback;
  // A UTF-8 text's offsets are its byte offsets, each at the start of a code point.
  const auto at = static_cast<int32_t>(fallback);
  if (ubrk_isBoundary(breaks.get(), at)) return fallback;
  const int32_t before = ubrk_preceding(breaks.get(), at);
  return before == UBRK_DONE ? 0 : static_cast<std::size_t>(before);
}

std::size_t utf8SequenceAt(std::string_view text, std::size_t at, char32_t& value) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    value = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(k) & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF) return 0;  // overlong or out of range
  return length;
}

}  // namespace qdx
