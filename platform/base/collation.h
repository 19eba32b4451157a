// Locale-aware comparison of wide and ANSI text (the platform's CompareString
// family) over ICU collation. Locales are named by LCID as the platform does; the
// user's default (LOCALE_USER_DEFAULT, 0x0400, declared with the other automation
// constants in platform/com/oleauto.h) is the LocaleName of the current locale
// settings. Any thread (each thread keeps its own collators).
#pragma once

#include "platform/base/types.h"

inline constexpr LCID LOCALE_INVARIANT = 0x007F;

inline constexpr DWORD NORM_IGNORECASE = 0x00000001;
inline constexpr DWORD NORM_IGNORENONSPACE = 0x00000002;
inline constexpr DWORD NORM_IGNORESYMBOLS = 0x00000004;
inline constexpr DWORD LINGUISTIC_IGNORECASE = 0x00000010;
inline constexpr DWORD SORT_STRINGSORT = 0x00001000;
inline constexpr DWORD LCMAP_SORTKEY = 0x00000400;

inline constexpr int CSTR_LESS_THAN = 1;
inline constexpr int CSTR_EQUAL = 2;
inline constexpr int CSTR_GREATER_THAN = 3;

// Lengths of -1 mean zero-terminated. Returns CSTR_* or 0 when the locale is unknown
// or a text is missing.
int CompareStringW(LCID locale, DWORD flags, LPCWSTR text1, int length1, LPCWSTR text2,
                   int length2);
// LCMAP_SORTKEY (with the NORM_* flags) only: the text's sort key, bytes that order
// as CompareStringW with the same flags orders the text, equal for texts it finds
// equal. dest is a byte buffer and destLength counts bytes, as the platform has it;
// with destLength 0 the size needed. 0 on failure or for another mapping.
int LCMapStringW(LCID locale, DWORD flags, LPCWSTR src, int srcLength, LPWSTR dest, int destLength);
// ANSI texts, converted through the ANSI code page.
int CompareStringA(LCID locale, DWORD flags, LPCSTR text1, int length1, LPCSTR text2, int length2);

LCID GetUserDefaultLCID();
// The machine's locale (qdx::systemLocaleName), not the user's; 0x0409 when ICU
// knows no identifier for it.
LCID GetSystemDefaultLCID();
LCID GetThreadLocale();
// The language of the user's interface (qdx::messagesLocaleName) and of the machine's
// (qdx::systemLocaleName); 0x0409 when ICU knows no identifier for it.
LANGID GetUserDefaultUILanguage();
LANGID GetSystemDefaultUILanguage();

// The platform's ANSI comparisons in the user's locale: below 0, 0 or above 0.
int AnsiCompareStr(std::string_view a, std::string_view b);
int AnsiCompareText(std::string_view a, std::string_view b);

namespace qdx {

// The ICU locale id of an LCID ("" when unknown).
std::string localeNameForLcid(LCID locale);
// Wide comparison in a locale given by name (empty: the user's): -1, 0 or 1.
int compareText(WideStringView a, WideStringView b, bool ignoreCase, std::string_view locale = {});

}  // namespace qdx
