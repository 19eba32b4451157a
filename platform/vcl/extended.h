// The 80-bit x87 extended float that component streams use for floating-point
// properties, converted to and from double. Pure functions, any thread.
//
// Layout, little-endian, 10 bytes:
//   bytes 0..7  significand, 64 bits, with an explicit integer bit (bit 63)
//   bytes 8..9  bit 15 sign, bits 0..14 exponent biased by 16383 (0x7FFF: inf/NaN)
#pragma once

#include <array>
#include <cstdint>

namespace qdx::vcl {

using Extended80 = std::array<std::uint8_t, 10>;

// Exact: every double has an extended value of the same magnitude.
Extended80 doubleToExtended(double value);
// Rounded to nearest, ties to even; too large becomes infinity, too small a
// subnormal or zero. NaNs stay NaNs with the top of their payload.
double extendedToDouble(const Extended80& bytes);

}  // namespace qdx::vcl
