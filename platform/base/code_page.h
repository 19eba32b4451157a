// The ANSI code page: the byte encoding of the platform's "A" functions and of the
// system's byte strings. Windows-1252 unless QDX_ANSI_CODEPAGE names another code
// page (read at first use) or setAnsiCodePage() chose one. Conversions go through
// ICU; a character the code page cannot hold becomes '?', a byte sequence that is
// not valid in it becomes U+FFFD. Any thread.
#pragma once

#include "platform/base/types.h"

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;

// The process's ANSI code page (like GetACP).
UINT GetACP();

namespace qdx {

// Makes codePage the ANSI code page of the process; false (and no change) when ICU
// has no converter for it. Meant for start-up and tests.
bool setAnsiCodePage(UINT codePage);
// True when ICU can convert the code page.
bool isCodePageSupported(UINT codePage);
// The code page an encoding's name stands for, as documents declare it ("windows-1252",
// "ISO-8859-1", "utf-8", "Shift_JIS"; letter case and punctuation as the standard
// names' aliases allow); 0 when the name is unknown or the code page cannot be
// converted.
UINT codePageFromName(std::string_view name);

// Byte text in codePage (CP_ACP: the ANSI code page) to UTF-16 and back.
WideString codePageToWide(std::string_view text, UINT codePage = CP_ACP);
std::string wideToCodePage(WideStringView text, UINT codePage = CP_ACP);

// Shorthands for the ANSI code page.
inline WideString ansiToWide(std::string_view text) {
  return codePageToWide(text, CP_ACP);
}
inline std::string wideToAnsi(WideStringView text) {
  return wideToCodePage(text, CP_ACP);
}
// Byte text for a stored format that holds 8-bit text and records no code page: the
// ANSI form where the code page holds every character (so that older readers read it
// as before), else a UTF-8 byte-order mark and the UTF-8 form. The reader takes
// either, so text in any script comes back whole.
std::string wideToAnsiOrMarkedUtf8(WideStringView text);
WideString ansiOrMarkedUtf8ToWide(std::string_view bytes);
// ANSI text to UTF-8 for the Linux boundaries (console, logs, Qt).
std::string ansiToUtf8(std::string_view text);
std::string utf8ToAnsi(std::string_view text);

}  // namespace qdx
