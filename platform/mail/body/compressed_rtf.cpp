#include "platform/mail/body/compressed_rtf.h"

#include <array>
#include <cstring>

namespace qdx {

namespace {

constexpr std::uint32_t kCompressed = 0x75465A4C;  // "LZFu"
constexpr std::uint32_t kStored = 0x414C454D;      // "MELA"
constexpr size_t kHeader = 16;
constexpr size_t kDictionary = 4096;
// The text the dictionary starts with, as the format publishes it.
constexpr char kPrebuffer[] =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern "
    "\\fscript \\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0"
    "\\blue0\r\n\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
static_assert(sizeof(kPrebuffer) - 1 == 207);

std::uint32_t u32(std::span<const std::uint8_t> data, size_t at) {
  return data[at] | data[at + 1] << 8 | data[at + 2] << 16 |
         static_cast<std::uint32_t>(data[at + 3]) << 24;
}

const std::array<std::uint32_t, 256>& crcTable() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return table;
}

}  // namespace

std::uint32_t compressedRtfCrc(std::span<const std::uint8_t> data) {
  std::uint32_t crc = 0;
  for (std::uint8_t b : data) crc = crcTable()[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc;
}

std::string decompressRtf(std::span<const std::uint8_t> data) {
  if (data.size() < kHeader)
    throw CompressedRtfError("The compressed RTF is shorter than its header.");
  const std::uint32_t compSize = u32(data, 0), rawSize = u32(data, 4), type = u32(data, 8),
                      crc = u32(data, 12);
  if (compSize != data.size() - 4)
    throw CompressedRtfError("The compressed RTF's size does not match its header.");
  const auto body = data.subspan(kHeader);
  if (type == kStored) {
    if (body.size() < rawSize)
      throw CompressedRtfError("The stored RTF is shorter than announced.");
    return std::string(body.begin(), body.begin() + rawSize);
  }
  if (type != kCompressed) throw CompressedRtfError("The RTF compression type is unknown.");
  if (compressedRtfCrc(body) != crc)
    throw CompressedRtfError("The compressed RTF's checksum is wrong.");

  std::array<char, kDictionary> dictionary{};
  std::memcpy(dictionary.data(), kPrebuffer, sizeof(kPrebuffer) - 1);
  size_t write = sizeof(kPrebuffer) - 1;
  std::string out;
  out.reserve(rawSize);
  size_t at = 0;
  for (;;) {
    if (at >= body.size())
      throw CompressedRtfError("The compressed RTF ends before its end marker.");
    const std::uint8_t control = body[at++];
    for (int bit = 0; bit < 8; ++bit) {
      if (at >= body.size())
        throw CompressedRtfError("The compressed RTF ends before its end marker.");
      if (!(control & (1 << bit))) {
        if (out.size() >= rawSize)
          throw CompressedRtfError("The compressed RTF is longer than announced.");
        const char c = static_cast<char>(body[at++]);
        out += c;
        dictionary[write] = c;
        write = (write + 1) % kDictionary;
        continue;
      }
      if (at + 1 >= body.size())
        throw CompressedRtfError("The compressed RTF ends inside a reference.");
      const unsigned ref = body[at] << 8 | body[at + 1];
      at += 2;
      size_t offset = ref >> 4;
      const size_t length = (ref & 0xF) + 2;
      if (offset == write) {
        if (out.size() != rawSize)
          throw CompressedRtfError("The compressed RTF is shorter than announced.");
        return out;
      }
      if (out.size() + length > rawSize)
        throw CompressedRtfError("The compressed RTF is longer than announced.");
      // Byte by byte: a reference may overlap what it writes.
      for (size_t i = 0; i < length; ++i) {
        const char c = dictionary[offset];
        offset = (offset + 1) % kDictionary;
        out += c;
        dictionary[write] = c;
        write = (write + 1) % kDictionary;
      }
    }
  }
}

}  // namespace qdx
