// The compressed form of RTF that messages keep their rich body in (the published
// LZ77 format with a 4096-byte dictionary primed with common RTF text, a header of
// sizes, type and checksum): decompression, with corrupt input refused. Pure
// functions; any thread.
//
//   header (little-endian):  COMPSIZE u32 (bytes after this field)
//                            RAWSIZE  u32 (decompressed size)
//                            COMPTYPE u32 ("LZFu" compressed, "MELA" stored)
//                            CRC      u32 (of the bytes after the header; 0 for MELA)
//   runs: a control byte, then 8 items, bit 0 first: 0 = one literal byte,
//         1 = a big-endian u16 reference (offset 12 bits, length-2 4 bits) into the
//         dictionary; a reference to the current write offset ends the data.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace qdx {

class CompressedRtfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The RTF text. Throws CompressedRtfError for a short or inconsistent header, an
// unknown type, a checksum mismatch, data that ends before its end marker, or
// output that is not exactly the announced size.
std::string decompressRtf(std::span<const std::uint8_t> data);

// The checksum of the format (CRC-32, initial value 0, no final inversion).
std::uint32_t compressedRtfCrc(std::span<const std::uint8_t> data);

}  // namespace qdx
