// GUID, IID and CLSID with the platform's layout and braced text form
// ("{6B29FC40-CA47-1067-B31D-00DD010662DA}"). Values; any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];

  friend bool operator==(const GUID&, const GUID&) = default;
  friend auto operator<=>(const GUID&, const GUID&) = default;
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

namespace qdx {

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces required, hex digits only).
std::optional<GUID> parseGuid(std::u16string_view text);
std::optional<GUID> parseGuid(std::string_view text);
// Upper-case braced form, 38 characters.
std::u16string guidToString(const GUID& guid);
std::string guidToUtf8(const GUID& guid);
// A new random (version 4) GUID.
GUID newGuid();

// Compile-time GUID from its braced text: constexpr GUID IID_X = qdx::makeGuid("{...}");
consteval GUID makeGuid(const char (&s)[39]) {
  auto hex = [](char c) -> std::uint32_t {
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
    throw "invalid hex digit in GUID";
  };
  auto field = [&](int from, int len) {
    std::uint32_t v = 0;
    for (int i = 0; i < len; ++i) v = (v << 4) | hex(s[from + i]);
    return v;
  };
  if (s[0] != '{' || s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-' || s[37] != '}')
    throw "malformed GUID text";
  GUID g{field(1, 8),
         static_cast<std::uint16_t>(field(10, 4)),
         static_cast<std::uint16_t>(field(15, 4)),
         {}};
  const int pos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<std::uint8_t>(field(pos[i], 2));
  return g;
}

}  // namespace qdx
