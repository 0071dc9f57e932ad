/*
 * Feeds matched points to the least-squares solvers and checks the motion each one returns. The
 * fit helper runs init, add for each match and solve, then converts any motion to plain numbers so
 * that all models compare alike. The tests move from exact recovery, through points that cannot
 * determine a model, to pinned results that any change in the order of arithmetic would alter.
 */
#include "quietframe/motion/lsm.h"

#include <array>
#include <bit>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace qf::test {
namespace {

using Coefficients = std::array<double, 6>;

// A point, its weight and the place it moved to. A weight of 0 must leave the result as if the
// match were not there.
struct Match {
  int x, y, weight, u, v;
};
using Matches = std::vector<Match>;

Coefficients valuesOf(const Mvec6F32& motion) {
  Coefficients values;
  for (int i = 0; i < 6; ++i) values[i] = motion.m[i] / 32768.0;
  return values;
}

Coefficients valuesOf(const MvecRolling& motion) { return std::bit_cast<Coefficients>(motion); }

// The motion type is deduced from the solve function, and it picks the matching valuesOf.
template <class Solver, class Motion>
Coefficients fit(void (*init)(Solver*), auto add, void (*solve)(const Solver*, Motion*),
                 const Matches& matches) {
  Solver solver;
  init(&solver);
  for (const Match& m : matches) add(&solver, m.x, m.y, m.weight, m.u, m.v);
  Motion motion;
  solve(&solver, &motion);
  return valuesOf(motion);
}

// The variable arguments let a braced list of matches, commas included, pass through the macro.
#define FIT(Solver, ...) fit(Solver##_init, Solver##_add, Solver##_solve, __VA_ARGS__)
#define FIT_SHIFT(Solver, ...) fit(Solver##_init, Solver##_add, Solver##_solveLowerDOF, __VA_ARGS__)

/// A grid whose centroid is (40, 20).
Matches following(const Coefficients& m) {
  Matches matches;
  for (int y = -20; y <= 60; y += 40) {
    for (int x = 0; x <= 80; x += 20) {
      // Coordinates are multiples of 20, so the motions used here land on whole pixels and lround
      // loses nothing. For instance, 1.25 * 20 = 25.
      matches.push_back({x, y, 1 + x / 20,
                         static_cast<int>(std::lround(m[0] * x + m[1] * y + m[2])),
                         static_cast<int>(std::lround(m[3] * x + m[4] * y + m[5]))});
    }
  }
  return matches;
}

testing::AssertionResult near(const Coefficients& actual, const Coefficients& expected) {
  for (int i = 0; i < 6; ++i) {
    // The tolerance is slightly more than one Q15 unit, about 3.05e-5. The negated form also
    // rejects a result that is not a number.
    if (!(std::abs(actual[i] - expected[i]) < 4e-5)) {
      return testing::AssertionFailure() << testing::PrintToString(actual);
    }
  }
  return testing::AssertionSuccess();
}

constexpr Coefficients kIdentity = {1, 0, 0, 0, 1, 0};

TEST(Lsm, EachModelRecoversAMotionOfItsKind) {
  const Coefficients shift = {1, 0, 3, 0, 1, -7}, scale = {1.25, 0, 3, 0, 1.25, -7};
  const Coefficients similarity = {1.2, 0.9, 3, -0.9, 1.2, -7},
                     affine = {1.1, 0.2, 3, -0.05, 0.9, -7};
  EXPECT_EQ(FIT(Lsm0, following(shift)), kIdentity);
  EXPECT_EQ(FIT(Lsm2, following(shift)), shift);
  EXPECT_TRUE(near(FIT(Lsm3S, following(scale)), scale));
  EXPECT_TRUE(near(FIT(Lsm4, following(similarity)), similarity));
  EXPECT_TRUE(near(FIT(Lsm6, following(affine)), affine));

  // Without the scale of 1.5, the centroid still goes to (69, -19). A weightless point is no part.
  Matches matches = following(similarity);
  matches.push_back({500, 500, 0, 0, 0});
  // The shift follows from the centroid: 69 - 0.8 * 40 - 0.6 * 20 = 25 and -19 + 0.6 * 40 - 0.8 *
  // 20 = -11.
  EXPECT_TRUE(near(FIT(Lsm3R, matches), {0.8, 0.6, 25, -0.6, 0.8, -11}));

  for (Match& m : matches) {
    // The rolling model takes x plus a quadratic in y. The grid has three different rows, the
    // fewest that determine a quadratic, and the divisions are exact in those rows.
    m = {m.x, m.y, m.weight, m.x + m.y * m.y / 200 - m.y / 4 + 3, m.y / 2 - 7};
  }
  EXPECT_TRUE(near(FIT(LsmRolling, matches), {0.005, -0.25, 3, 0, 0.5, -7}));
}

TEST(Lsm, PointsThatDoNotDetermineTheModelGiveTheirMeanShift) {
  // Both sets below are built to this mean. The first has x shifts of 1, 2, 3 and 4; the second
  // has seven of 2 and one of 6, and 20 / 8 = 2.5.
  const Coefficients mean = {1, 0, 2.5, 0, 1, -1.25}, rollingMean = {0, 0, 2.5, 0, 1, -1.25};
  const Matches fourAndWeightless = {
      {0, 0, 1, 1, 0}, {10, 0, 1, 12, 0}, {0, 10, 1, 3, 10}, {9, 9, 1, 13, 4}, {5, 7, 0, 50, 50}};
  // Eight points are enough by number, but they share one place, so scale and rotation remain
  // open.
  Matches onePlace(7, {4, 0, 1, 6, -1});
  onePlace.push_back({4, 0, 1, 10, -3});
  for (const Matches& matches : {fourAndWeightless, onePlace}) {
    EXPECT_EQ(FIT(Lsm3S, matches), mean);
    EXPECT_EQ(FIT(Lsm4, matches), mean);
    EXPECT_EQ(FIT(Lsm3R, matches), mean);
    EXPECT_EQ(FIT_SHIFT(Lsm3S, matches), mean);
    EXPECT_EQ(FIT_SHIFT(Lsm4, matches), mean);
    // One step below a shift is no motion at all, so the mean is dropped too.
    EXPECT_EQ(FIT_SHIFT(Lsm2, matches), kIdentity);
  }
  EXPECT_EQ(FIT(LsmRolling, onePlace), rollingMean);
  // The weights cancel the sums of y^3 and y^2, so elimination leaves the second pivot at 0 - 0,
  // which is -0 in Double.
  const Matches cancelling = {{5, 1, -2, 8, 2}, {9, -1, 6, 11, 0}, {4, -2, -1, 7, -1}};
  // The mean is weighted: the x shifts 3, 2 and 3 give (-6 + 12 - 3) / 3 = 1.
  EXPECT_EQ(FIT(LsmRolling, cancelling), (Coefficients{0, 0, 1, 0, 1, 1}));
  // These four points lie on the line y = x + 1, which leaves an affine motion undetermined.
  EXPECT_EQ(FIT(Lsm6, {{0, 1, 1, 1, 1}, {2, 3, 1, 4, 3}, {4, 5, 1, 7, 5}, {6, 7, 1, 10, 2}}), mean);

  for (const Coefficients& motion : {FIT(Lsm2, {}), FIT(Lsm3R, {}), FIT(Lsm6, {})}) {
    EXPECT_EQ(motion, kIdentity);
  }
  EXPECT_EQ(FIT(LsmRolling, {}), (Coefficients{0, 0, 0, 0, 1, 0}));
}

Coefficients inQ15(const Mvec6F32& motion) { return valuesOf(motion); }

// Far from the origin the equations are ill-conditioned, so each rounding of Double shows.
TEST(Lsm, TheOrderOfOperationsFixesEveryBit) {
  Matches matches;
  for (int i = 0; i < 9; ++i) {
    // The points stay within x 1500 to 1630 and y 900 to 1012. The remainders and truncated
    // divisions keep the matches off any exact model, so that rounding reaches the results.
    const int x = 1500 + i * 37 % 131, y = 900 + i * i * 7 % 113;
    matches.push_back({x, y, 1 + i % 5, x + y / 8 - 100 + i % 3, y - x / 16 + i % 2});
  }
  EXPECT_EQ(FIT(Lsm2, matches), inQ15({32768, 0, 675020, 0, 32768, -3168010}));
  EXPECT_EQ(FIT(Lsm3S, matches), inQ15({32108, 0, 1705438, 0, 32108, -2535959}));
  EXPECT_EQ(FIT(Lsm4, matches), inQ15({32108, 3072, -1240667, -3072, 32108, 2267008}));
  EXPECT_EQ(FIT(Lsm3R, matches), inQ15({32619, 3121, -2083022, -3121, 32619, 1860752}));
  EXPECT_EQ(FIT(Lsm6, matches), inQ15({32641, 4150, -3106973, -1777, 32850, -467735}));
  EXPECT_EQ(FIT(LsmRolling, matches),
            valuesOf(MvecRolling{{0x3F2438D995900000, 0xBFC5740861700000, 0x4043953C08200000,
                                  0x3F5016CB1E000000, 0xBFEB5C475A600000, 0x40884A7410A00000}}));
}

TEST(Lsm, SumsWrap) {
  // Six equal points at the integer limits drive the sums past their range. The results are no
  // meaningful motions; they pin what wrapping leaves behind.
  const Matches huge(6, {INT32_MAX, INT32_MIN, INT32_MAX, -123456789, 987654321});
  EXPECT_EQ(FIT(Lsm3R, huge), inQ15({32768, 0, 427163648, 0, 32768, -553439232}));
  EXPECT_EQ(FIT(Lsm6, huge), inQ15({30884, 32767, 1883, 15070, 0, 17697}));
  EXPECT_EQ(
      FIT(LsmRolling, huge),
      valuesOf(MvecRolling{{0, 0, 0xBFEE290CBB200000, 0, 0x3FF0000000000000, 0x3FF8A432EA000000}}));
}

TEST(Lsm8, RecoversAHomographyAndIsTheIdentityWithoutPoints) {
  Lsm8 solver;
  Mvec8F32 motion;
  Lsm8_init(&solver);
  // Solving without points must not disturb the sums, since the points below are added without
  // another init.
  EXPECT_EQ(Lsm8_solve(&solver), RAV_OK);
  Lsm8_outputMvec(&solver, &motion);
  EXPECT_EQ(std::to_array(motion.m), (std::array{32768, 0, 0, 0, 32768, 0, 0, 0, 32768}));

  // w = 1 + x / 64 + y / 32 is 1, 2 or 4 at these points.
  for (const auto& [x, y] : {std::pair{0, 0}, {64, 0}, {0, 32}, {64, 64}, {128, 32}}) {
    const int w = 1 + x / 64 + y / 32;
    // Each division by w is exact. At (64, 64), w is 4 and the target is (168 / 4, 36 / 4) = (42,
    // 9). Five points give ten equations for the eight unknowns.
    Lsm8_add(&solver, x, y, (2 * x + y / 2 + 8) / w, (-x / 4 + y - 12) / w, 1 + y / 32);
  }
  Lsm8_solve(&solver);
  Lsm8_outputMvec(&solver, &motion);
  EXPECT_EQ(std::to_array(motion.m),
            (std::array{65536, 16384, 262144, -8192, 32768, -393216, 512, 1024, 32768}));
}

}  // namespace
}  // namespace qf::test
