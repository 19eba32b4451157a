// The characters that reorder or hide the text around them where it is shown, and the
// one use the system makes of them. Pure.
#pragma once

#include <string>
#include <string_view>

namespace qdx {

// A directional mark, embedding, override or isolate (U+061C, U+200E, U+200F,
// U+202A-U+202E, U+2066-U+2069), a zero-width character (U+200B-U+200D, U+2060,
// U+FEFF), an invisible operator (U+2061-U+2064), a tag character (U+E0000-U+E007F)
// or the line and paragraph separators (U+2028, U+2029). A name holding one can read
// as another name, or make a line read as something else.
constexpr bool isHidingCharacter(char32_t c) {
  return c == 0x061C || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 ||
         c == 0x2029 || c == 0xFEFF || (c >= 0xE0000 && c <= 0xE007F);
}

// A part of a line shown in its own direction (FSI before it, PDI after): numbers
// beside a right-to-left name are neither taken into the name's run nor reordered
// with it. Empty stays empty.
inline std::u16string isolateDirection(std::u16string_view text) {
  if (text.empty()) return {};
  std::u16string isolated;
  isolated.reserve(text.size() + 2);
  isolated += u'\u2068';
  isolated += text;
  isolated += u'\u2069';
  return isolated;
}

}  // namespace qdx
