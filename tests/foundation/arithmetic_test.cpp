/*
 * Holds the arithmetic helpers to exact results at chosen inputs, then compares them with the
 * host's maths library at random ones. The exact cases fix every bit, even where a result lies one
 * step away from the correctly rounded value, while the random ones allow a small tolerance.
 * Conversions to integers and shifts are checked at compile time, so a wrong result there stops
 * the build.
 */
#include <bit>
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "foundation/math/arm_semantics.h"
#include "quietframe/foundation/raw_double.h"
#include "tests/support/random.h"

namespace qf::test {
namespace {

using std::numbers::pi;

uint64_t bitsOf(double x) { return std::bit_cast<uint64_t>(x); }
// The neighbouring double on the side of zero, for results that fall one step short of the
// constant.
double below(double x) { return std::nextafter(x, 0); }

TEST(RawDouble, GivesItsDefiningBits) {
  const double cases[][2] = {
      {RawDouble_exp2(0.5), below(std::numbers::sqrt2)},
      {RawDouble_exp2(-1074.5), 0x1p-1074},
      {RawDouble_exp2(-1075), 0},
      {RawDouble_exp2(1024), HUGE_VAL},
      {RawDouble_log2(-0.0), -HUGE_VAL},
      {RawDouble_log2(-1), std::bit_cast<double>(0xFFF8000000000000)},
      {RawDouble_log2(-HUGE_VAL), std::bit_cast<double>(0xFFF8000000000000)},
      {RawDouble_sqrt(0), 0},
      {RawDouble_sqrt(9), 3},
      {RawDouble_sqrt(2), below(std::numbers::sqrt2)},
      {RawDouble_exp(1), below(std::numbers::e)},
      {RawDouble_cos(pi), -1},
      {RawDouble_cos(pi / 2), 0},
      {RawDouble_cos(HUGE_VAL), std::bit_cast<double>(0x7FF8000000000000)},
      {RawDouble_sin(0), 0},
      {RawDouble_atan2(-0.0, 0), -0.0},
      {RawDouble_atan2(0, -0.0), pi},
      {RawDouble_atan2(-1, -1), -(pi - pi / 4)},
      {RawDouble_hypot(HUGE_VAL, NAN), HUGE_VAL},
      {RawDouble_hypot(0, -3), 3},
      {RawDouble_hypot(3, 4), std::nextafter(5, 6)},
      {RawDouble_tanh(400), 1},
      {RawDouble_tanh(-400), -1},
      {RawDouble_round(-2.5), -3},
      {RawDouble_round(-0.3), -0.0},
      {RawDouble_round(0.49999999999999994), 1},
      {RawDouble_ulp(1), 0x1p-52},
      {RawDouble_ulp(0x1p-1000), 0x1p-1052},
      {RawDouble_ulp(0), 0x1p-1074},
  };
  // Bits are compared rather than values, which tells -0.0 from 0 and lets a NaN match a NaN.
  for (const auto& c : cases) EXPECT_EQ(bitsOf(c[0]), bitsOf(c[1])) << "case " << &c - cases;
  // The exact root is 9, so a correctly rounded square root would fail here.
  EXPECT_LT(RawDouble_sqrt(81), 9);
  EXPECT_TRUE(std::isnan(RawDouble_exp2(NAN)) && std::isnan(RawDouble_asin(1.5)));
  // Powers of two must be exact both ways, from the smallest subnormal, 2^-1074, up to 2^1023.
  for (int n = -1074; n < 1024; ++n) {
    ASSERT_EQ(RawDouble_exp2(n), std::ldexp(1, n));
    ASSERT_EQ(RawDouble_log2(std::ldexp(1, n)), n);
  }
}

TEST(RawDouble, StaysCloseToTheHostsFunctions) {
  struct Case {
    double (*ours)(double);
    double (*hosts)(double);
    double low, high, tolerance;
  };
  const Case cases[] = {
      {RawDouble_exp2, exp2, -50, 50, 1e-15}, {RawDouble_log2, log2, 1e-9, 100, 1e-15},
      {RawDouble_sqrt, sqrt, 0, 100, 1e-15},  {RawDouble_cos, cos, -7, 7, 1e-15},
      {RawDouble_atan, atan, -10, 10, 1e-15}, {RawDouble_exp, exp, -5, 5, 1e-14},
      {RawDouble_log, log, 1e-9, 100, 1e-14}, {RawDouble_cbrt, cbrt, -100, 100, 1e-14},
      {RawDouble_sin, sin, -40, 40, 1e-14},   {RawDouble_tan, tan, -1.4, 1.4, 1e-14},
      {RawDouble_asin, asin, -1, 1, 1e-14},   {RawDouble_acos, acos, -1, 1, 1e-14},
      {RawDouble_sinh, sinh, -5, 5, 1e-14},   {RawDouble_cosh, cosh, -5, 5, 1e-14},
      {RawDouble_tanh, tanh, -5, 5, 1e-14},   {RawDouble_ceil, ceil, -9, 9, 0},
      {RawDouble_floor, floor, -9, 9, 0},     {RawDouble_floor, floor, -1e16, 1e16, 0},
  };
  Random random;
  for (const Case& c : cases) {
    for (int i = 0; i < 1000; ++i) {
      const double x = random.real(c.low, c.high);
      const double expected = c.hosts(x);
      // The tolerance is absolute for results up to 1 and relative above: exp(5) is about 148, so
      // 1e-14 allows about 1.5e-12.
      ASSERT_NEAR(c.ours(x), expected, c.tolerance * std::max(1.0, std::abs(expected)))
          << "case " << &c - cases << " at " << x;
    }
  }
}

TEST(Isqrt, StepsExactlyAtTheSquares) {
  // 46340 is the last root whose square, 2147395600, fits in an int32_t; the next square is
  // 2147488281.
  for (int root = 1; root <= 46340; ++root) {
    ASSERT_EQ(isqrt(root * root), root);
    ASSERT_EQ(isqrt(root * root - 1), root - 1);
  }
  EXPECT_EQ(isqrt(INT32_MAX), 46340);
  EXPECT_EQ(isqrt(-1), 0);
}

// Fractions are cut towards zero, values out of range stop at the nearer limit, and NaN becomes 0.
static_assert(toInt32(-1.9) == -1 && toInt32(3e9f) == INT32_MAX && toInt32(-3e9) == INT32_MIN);
static_assert(toInt32(2147483647.5) == INT32_MAX && toInt32(NAN) == 0 && toUint32(NAN) == 0);
static_assert(toUint32(-5.0) == 0 && toUint32(4e9) == 4000000000 && toUint32(5e9f) == UINT32_MAX);
// A count of 257 acts as 1, as its low eight bits say, but 32 is not reduced to 0: it empties the
// word.
static_assert(shiftLeft(1, 32) == 0 && shiftLeft(1, 257) == 2 && shiftLeft(1, -1) == 0);
// A signed value is filled with its sign, so a long shift of a negative number ends at -1.
static_assert(shiftRight(-8, 40) == -1 && shiftRight(8u, 32) == 0);

}  // namespace
}  // namespace qf::test
