/*
 * Pins the integer results of the affine motion functions, whose entries count 32768 as 1, and
 * checks the rolling motion's mapping. The affine tests share kA and kB, so changing an entry of
 * either changes the expected tables. The rolling test applies its operations to one motion in
 * turn, and each expected point builds on the steps before it.
 */
#include "quietframe/motion/affine.h"

#include <array>
#include <bit>

#include <gtest/gtest.h>

#include "tests/support/arena.h"

namespace qf::test {
namespace {

using Entries = std::array<int32_t, 6>;

Entries entriesOf(const Mvec6F32& motion) { return std::to_array(motion.m); }

constexpr Mvec6F32 kA = {{33001, -1203, 123457, 987, 32111, -76543}};
constexpr Mvec6F32 kB = {{31777, 2345, -234567, -1501, 34003, 345679}};

TEST(Mvec6F32, MapsWithHalvesRoundedUpAndChangesCoordinates) {
  // After the shift the origin maps to (10.5, -20.5). Adding a half and flooring gives 11 and -20.
  Mvec6F32 motion = {{32768, 0, 16384, 0, 32768, -16384}};
  int32_t x, y;
  Mvec6F32_shift(&motion, 10, -20);
  Mvec6F32_trans(&motion, &x, &y, 0, 0);
  EXPECT_EQ(std::pair(x, y), std::pair(11, -20));

  int32_t u, v;
  Mvec6F32_trans(&kA, &x, &y, 340, 250);
  Mvec6F32_copy(&motion, &kA);
  // Point (340, 250) lies (40, 50) from the new origin, so the results differ by that origin
  // alone.
  Mvec6F32_changeOrigin(&motion, 300, 200);
  Mvec6F32_trans(&motion, &u, &v, 40, 50);
  EXPECT_EQ(std::pair(u + 300, v + 200), std::pair(x, y));

  motion = kA;
  EXPECT_EQ(Mvec6F32_scale(&motion, 65536, 0), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(Mvec6F32_scale(&motion, 65536, 16384), RAV_OK);
  // The third entry is 246784, not 246914: it is twice 123392, which is 123457 without its low
  // seven bits.
  EXPECT_EQ(entriesOf(motion), (Entries{33001, -4812, 246784, 246, 32111, -38272}));
}

TEST(Mvec6F32, EachProductAndInverseDropsItsOwnBitsAndWorksInPlace) {
  // The exact first entry of kA * kB is about 32058.06, so mult's 32048 shows its coarser
  // rounding. The tables must not be merged.
  const struct {
    RavStatus (*operation)(Mvec6F32*, const Mvec6F32*, const Mvec6F32*);
    Entries expected;
  } cases[] = {
      {Mvec6F32_mult, {32048, 1089, -125567, -544, 33355, 255159}},
      {Mvec6F32_mult2, {32058, 1113, -126343, -514, 33391, 254373}},
      {Mvec6F32_mult3, {32058, 1113, -125430, -514, 33391, 254966}},
      {Mvec6F32_multDouble, {32058, 1113, -125468, -513, 33391, 255139}},
      {Mvec6F32_div, {33855, -3494, 398692, 2470, 30766, -397662}},
      {[](Mvec6F32* dst, const Mvec6F32*, const Mvec6F32* b) { return Mvec6F32_inv(dst, b); },
       {33671, -2322, 261239, 1486, 31467, -335735}},
      {[](Mvec6F32* dst, const Mvec6F32*, const Mvec6F32* b) { return Mvec6F32_inv2(dst, b); },
       {33680, -2322, 265600, 1486, 31475, -321399}},
  };
  for (const auto& [operation, expected] : cases) {
    // The motion is both destination and second operand, so writing an entry before reading the
    // inputs would show.
    Mvec6F32 motion = kB;
    EXPECT_EQ(operation(&motion, &kA, &motion), RAV_OK);
    EXPECT_EQ(entriesOf(motion), expected);
    EXPECT_EQ(operation(&motion, &kA, nullptr), RAV_INVALID_ARGUMENT);
  }
}

TEST(Mvec6F32, SingularMotionsAreRefused) {
  Mvec6F32 motion = kA, zero = kA;
  Mvec6F32_setZero(&zero);
  // Its determinant is 16 * 16 = 256 in Q30, which is less than one unit in Q15. Only inv2 still
  // accepts it.
  const Mvec6F32 tiny = {{16, 0, 0, 0, 16, 0}};
  EXPECT_EQ(Mvec6F32_inv(&motion, &tiny), RAV_FAILED);
  EXPECT_EQ(Mvec6F32_div(&motion, &kB, &tiny), RAV_FAILED);
  EXPECT_EQ(Mvec6F32_inv2(&motion, &zero), RAV_FAILED);
  EXPECT_EQ(entriesOf(motion), entriesOf(kA));
  EXPECT_EQ(Mvec6F32_inv2(&motion, &tiny), RAV_OK);
}

TEST(MvecRolling, MapsByTruncationAndChangesCoordinates) {
  TestArena arena;
  MvecRolling* motion = create_MvecRolling(arena);
  const auto map = [&](int32_t x, int32_t y) {
    MvecRolling_trans(motion, &x, &y, x, y);
    return std::pair(x, y);
  };
  *motion = std::bit_cast<MvecRolling>(std::array{1 / 64.0, 0.5, -200.75, -1 / 128.0, 1.25, 3.75});
  // x is 10 + 64 + 32 - 200.75 = -94.75 and y is -32 + 80 + 3.75 = 51.75; both lose their fraction
  // towards zero.
  EXPECT_EQ(map(10, 64), std::pair(-94, 51));
  MvecRolling_shift(motion, 200, 1);
  EXPECT_EQ(map(10, 64), std::pair(105, 52));
  MvecRolling_changeOrigin(motion, 7, 24);
  EXPECT_EQ(map(3, 40), std::pair(98, 28));
  EXPECT_EQ(MvecRolling_scale(motion, 0, 32768), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(MvecRolling_scale(motion, 4 * 32768, 2 * 32768), RAV_OK);
  EXPECT_EQ(map(12, 80), std::pair(393, 57));

  EXPECT_EQ(MvecRolling_mult(motion, motion, motion), RAV_UNSUPPORTED);
  EXPECT_EQ(destroy_MvecRolling(arena, motion), RAV_OK);
  EXPECT_EQ(destroy_Mvec6F32(arena, create_Mvec6F32(arena)), 1);
}

}  // namespace
}  // namespace qf::test
