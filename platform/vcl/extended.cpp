#include "platform/vcl/extended.h"

#include <bit>
#include <cstring>

namespace qdx::vcl {
namespace {

constexpr int kExtendedBias = 16383;
constexpr int kDoubleBias = 1023;

Extended80 pack(bool negative, unsigned exponent, std::uint64_t significand) {
  Extended80 out{};
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(significand >> (8 * i));
  const unsigned top = (negative ? 0x8000u : 0u) | (exponent & 0x7FFFu);
  out[8] = static_cast<std::uint8_t>(top);
  out[9] = static_cast<std::uint8_t>(top >> 8);
  return out;
}

// value >> shift rounded to nearest, ties to even; shift in 1..127.
std::uint64_t shiftRightRounded(std::uint64_t value, int shift) {
  if (shift >= 65) return 0;  // below half of the last unit
  if (shift == 64) {
    // Result is 0 or 1: above half rounds up; exactly half ties to the even 0.
    return value > (std::uint64_t{1} << 63) ? 1 : 0;
  }
  const std::uint64_t kept = value >> shift;
  const std::uint64_t rest = value & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  if (rest > half || (rest == half && (kept & 1))) return kept + 1;
  return kept;
}

}  // namespace

Extended80 doubleToExtended(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = bits >> 63;
  const unsigned exponent = static_cast<unsigned>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t integerBit = std::uint64_t{1} << 63;

  if (exponent == 0x7FF) {
    // Infinity, or a NaN keeping its payload (quiet bit included) under the integer bit.
    return pack(negative, 0x7FFF, integerBit | (fraction << 11));
  }
  if (exponent == 0) {
    if (fraction == 0) return pack(negative, 0, 0);
    // Subnormal double: normalise, the extended range holds it easily.
    const int lead = std::countl_zero(fraction);
    return pack(negative, static_cast<unsigned>(kExtendedBias + 63 - 1074 - lead),
                fraction << lead);
  }
  return pack(negative, exponent - kDoubleBias + kExtendedBias, integerBit | (fraction << 11));
}

double extendedToDouble(const Extended80& bytes) {
  std::uint64_t significand = 0;
  for (int i = 7; i >= 0; --i) significand = (significand << 8) | bytes[i];
  const unsigned top = bytes[8] | (unsigned{bytes[9]} << 8);
  const std::uint64_t sign = std::uint64_t{top >> 15} << 63;
  const int exponent = static_cast<int>(top & 0x7FFF);

  if (exponent == 0x7FFF) {
    const std::uint64_t payload = (significand << 1) >> 12;  // below the integer bit
    if ((significand << 1) == 0) return std::bit_cast<double>(sign | (std::uint64_t{0x7FF} << 52));
    // Keep a NaN a NaN even when its payload lies wholly in the dropped bits.
    return std::bit_cast<double>(sign | (std::uint64_t{0x7FF} << 52) | (payload ? payload : 1) |
                                 (std::uint64_t{1} << 51));
  }
  if (significand == 0) return std::bit_cast<double>(sign);

  // value = significand * 2^(e - bias - 63), where a zero exponent field means 1.
  const int lead = std::countl_zero(significand);
  significand <<= lead;
  const int unbiased = (exponent == 0 ? 1 : exponent) - kExtendedBias - lead;  // of bit 63

  if (unbiased > kDoubleBias) return std::bit_cast<double>(sign | (std::uint64_t{0x7FF} << 52));
  std::uint64_t result;
  if (unbiased >= 1 - kDoubleBias) {
    // Normal: 53 significant bits. A carry out of the rounding moves into the
    // exponent field by itself, up to infinity.
    const std::uint64_t rounded = shiftRightRounded(significand, 11);
    result = (static_cast<std::uint64_t>(unbiased + kDoubleBias - 1) << 52) + rounded;
  } else {
    // Subnormal: counted in units of 2^-1074; a carry to 2^52 is the smallest normal.
    const int shift = -1011 - unbiased;  // 63 - 1074 - unbiased
    result = shiftRightRounded(significand, shift);
  }
  return std::bit_cast<double>(sign | result);
}

}  // namespace qdx::vcl
