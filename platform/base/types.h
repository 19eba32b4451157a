// Base types of the platform layer: the Windows names the system's code is written
// against, mapped onto C++20. Wide text is UTF-16 (char16_t); byte strings hold the
// ANSI code page except at Linux boundaries, where they hold UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using BOOL = int;
using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LCID = DWORD;
using LANGID = WORD;

// A window's handle, opaque here: the window layer (platform/win) keeps the table it
// names; other layers only pass it along.
struct HWND__;
using HWND = HWND__*;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

namespace qdx {
using WideString = std::u16string;
using WideStringView = std::u16string_view;
}  // namespace qdx

// 100-nanosecond intervals since 1 January 1601 (UTC), split as the platform stores it.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
  friend bool operator==(const FILETIME&, const FILETIME&) = default;
};
