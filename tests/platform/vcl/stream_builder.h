// Builds component-stream bytes from the format's own pieces, so that a test's
// expected bytes are written from the format rather than taken from the writer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace qdx::test {

struct StreamBuilder {
  std::vector<std::uint8_t> bytes;
  StreamBuilder& raw(std::initializer_list<int> values) {
    for (int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  // A short string: its length in one byte, then its bytes.
  StreamBuilder& str(std::string_view text) {
    bytes.push_back(static_cast<std::uint8_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  // A wide-string value: its type byte, its length in four bytes, then UTF-16LE.
  StreamBuilder& wstr(std::u16string_view text) {
    raw({0x12, static_cast<int>(text.size()), 0, 0, 0});
    for (char16_t c : text) raw({c & 0xFF, c >> 8});
    return *this;
  }
};

}  // namespace qdx::test
