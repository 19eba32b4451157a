// UTF-8 <-> UTF-16 conversion for the Linux boundaries (file names, Qt, SQLite,
// console). Malformed input never fails: each bad sequence becomes U+FFFD.
// Pure functions, any thread.
#pragma once

#include <filesystem>

#include "platform/base/types.h"

namespace qdx {

std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);
// The same, written over out (whose storage is reused: a loop converting many values
// allocates only when a value outgrows the last); text must not view out itself.
void utf8ToUtf16(std::string_view text, std::u16string& out);
void utf16ToUtf8(std::u16string_view text, std::string& out);

// The length of the UTF-8 sequence that starts at text[at] (1 to 4 bytes, shortest
// form, at most U+10FFFF) and its code point in value; 0 when the bytes there are not
// one. A surrogate's own sequence counts: a caller that reads strict UTF-8 refuses it.
std::size_t utf8SequenceAt(std::string_view text, std::size_t at, char32_t& value);

// The length of the longest start of UTF-8 text that has at most bytes bytes and ends
// between two characters as a reader sees them (grapheme clusters, as ICU breaks
// them): a letter keeps its combining marks, an emoji its modifiers.
std::size_t utf8GraphemePrefixLength(std::string_view text, std::size_t bytes);

// A control character: C0, DEL or C1.
constexpr bool isControlCharacter(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// How escapeControlCharacters writes a control character.
enum class ControlEscape {
  Hex,    // \x1B
  Octal,  // \033, as stream names such as "\005SummaryInformation" are written
};

// The text with its control characters (C0, DEL, C1) escaped, so that what a file or
// the registry holds cannot drive the terminal it is shown on, and the characters
// that reorder or hide text (isHidingCharacter, platform/base/hiding_characters.h)
// as \uXXXX (\UXXXXXXXX past the first plane), so that it cannot make the rest of a
// line read otherwise. Characters are judged by code point.
std::u16string escapeControlCharacters(std::u16string_view text, ControlEscape style);

// Wide texts naming files, and back: file names are UTF-8 on Linux.
inline std::filesystem::path pathFromWide(std::u16string_view text) {
  return std::filesystem::path(utf16ToUtf8(text));
}
inline std::u16string wideFromPath(const std::filesystem::path& path) {
  return utf8ToUtf16(path.string());
}

}  // namespace qdx
