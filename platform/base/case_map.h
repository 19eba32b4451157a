// Case mapping of wide and ANSI text. One character maps to one character, so
// positions found in a mapped text hold in the original (the platform's
// CharUpperBuff/AnsiUpperCase behave so); the user's locale decides the Turkic
// dotted and dotless i. Pure functions, any thread.
#pragma once

#include "platform/base/types.h"

namespace qdx {

// locale: an ICU locale id; empty means the user's (currentFormatSettings()).
WideString toUpper(WideStringView text, std::string_view locale = {});
WideString toLower(WideStringView text, std::string_view locale = {});
char32_t toUpper(char32_t c, std::string_view locale = {});
char32_t toLower(char32_t c, std::string_view locale = {});

}  // namespace qdx

// The platform's ANSI routines: through the ANSI code page, locale-aware.
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);
// ASCII letters only, whatever the locale (the platform's UpperCase/LowerCase).
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
// Equal but for the case of ASCII letters (the platform's SameText): for names,
// keys and identifiers, which must not depend on the locale.
bool SameText(std::string_view a, std::string_view b);
bool SameText(std::u16string_view a, std::u16string_view b);
// Their order under the same rule (the platform's CompareText): only a to z fold to
// upper case, every other byte compares by its code; below 0, 0 or above 0.
int CompareText(std::string_view a, std::string_view b);

// In place on a buffer, as the platform's CharUpperBuffW/CharLowerBuffW; returns length.
DWORD CharUpperBuffW(LPWSTR text, DWORD length);
DWORD CharLowerBuffW(LPWSTR text, DWORD length);
