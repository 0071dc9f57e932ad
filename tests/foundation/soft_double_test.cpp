/*
 * Checks a double-precision arithmetic that works on bit patterns held in integers, along with the
 * fixed-point angle tables. Its results differ from the host's in rounding, overflow and invalid
 * operands, so fixed cases pin exact patterns, while random operands are compared with the host's
 * functions within a tolerance. Sine, exponential, logarithm and power get tests of their own at
 * the ends of their ranges, where an error in one carries over into another. The logarithm is also
 * held, bit for bit, to a Newton iteration built from the same arithmetic.
 */
#include "quietframe/foundation/soft_double.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "tests/support/random.h"

namespace qf::test {
namespace {

// A NaN pattern used as the result of overflow and of operations without a value. The patterns are
// compared as integers, so it equals itself, and its negative counterpart is a different result.
constexpr Double kInvalid = 0x7FF0000000000001;
constexpr Double kMinus = Double{1} << 63;

// Moves the bits without converting, so host literals can serve as operands and expected values.
Double d(double value) { return std::bit_cast<Double>(value); }
double host(Double bits) { return std::bit_cast<double>(bits); }

TEST(SoftDouble, RoundsAndOverflowsByItsOwnRules) {
  // Half a unit is dropped in 1 + 3 * 2^-53, which gives 1 + 2^-52, but rounded up when the sum
  // carries into the next exponent: 1 + (1 + 2^-52) gives 2 + 2^-51. Products and quotients lose
  // low operand bits, so (1 + 2^-40) * 1 is 1. Overflow gives kInvalid instead of an infinity, and
  // 0 - 0 gives negative zero.
  const std::pair<Double, Double> cases[] = {
      {Double_add(d(1), d(0x3p-53)), d(1 + 0x1p-52)},
      {Double_add(d(0x1p-53), d(1)), d(1)},
      {Double_add(d(1), d(1 + 0x1p-52)), d(2 + 0x1p-51)},
      {Double_add(d(-0x1.8p1023), d(-0x1.8p1023)), kMinus | kInvalid},
      {Double_add(kMinus, 0), 0},
      {Double_add(kInvalid, d(INFINITY)), d(INFINITY)},
      {Double_sub(0, 0), kMinus},
      {Double_sub(d(-1), d(-1)), 0},
      {Double_sub(d(0.75), d(1)), d(-0.25)},
      {Double_sub(d(1), d(0x1p-63)), d(1 - 0x1p-53)},
      {Double_sub(d(1), d(0x1p-64)), d(1)},
      {Double_sub(d(0x1.cp-1022), d(0x1p-1022)), 0x0008000000000000},
      {Double_mul(d(1 + 0x1p-40), d(1)), d(1)},
      {Double_mul(d(1 + 0x1p-31), d(2 - 0x1p-30)), d(2)},
      {Double_mul(d(2 - 0x1p-40), d(-2 + 0x1p-40)), d(-4)},
      {Double_mul(d(0x1p600), d(0x1p600)), kInvalid},
      {Double_mul(d(-0x1p-600), d(0x1p-600)), 0},
      {Double_mul(d(INFINITY), 0), d(INFINITY)},
      {Double_div(d(1), d(3)), 0x3FD5555555400000},
      {Double_div(d(-5), 0), d(-INFINITY)},
      {Double_div(0, d(-5)), 0},
      {Double_mul2(d(3), -2), d(0.75)},
      {Double_mul2(d(3), INT32_MAX), kInvalid},
      {Double_mul2(kMinus, 5), kMinus},
      {Double_sqrt(d(4)), d(2)},
      {Double_sqrt(kMinus), d(-INFINITY)},
      {Double_cos(d(-0x1p50)), d(1)},
      {Double_sin(d(0x1p50)), d(1)},
      {Double_exp(d(711)), kInvalid},
      {Double_exp(d(-709)), 0},
      {Double_log(0), kInvalid},
      {Double_log(d(INFINITY)), kInvalid},
      {Double_pow(d(-2), d(-1)), kInvalid},
      {Double_pow(0, d(-1)), 0},
  };
  for (const auto& entry : cases) EXPECT_EQ(entry.first, entry.second) << "case " << &entry - cases;
  // Negative zero sorts below positive zero, unlike in the host's comparison.
  EXPECT_EQ(Double_isLessThan(kMinus, 0), 1);
  EXPECT_EQ(Double_isLessThan(0, kMinus), 0);
  // The exact value is 2.718282; the exponential is off by about one part in 10^5, and this pins
  // that approximation.
  EXPECT_NEAR(host(Double_exp(d(1))), 2.718254, 1e-6);
}

TEST(SoftDouble, TakesInfinitiesAsArithmeticDoes) {
  constexpr Double kInf = 0x7FF0000000000000, kOne = 0x3FF0000000000000, kTwo = 0x4000000000000000;
  using Operation = Double (*)(Double, Double);
  const Operation add = Double_add, sub = Double_sub, mul = Double_mul, div = Double_div;
  // Infinities that cancel, or divide each other, give kInvalid with a sign: that of the first
  // operand in sums and differences, that of the quotient in divisions. An infinity beats kInvalid
  // in add, sub and mul. In a division it does so only as the dividend, and 0 / 0 gives kInf.
  const struct {
    Operation operation;
    Double a, b, expected;
  } cases[] = {
      {add, kOne, kInf, kInf},
      {add, kOne, kMinus | kInf, kMinus | kInf},
      {add, kMinus | kOne, kInf, kInf},
      {add, kInf, kMinus | kOne, kInf},
      {add, kMinus | kInf, kOne, kMinus | kInf},
      {add, kMinus, kInf, kInf},
      {add, kInf, kInf, kInf},
      {add, kMinus | kInf, kMinus | kInf, kMinus | kInf},
      {add, kInf, kMinus | kInf, kInvalid},
      {add, kMinus | kInf, kInf, kMinus | kInvalid},
      {add, kInvalid, kMinus | kInf, kMinus | kInf},
      {sub, kOne, kInf, kMinus | kInf},
      {sub, kOne, kMinus | kInf, kInf},
      {sub, kMinus | kOne, kInf, kMinus | kInf},
      {sub, kMinus | kOne, kMinus | kInf, kInf},
      {sub, 0, kInf, kMinus | kInf},
      {sub, kInf, kOne, kInf},
      {sub, kMinus | kInf, kMinus | kOne, kMinus | kInf},
      {sub, kInf, kInf, kInvalid},
      {sub, kMinus | kInf, kMinus | kInf, kMinus | kInvalid},
      {sub, kInf, kMinus | kInf, kInf},
      {sub, kMinus | kInf, kInf, kMinus | kInf},
      {sub, kInvalid, kInf, kMinus | kInf},
      {sub, kInf, kInvalid, kInf},
      {mul, kInf, 0, kInf},
      {mul, kMinus | kInf, 0, kMinus | kInf},
      {mul, kInf, kMinus | kInf, kMinus | kInf},
      {mul, kInvalid, kInf, kInf},
      {div, kOne, kInf, 0},
      {div, kOne, kMinus | kInf, kMinus},
      {div, kMinus | kOne, kInf, kMinus},
      {div, kMinus | kOne, kMinus | kInf, 0},
      {div, kMinus, kInf, kMinus},
      {div, 0, kMinus | kInf, kMinus},
      {div, kInf, kTwo, kInf},
      {div, kInf, kMinus | kTwo, kMinus | kInf},
      {div, kMinus | kInf, 0, kMinus | kInf},
      {div, kInf, kInf, kInvalid},
      {div, kInf, kMinus | kInf, kMinus | kInvalid},
      {div, kMinus | kInf, kMinus | kInf, kInvalid},
      {div, kInf, kInvalid, kInf},
      {div, kInvalid, kInf, kInvalid},
      {div, kOne, kInvalid, kInvalid},
      {div, kOne, 0, kInf},
      {div, kMinus | kOne, 0, kMinus | kInf},
      {div, 0, 0, kInf},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(entry.operation(entry.a, entry.b), entry.expected) << "case " << &entry - cases;
  }
}

TEST(SoftDouble, GivesTheInvalidPatternForOperandsWithoutAValue) {
  constexpr Double kInf = 0x7FF0000000000000, kOne = 0x3FF0000000000000, kTwo = 0x4000000000000000;
  constexpr Double kHalf = 0x3FE0000000000000;
  // The invalid pattern, quiet and signalling NaN patterns, and the largest, of both signs.
  const Double nans[] = {kInvalid,           kMinus | kInvalid,  0x7FF8000000000000,
                         0xFFF8000000000000, 0x7FF0000000000002, 0xFFF4000000000000,
                         0x7FF0000000080000, 0x7FFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF};
  for (const Double x : nans) {
    SCOPED_TRACE(testing::Message() << std::hex << x);
    EXPECT_EQ(Double_cos(x), kInvalid);
    EXPECT_EQ(Double_sin(x), kInvalid);
    EXPECT_EQ(Double_exp(x), kInvalid);
    EXPECT_EQ(Double_log(x), kInvalid);
    // Zero is among the partners because std::pow gives 1 for an exponent of zero even with a NaN
    // base, whereas here the result stays invalid.
    for (const Double y : {Double{0}, kMinus, kOne, kTwo, kMinus | kTwo, kInf}) {
      EXPECT_EQ(Double_pow(x, y), kInvalid) << std::hex << y;
      EXPECT_EQ(Double_pow(y, x), kInvalid) << std::hex << y;
    }
    // A base below 1 has a negative logarithm, whose sign must not carry over into the result.
    EXPECT_EQ(Double_pow(kHalf, x), kInvalid);
  }
  for (const Double x : {kInf, kMinus | kInf}) {
    EXPECT_EQ(Double_cos(x), kInvalid) << std::hex << x;
    EXPECT_EQ(Double_sin(x), kInvalid) << std::hex << x;
    EXPECT_EQ(Double_pow(x, kTwo), kInvalid) << std::hex << x;
  }
  // The limits where they exist; an infinite exponent goes through exp of an infinite product.
  EXPECT_EQ(Double_exp(kInf), kInvalid);
  EXPECT_EQ(Double_exp(kMinus | kInf), 0U);
  // The logarithm of 2 is positive, so the product is +infinity and its exponential is kInvalid.
  // For one half it is negative, the product is -infinity, and the result is 0.
  EXPECT_EQ(Double_pow(kTwo, kInf), kInvalid);
  EXPECT_EQ(Double_pow(kTwo, kMinus | kInf), 0U);
  EXPECT_EQ(Double_pow(kHalf, kInf), 0U);
  EXPECT_EQ(Double_pow(0, kInf), 0U);

  // The largest finite operands keep their values: beyond the reduction's range, and beyond exp's.
  constexpr Double kLargest = 0x7FEFFFFFFFFFFFFF;
  // Beyond the reduction's range cosine and sine both return 1, whatever the angle.
  EXPECT_EQ(Double_cos(kMinus | kLargest), kOne);
  EXPECT_EQ(Double_sin(kLargest), kOne);
  EXPECT_EQ(Double_exp(kMinus | kLargest), 0U);
  EXPECT_EQ(Double_exp(kLargest), kInvalid);
  EXPECT_EQ(Double_pow(kTwo, kMinus | kLargest), 0U);
}

TEST(SoftDouble, TakesTheSineToOneAQuarterTurnPastTheReductionsRange) {
  // Angles of that size lie 2^-11 apart; the difference with pi/2 keeps whole steps of that.
  constexpr double kLimit = std::numbers::pi * 0x1p40;
  EXPECT_EQ(Double_cos(d(std::nextafter(kLimit, INFINITY))), d(1));
  // In steps of 2^-11, pi/2 is just under 3217 and 1.5713 is about 3218, so the difference lies
  // one step past the limit and the result is 1. With 1.5708, which lands on step 3217, less than
  // a step remains and the angle is still reduced.
  EXPECT_EQ(Double_sin(d(kLimit + 1.5713)), d(1));
  // On the negative side 1.5698 leaves 1.99 steps, of which one counts and passes the limit;
  // 1.5703 leaves 0.99, which counts as none.
  EXPECT_EQ(Double_sin(d(-(kLimit - 1.5698))), d(1));
  EXPECT_NE(Double_sin(d(kLimit + 1.5708)), d(1));
  EXPECT_NE(Double_sin(d(-(kLimit - 1.5703))), d(1));
}

TEST(SoftDouble, MultipliesTheLogarithmsErrorByTheExponent) {
  // The logarithm near 1 is off by about 1e-5, and exp keeps that error times y.
  const double x = 0.999998727;
  for (const double y : {1e3, 1e4, 1e5, 1e6, -1e5}) {
    // Compared as logarithms, a factor in the power becomes a plain difference. For y = 1e6 it is
    // about 10, so the power itself is off by a factor near e^10.
    const double error = std::log(host(Double_pow(d(x), d(y)))) - y * std::log(x);
    // The added 1 leaves room for the error of the exponential itself, which does not grow with y.
    EXPECT_LE(std::abs(error), 1.1e-5 * (1 + std::abs(y))) << y;
    EXPECT_GE(std::abs(error), 0.9e-5 * std::abs(y)) << y;
  }
}

TEST(SoftDouble, ConvertsByTruncation) {
  EXPECT_EQ(Int32ToDouble(INT32_MIN), d(-0x1p31));
  EXPECT_EQ(Uint32ToDouble(UINT32_MAX), d(0x1p32 - 1));
  EXPECT_EQ(Int64ToDouble(INT64_MIN), d(-0x1p63));
  // Only 53 bits fit, and the rest are cut off; rounding to nearest would give 2^64.
  EXPECT_EQ(Uint64ToDouble(UINT64_MAX), d(0x1p64 - 2048));
  // The fixed-point format has 15 fraction bits: 49152 / 32768 = 1.5.
  EXPECT_EQ(F32ToDouble(49152), d(1.5));
  EXPECT_EQ(F32ToDouble(0), 0U);
  EXPECT_EQ(DoubleToInt32(d(-7.9)), -7);
  // Values beyond 32 bits keep their low bits, so 2^32 + 5 becomes 5.
  EXPECT_EQ(DoubleToInt32(d(0x1p32 + 5)), 5);
  // The unsigned conversion drops the sign and keeps the magnitude.
  EXPECT_EQ(DoubleToUint32(d(-7.9)), 7U);
  EXPECT_EQ(DoubleToInt64(d(-0x1p62)), -(int64_t{1} << 62));
  EXPECT_EQ(DoubleToUint64(d(1e-300)), 0U);
  EXPECT_EQ(DoubleToF32(d(-1.5)), -49152);
  EXPECT_EQ(DoubleToF32(d(1e308)), 0);
}

TEST(SoftDouble, StaysNearTheHostsResults) {
  Random random;
  for (int i = 0; i < 500; ++i) {
    // Dividing by 3, and by 7 below, fills the low bits of the operands, which the arithmetic
    // partly discards.
    const double a = std::ldexp(random.real(-1, 1), random.between(-20, 20)) / 3;
    const double b = std::ldexp(random.real(-1, 1), random.between(-20, 20)) / 7;
    const double size = std::abs(a), x = random.real(-30, 30);
    const auto expectNear = [&](Double actual, double expected, double error) {
      EXPECT_NEAR(host(actual), expected, error) << a << ' ' << b << ' ' << x;
    };
    // The tolerance follows the operands and not the result, because a sum of nearly opposite
    // values can be far smaller than its rounding error.
    expectNear(Double_add(d(a), d(b)), a + b, 5e-16 * (size + std::abs(b)));
    expectNear(Double_sub(d(a), d(b)), a - b, 5e-16 * (size + std::abs(b)));
    expectNear(Double_mul(d(a), d(b)), a * b, 1e-9 * std::abs(a * b));
    expectNear(Double_div(d(a), d(b)), a / b, 1e-9 * std::abs(a / b));
    expectNear(Double_sqrt(d(size)), std::sqrt(size), 1e-9 * std::sqrt(size));
    expectNear(Double_cos(d(a)), std::cos(a), 2e-8);
    expectNear(Double_sin(d(x)), std::sin(x), 2e-8);
    expectNear(Double_exp(d(x)), std::exp(x), 2e-5 * std::exp(x));
    expectNear(Double_log(d(size)), std::log(size), 2e-5);
    expectNear(Double_pow(d(size), d(-1.5)), std::pow(size, -1.5), 5e-5 * std::pow(size, -1.5));
    EXPECT_EQ(Double_isLessThan(d(a), d(b)), a < b);
  }
}

/// Of a positive pattern: there are no subnormal numbers, and E = 0 scales as 2^-1075.
double logarithmOf(Double x) {
  // Works on the bits because the host would read exponent field 0 as subnormal. The scale is
  // added as a multiple of ln 2, since 2^-1075 itself is too small for a double. The pattern must
  // be positive, or the sign bit would end up in the exponent.
  const Double fraction = x & ((Double{1} << 52) - 1);
  const auto exponent = static_cast<int>(x >> 52);
  return std::log(static_cast<double>(fraction | Double{1} << 52)) +
         (exponent - 1075) * std::numbers::ln2;
}

/// Newton's method from the next whole number above the logarithm, as the arithmetic takes it.
/// Its steps' exponentials vanish below e^-708 and overflow above e^709.
Double newtonsLogarithm(Double x) {
  const Double one = d(1), e = d(std::numbers::e);
  Double y = one, rest = x;
  // Ends with rest between 1 and e and y at the starting point. For x = 10 two divisions leave
  // 1.35 and y = 3, above the logarithm 2.30; for x = 0.5 one multiplication gives y = 0, above
  // -0.69.
  for (; Double_isLessThan(e, rest); rest = Double_div(rest, e)) y = Double_add(y, one);
  for (; Double_isLessThan(rest, one); rest = Double_mul(rest, e)) y = Double_sub(y, one);
  for (int step = 0; step < 8; ++step) {
    // The order of operations matters, since the result is compared with Double_log bit for bit.
    y = Double_add(Double_sub(y, one), Double_div(x, Double_exp(y)));
  }
  return y;
}

TEST(SoftDouble, KeepsNewtonsLogarithmWhereItsStepsHold) {
  Random random(3);
  for (int i = 0; i < 600; ++i) {
    // These exponents keep x between e^-708 and e^709, where the exponentials of the steps neither
    // vanish nor overflow.
    const double x = std::ldexp(random.real(1, 2), random.between(-1020, 1021));
    ASSERT_EQ(Double_log(d(x)), newtonsLogarithm(d(x))) << x;
  }
  // The first and last values lie just inside those two limits; 1 and e sit on the bounds of the
  // starting loops.
  for (const double x : {3.31e-308, 1e-300, 0.5, 1.0, std::numbers::e, 1e300, 8.218e307}) {
    EXPECT_EQ(Double_log(d(x)), newtonsLogarithm(d(x))) << x;
  }
}

TEST(SoftDouble, TakesTheLogarithmOfEveryPositiveFiniteValue) {
  // The smallest pattern, 1, is (2^52 + 1) 2^-1075.
  for (const Double x : {Double{1}, d(DBL_MIN), d(3e-308), d(1e-300), d(8.2e307), d(8.22e307),
                         d(1.7e308), d(DBL_MAX)}) {
    // The bound is absolute, as the logarithm's error does not grow with the size of the result.
    EXPECT_NEAR(host(Double_log(x)), logarithmOf(x), 2e-5) << std::hex << x;
  }
  // The three lowest and the three highest exponent fields.
  Random random(5);
  for (int i = 0; i < 600; ++i) {
    const Double exponent = i % 2 ? random.between(0, 2) : random.between(2044, 2046);
    // Two draws are joined and shifted down to 52 bits, so the random fraction cannot spill into
    // the exponent. Field 2047 is left out because it holds the infinities and NaNs.
    const Double x = exponent << 52 | (Double{random.next()} << 32 | random.next()) >> 12;
    ASSERT_NEAR(host(Double_log(x)), logarithmOf(x), 2e-5) << std::hex << x;
  }

  // The power goes through the logarithm.
  const std::pair<double, double> powers[] = {
      {3e-308, -0.01}, {DBL_MIN, -1}, {1e-300, 0.5}, {1.7e308, 1}, {DBL_MAX, -0.5},
  };
  for (const auto& [x, y] : powers) {
    // An absolute error in the logarithm becomes a relative one in the power. No exponent here
    // exceeds 1 in size, so the error is not magnified.
    EXPECT_NEAR(host(Double_pow(d(x), d(y))), std::pow(x, y), 2e-5 * std::pow(x, y))
        << x << ' ' << y;
  }
}

TEST(AngleTables, HoldTheFloorsOfTheirFunctions) {
  using std::numbers::pi;
  for (int step = 0; step < 2048; ++step) {
    // A turn has 2048 steps and angles are radians times 32768. Aiming at the middle of a step
    // keeps the truncation of the angle from slipping into a neighbouring one.
    const auto angle = static_cast<int32_t>((step + 0.5) * pi / 1024 * 32768);
    const double cosine = 32768 * std::cos(step * pi / 1024);
    ASSERT_EQ(getCOS(angle), static_cast<int>(cosine)) << step;
    ASSERT_EQ(getCOS(-angle), getCOS(angle));
  }
  // One radian falls in step 325, whose start has the cosine 0.54275, giving 17784; the cosine of
  // the exact angle would give 17704.
  EXPECT_EQ(getCOS(32768), 17784);
  EXPECT_EQ(getCOS(51472), 0);
  EXPECT_EQ(getCOS(102944), -32768);
  // The lowest integer has no positive counterpart, so only the range of the result is checked.
  EXPECT_LE(std::abs(getCOS(INT32_MIN)), 32768);

  for (uint32_t i = 0; i <= 1024; ++i) {
    // The results are tenths of a degree. The small addend keeps exact values such as 300 for one
    // half from being truncated to 299 by a host result just below.
    ASSERT_EQ(getASIN(i), static_cast<int>(std::asin(i / 1024.0) * 1800 / pi + 1e-11)) << i;
  }
  EXPECT_EQ(getASIN(512), 300);
  EXPECT_EQ(getASIN(1025), 0);
}

}  // namespace
}  // namespace qf::test
