#include "platform/com/guid.h"

#include <cstdint>

#include "platform/base/system_random.h"

namespace qdx {

namespace {
template <typename Char>
std::optional<GUID> parse(std::basic_string_view<Char> s) {
  if (s.size() != 38 || s[0] != '{' || s[37] != '}' || s[9] != '-' || s[14] != '-' ||
      s[19] != '-' || s[24] != '-')
    return std::nullopt;
  auto hex = [](Char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  bool ok = true;
  auto field = [&](int from, int len) {
    std::uint32_t v = 0;
    for (int i = 0; i < len; ++i) {
      const int d = hex(s[from + i]);
      if (d < 0) ok = false;
      v = (v << 4) | static_cast<std::uint32_t>(d & 0xF);
    }
    return v;
  };
  GUID g{field(1, 8),
         static_cast<std::uint16_t>(field(10, 4)),
         static_cast<std::uint16_t>(field(15, 4)),
         {}};
  const int pos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<std::uint8_t>(field(pos[i], 2));
  if (!ok) return std::nullopt;
  return g;
}
}  // namespace

std::optional<GUID> parseGuid(std::u16string_view text) {
  return parse(text);
}
std::optional<GUID> parseGuid(std::string_view text) {
  return parse(text);
}

namespace {
// The braced form in upper-case hex, digit by digit: a merge names each of its letters
// by a new GUID, and a formatted print of it cost more than the rest of the name.
template <typename Char>
std::basic_string<Char> braced(const GUID& g) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::basic_string<Char> out(38, Char('-'));
  std::size_t at = 0;
  const auto put = [&](std::uint32_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
      out[at++] = static_cast<Char>(kHex[(value >> shift) & 0xF]);
  };
  out[at++] = Char('{');
  put(g.Data1, 8);
  ++at;
  put(g.Data2, 4);
  ++at;
  put(g.Data3, 4);
  ++at;
  put(g.Data4[0], 2);
  put(g.Data4[1], 2);
  ++at;
  for (int i = 2; i < 8; ++i) put(g.Data4[i], 2);
  out[at] = Char('}');
  return out;
}
}  // namespace

std::string guidToUtf8(const GUID& g) {
  return braced<char>(g);
}

std::u16string guidToString(const GUID& g) {
  return braced<char16_t>(g);
}

GUID newGuid() {
  // Every bit from the system's generator: keys and names made on threads or in
  // processes started at once must not repeat, as a generator seeded per thread does.
  static_assert(sizeof(GUID) == 16, "a GUID is its 16 bytes");
  GUID g{};
  fillSystemRandom(&g, sizeof g);
  g.Data3 = static_cast<std::uint16_t>((g.Data3 & 0x0FFF) | 0x4000);
  g.Data4[0] = static_cast<std::uint8_t>((g.Data4[0] & 0x3F) | 0x80);
  return g;
}

}  // namespace qdx
