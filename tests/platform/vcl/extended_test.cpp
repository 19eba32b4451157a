#include "platform/vcl/extended.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

namespace qdx::vcl {
namespace {

Extended80 ext(std::uint64_t significand, std::uint16_t signAndExponent) {
  Extended80 out{};
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(significand >> (8 * i));
  out[8] = static_cast<std::uint8_t>(signAndExponent);
  out[9] = static_cast<std::uint8_t>(signAndExponent >> 8);
  return out;
}

struct ExactCase {
  double value;
  std::uint64_t significand;
  std::uint16_t signAndExponent;
};

TEST(ExtendedTest, DoublesEncodeExactly) {
  const ExactCase cases[] = {
      {1.0, 0x8000000000000000, 0x3FFF},
      {-2.5, 0xA000000000000000, 0xC000},
      {0.1, 0xCCCCCCCCCCCCD000, 0x3FFB},
      {0.0, 0, 0},
      {-0.0, 0, 0x8000},
      {std::numeric_limits<double>::infinity(), 0x8000000000000000, 0x7FFF},
      {std::numeric_limits<double>::denorm_min(), 0x8000000000000000, 0x3BCD},
      {std::numeric_limits<double>::max(), 0xFFFFFFFFFFFFF800, 0x43FE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(doubleToExtended(c.value), ext(c.significand, c.signAndExponent));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(extendedToDouble(ext(c.significand, c.signAndExponent))),
              std::bit_cast<std::uint64_t>(c.value));
  }
}

TEST(ExtendedTest, NarrowingRoundsToNearestEven) {
  const double ulp = std::ldexp(1.0, -52);
  const double minSub = std::numeric_limits<double>::denorm_min();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    Extended80 in;
    double out;
  } cases[] = {
      {ext(0x8000000000000400, 0x3FFF), 1.0},            // exactly half: even stays
      {ext(0x8000000000000401, 0x3FFF), 1.0 + ulp},      // above half
      {ext(0x8000000000000C00, 0x3FFF), 1.0 + 2 * ulp},  // half on odd: up
      {ext(0xFFFFFFFFFFFFFC00, 0x3FFF), 2.0},            // carry into the exponent
      {ext(0xFFFFFFFFFFFFFC00, 0x43FE), inf},            // carry past the largest double
      {ext(0x8000000000000000, 0x43FF), inf},
      {ext(0x8000000000000000, 0xC3FF), -inf},
      {ext(0x8000000000000000, 0x3BCC), 0.0},     // half the smallest subnormal: even 0
      {ext(0xC000000000000000, 0x3BCC), minSub},  // three quarters: up
      {ext(0x8000000000000000, 0x3BCE), 2 * minSub},
      {ext(0x4000000000000000, 0x0000), 0.0},  // extended denormal
      {ext(0x8000000000000000, 0x3C00), std::ldexp(1.0, -1023)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(extendedToDouble(c.in)),
              std::bit_cast<std::uint64_t>(c.out))
        << extendedToDouble(c.in) << " vs " << c.out;
  }
  EXPECT_TRUE(std::isnan(extendedToDouble(ext(0xC000000000000000, 0x7FFF))));
  EXPECT_TRUE(
      std::isnan(extendedToDouble(ext(0x8000000000000001, 0x7FFF))));  // payload below double's
}

TEST(ExtendedTest, EveryDoubleSurvivesTheRoundTrip) {
  std::mt19937_64 random(20240601);
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t bits = random();
    if (i % 4 == 0) bits &= 0x800FFFFFFFFFFFFF;  // subnormals
    const double value = std::bit_cast<double>(bits);
    const double back = extendedToDouble(doubleToExtended(value));
    if (std::isnan(value)) {
      ASSERT_TRUE(std::isnan(back));
    } else {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(back), bits);
    }
  }
}

}  // namespace
}  // namespace qdx::vcl
