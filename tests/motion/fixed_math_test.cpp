/*
 * Checks the fixed-point functions in three ways: pinned values at the special inputs, exact
 * rounding at the table nodes, and a bounded error at random inputs between them. Angles and most
 * values are in Q15, so 51472 is a quarter turn, while mi_lsm_sqrt works on plain integers.
 */
#include "quietframe/motion/fixed_math.h"

#include <cmath>

#include <gtest/gtest.h>

#include "tests/support/random.h"

namespace qf::test {
namespace {

constexpr double kOne = 32768;

TEST(FixedMath, GivesItsPinnedValues) {
  // The 64-bit pairs hold signed and unsigned 32-bit results alike, so no comparison changes a
  // sign.
  const std::pair<int64_t, int64_t> cases[] = {
      {mi_lsm_sin(0), 0},
      {mi_lsm_sin(51472), 32768},
      {mi_lsm_sin(-51472), -32768},
      {mi_lsm_tan(25736), 32768},
      {mi_lsm_tan(51472), -INT32_MAX},
      {mi_lsm_tan(51480), -mi_lsm_tan(51464)},
      {mi_lsm_tan(INT32_MIN), -mi_lsm_tan(INT32_MAX)},
      {mi_lsm_tanh(INT32_MIN), -32768},
      {mi_lsm_asin(32768), 51472},
      {mi_lsm_asin(INT32_MIN), -51472},
      {mi_lsm_atan2(0, 5), 0},
      {mi_lsm_atan2(0, -5), 102944},
      {mi_lsm_atan2(-5, 0), -51472},
      {mi_lsm_atan2(1, 1), 25736},
      {mi_lsm_atan2(1, -1), 77208},
      {mi_lsm_atan2(INT32_MIN, INT32_MIN), -77208},
      {mi_lsm_atan2(100000, 1), 51472},
      {mi_lsm_log(32768), 0},
      {mi_lsm_log(0), INT32_MIN},
      {mi_lsm_log(-1), 0},
      {mi_lsm_sqrt(UINT32_MAX), 65535},
      {mi_lsm_sqrt(INT32_MAX), 46340},
      {mi_lsm_invsqrt(32768), 32768},
      {mi_lsm_invsqrt(65536), 23170},
      {mi_lsm_invsqrt(32767), 32187},
      {mi_lsm_invsqrt(UINT32_MAX), mi_lsm_invsqrt(INT32_MAX)},
  };
  for (const auto& entry : cases) EXPECT_EQ(entry.first, entry.second) << "case " << &entry - cases;
}

TEST(FixedMath, TableNodesAreTheNearestIntegers) {
  const struct {
    int32_t (*fixed)(int32_t);
    double (*real)(double);
    // The steps follow the spacing of the nodes. The arcsine gets steeper towards 1, so its
    // spacing shrinks from 128 to 8 and then to 1.
    int first, last, step;
  } tables[] = {{mi_lsm_tan, tan, 0, 44917, 128},     {mi_lsm_tanh, tanh, 0, 140000, 512},
                {mi_lsm_asin, asin, 0, 31999, 128},   {mi_lsm_asin, asin, 32000, 32749, 8},
                {mi_lsm_asin, asin, 32750, 32768, 1}, {mi_lsm_log, log, 128, 170000, 128}};
  for (const auto& table : tables) {
    for (int a = table.first; a <= table.last; a += table.step) {
      ASSERT_EQ(table.fixed(a), std::lround(table.real(a / kOne) * kOne)) << a;
    }
  }
}

TEST(FixedMath, StaysNearTheRealFunctionsBetweenTheNodes) {
  Random random;
  for (int i = 0; i < 5000; ++i) {
    // This is about 61 radians either way, so the reduction over several turns is tested too.
    const int angle = random.between(-2000000, 2000000);
    int32_t sine, cosine;
    mi_lsm_sincos(&sine, &cosine, angle);
    ASSERT_NEAR(sine, std::sin(angle / kOne) * kOne, 2) << angle;
    ASSERT_NEAR(cosine, std::cos(angle / kOne) * kOne, 2) << angle;

    const int a = random.between(-32768, 32768);
    ASSERT_NEAR(mi_lsm_tan(a), std::tan(a / kOne) * kOne, 3) << a;
    ASSERT_NEAR(mi_lsm_tanh(5 * a), std::tanh(5 * a / kOne) * kOne, 3) << a;
    ASSERT_NEAR(mi_lsm_asin(a), std::asin(a / kOne) * kOne, 8) << a;
    // Both arguments have the same scale, which cancels in their ratio.
    ASSERT_NEAR(mi_lsm_atan2(angle, 40 * a), std::atan2(angle, 40 * a) * kOne, 12) << a;

    // The varying shift gives small numbers as often as large ones.
    const uint32_t n = random.next() >> (i % 32);
    ASSERT_EQ(mi_lsm_sqrt(n), static_cast<uint32_t>(std::sqrt(n))) << n;
    if (n > 1) {
      const double exact = kOne / std::sqrt(n / 2 / kOne);
      // The approximation lies mostly below the exact value, so the band is centred on 0.988 of
      // it. For instance, 32767 gives 32187 where 32768.5 is exact.
      ASSERT_NEAR(mi_lsm_invsqrt(n / 2), 0.988 * exact, 0.013 * exact + 1) << n / 2;
    }
  }
}

}  // namespace
}  // namespace qf::test
