/*
 * Checks the projective motions, in Double and in Q15: mapping points, inverting and multiplying,
 * and converting to and from camera angles. A homography is the same mapping at any scale, so
 * several comparisons first bring two matrices to a common scale. Many calls use one motion as
 * both input and output, which the functions have to allow.
 */
#include "quietframe/motion/homography.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace {

// The three numbers after the matrix are its angles, which inverting, multiplying and normalising
// in place have to carry along.
constexpr Mvec8Real kSkewed = {{1.1, 0.2, 30, -0.1, 0.9, -12, 1e-4, -2e-4, 1.25}, {1, 2, 3}};
constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

void expectMatrix(const double* actual, const double* expected, double factor = 1) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(actual[i], factor * expected[i], 1e-10) << "entry " << i;
}

TEST(Mvec8Real, MapsPointsInEveryUnit) {
  // w is 0.01 - 0.01 + 1.25 = 1.25, so (100, 50) maps to (150 / 1.25, 23 / 1.25) = (120, 18.4).
  // The 3D call takes twice that vector and does not divide.
  const double w = 1e-4 * 100 - 2e-4 * 50 + 1.25;
  double x, y, z;
  ASSERT_EQ(Mvec8Real_trans3DReal(&kSkewed, &x, &y, &z, 200, 100, 2), RAV_OK);
  EXPECT_DOUBLE_EQ(x, 300);
  EXPECT_DOUBLE_EQ(y, 46);
  EXPECT_DOUBLE_EQ(z, 2 * w);
  ASSERT_EQ(Mvec8Real_trans2DReal(&kSkewed, &x, &y, 100, 50), RAV_OK);
  EXPECT_DOUBLE_EQ(x, 120);
  EXPECT_DOUBLE_EQ(y, 18.4);

  int32_t u, v;
  ASSERT_EQ(Mvec8Real_trans2DF32(&kSkewed, &u, &v, 100 << 15, 50 << 15), RAV_OK);
  EXPECT_EQ(std::pair(u, v), std::pair(120 << 15, 602931));
  EXPECT_EQ(Mvec8Real_trans2D(&kSkewed, &u, nullptr, 0, 0), RAV_INVALID_ARGUMENT);
}

TEST(Mvec8Real, RoundsHalvesAwayFromZeroAndSaturates) {
  Mvec8Real motion = {{1, 0, 0.5, 0, 1, -0.5, 0, 0, 1}, {}};
  int32_t x, y;
  Mvec8Real_trans2D(&motion, &x, &y, 2, -2);
  EXPECT_EQ(std::pair(x, y), std::pair(3, -3));

  // Here w is 0, so x is -1 / 0, minus infinity, which saturates, and y is 0 / 0, not a number,
  // which becomes 0.
  motion = {{1, 0, 0, 0, 1, 0, 0, 0, 0}, {}};
  Mvec8Real_trans2D(&motion, &x, &y, -1, 0);
  EXPECT_EQ(std::pair(x, y), std::pair(INT32_MIN, 0));
}

TEST(Mvec8Real, InvertsMultipliesAndNormalisesInPlaceKeepingTheAngles) {
  Mvec8Real motion = kSkewed;
  ASSERT_EQ(Mvec8Real_inv(&motion, &motion), RAV_OK);
  ASSERT_EQ(Mvec8Real_mult(&motion, &kSkewed, &motion), RAV_OK);
  expectMatrix(motion.m, kIdentity);
  ASSERT_EQ(Mvec8Real_normalize(&motion, &motion), RAV_OK);
  // Normalising divides by the root of the sum of squares, which is the square root of 3 for the
  // identity.
  expectMatrix(motion.m, kIdentity, 1 / std::sqrt(3.0));
  EXPECT_EQ(motion.angle[2], 3);

  const Mvec8Real doubling = {{2, 0, 0, 0, 2, 0, 0, 0, 1}, {}};
  Mvec8Real_mult(&motion, &doubling, &kSkewed);
  EXPECT_EQ(motion.m[2], 60) << "the second factor applies first";
}

TEST(Mvec8Real, SingularMatrixInvertsToTheIdentity) {
  Mvec8Real motion = {{1, 0, 0, 0, 1, 0, 0, 0, 1e-16}, {1, 2, 3}};
  Mvec8Real inverse;
  EXPECT_EQ(Mvec8Real_inv(&inverse, &motion), RAV_OK);
  // The determinant equals the last entry. At 1e-16 it is still inverted; just below, the call
  // fails but writes the identity and clears the angles.
  motion.m[8] = 0.99e-16;
  EXPECT_EQ(Mvec8Real_inv(&motion, &motion), RAV_FAILED);
  expectMatrix(motion.m, kIdentity);
  EXPECT_EQ(motion.angle[0], 0);
}

TEST(Mvec8Real, PanMovesTheCentreByTheFocalLength) {
  Mvec8Real motion;
  // The field of view spans the diagonal: half of it is 400 pixels for 640 x 480, and 400 / tan(45
  // degrees) keeps the focal length at 400.
  ASSERT_EQ(Mvec8Real_setRotationAngle(&motion, 0.1, 0, 0, 640, 480, 90, 0), RAV_OK);
  double x, y;
  Mvec8Real_trans2DReal(&motion, &x, &y, 320, 240);
  EXPECT_NEAR(x, 320 + 400 * std::tan(0.1), 1e-9);
  EXPECT_NEAR(y, 240, 1e-9);
}

TEST(Mvec8Real, AnglesAndRotationMatricesSurviveTheRoundTrip) {
  const double a = 0.2, b = -0.1, c = 0.3;
  Mvec8Real motion, inverse, other;
  Mvec8Real_setRotationAngle(&motion, a, b, c, 640, 480, 60, 0);
  Mvec8Real_setRotationAngle(&inverse, a, b, c, 640, 480, 60, 1);
  Mvec8Real_mult(&other, &motion, &inverse);
  expectMatrix(other.m, kIdentity, other.m[8]);

  double r[9];
  ASSERT_EQ(Mvec8Real_estimateRotationMatrix(r, &motion, 640, 480, 60), RAV_OK);
  EXPECT_NEAR(r[1], -std::sin(c) * std::cos(b), 1e-12);
  EXPECT_NEAR(r[6], -std::cos(b) * std::sin(a), 1e-12);
  EXPECT_NEAR(r[7], std::sin(b), 1e-12);
  for (const Mvec8Real* expected : {&motion, &inverse}) {
    ASSERT_EQ(Mvec8Real_setRotationMatrix(&other, r, 640, 480, 60, expected == &inverse), RAV_OK);
    // setRotationMatrix gives its first two entries a length of 1 and setRotationAngle does not,
    // hence the factor.
    expectMatrix(other.m, expected->m, 1 / std::hypot(expected->m[0], expected->m[1]));
  }

  for (const double sign : {1, -1}) {
    // The second pass negates the matrix. The mapping stays the same, but the angles read from it
    // do not: the pan turns by half a turn, and tilt and roll change sign.
    for (double& entry : motion.m) entry *= sign;
    double pan, tilt, roll;
    ASSERT_EQ(Mvec8Real_estimateRotationAngle(&pan, &tilt, &roll, &motion, 640, 480, 60), RAV_OK);
    EXPECT_NEAR(pan, sign > 0 ? a : a - std::numbers::pi, 1e-10);
    EXPECT_NEAR(tilt, sign * b, 1e-10);
    EXPECT_NEAR(roll, sign * c, 1e-10);
  }
}

TEST(Mvec8F32, MapsAndInverts) {
  Mvec8F32 motion = {{65536, 0, 16384, 0, 32768, -16384, 0, 0, 32768}};
  int32_t x, y;
  Mvec8F32_trans2D(&motion, &x, &y, 1, -2);
  EXPECT_EQ(std::pair(x, y), std::pair(3, -3));
  Mvec8F32_trans2DF32(&motion, &x, &y, 100, 200);
  EXPECT_EQ(std::pair(x, y), std::pair(16584, -16184));

  ASSERT_EQ(Mvec8F32_inv(&motion, &motion), RAV_OK);
  double u, v;
  Mvec8F32_trans2DReal(&motion, &u, &v, 2.5, -2.5);
  EXPECT_EQ(std::pair(u, v), std::pair(1.0, -2.0));
  EXPECT_EQ(motion.m[8], 32768);

  // The matrix is its own inverse and not singular, but the last entry of that inverse is 0 and
  // cannot be scaled to 32768. The failed call leaves the earlier inverse in place.
  const Mvec8F32 swapsYAndW = {{32768, 0, 0, 0, 0, 32768, 0, 32768, 0}};
  EXPECT_EQ(Mvec8F32_inv(&motion, &swapsYAndW), RAV_FAILED);
  EXPECT_EQ(motion.m[0], 16384);
}

}  // namespace
