// 3x3 matrices of doubles, and their Q15 form.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "foundation/math/arm_semantics.h"
#include "foundation/math/integer.h"
#include "quietframe/motion/homography.h"

namespace qf {

/// Row-major.
using Matrix3 = std::array<double, 9>;

constexpr Matrix3 kIdentity3 = {1, 0, 0, 0, 1, 0, 0, 0, 1};

/// A determinant or divisor of smaller magnitude counts as zero.
constexpr double kNegligible = 1e-16;

/// Halves go away from zero. Saturates; NaN gives 0.
constexpr int32_t roundToInt32(double value) { return toInt32(value + (value >= 0 ? 0.5 : -0.5)); }

constexpr int32_t roundToQ15(double value) { return roundToInt32(value * kQ15One); }

constexpr double realFromQ15(int32_t value) { return value * (1.0 / kQ15One); }

inline Matrix3 matrixOf(const Mvec8Real& motion) { return std::to_array(motion.m); }

/// Leaves the angles as they are.
inline void setMatrix(Mvec8Real& motion, const Matrix3& matrix) {
  std::ranges::copy(matrix, motion.m);
}

inline Mvec8Real realFromQ15(const Mvec8F32& motion) {
  Mvec8Real real{};
  for (int i = 0; i < 9; ++i) real.m[i] = realFromQ15(motion.m[i]);
  return real;
}

inline Mvec8F32 roundToQ15(const Mvec8Real& motion) {
  Mvec8F32 fixed;
  for (int i = 0; i < 9; ++i) fixed.m[i] = roundToQ15(motion.m[i]);
  return fixed;
}

constexpr Matrix3 scaled(Matrix3 matrix, double factor) {
  for (double& entry : matrix) entry *= factor;
  return matrix;
}

constexpr Matrix3 product(const Matrix3& a, const Matrix3& b) {
  Matrix3 result{};
  for (int row = 0; row < 9; row += 3) {
    for (int column = 0; column < 3; ++column) {
      result[row + column] =
          a[row] * b[column] + a[row + 1] * b[3 + column] + a[row + 2] * b[6 + column];
    }
  }
  return result;
}

/// The inverse times the determinant.
constexpr Matrix3 adjugate(const Matrix3& m) {
  return {m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
          m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
          m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
}

/// The inverse homography, scaled so that its last entry is `last` (up to rounding), if it can be.
inline std::optional<Matrix3> inverseEndingIn(double last, const Matrix3& matrix) {
  const Matrix3 inverse = adjugate(matrix);
  if (std::abs(inverse[8]) < kNegligible) return std::nullopt;
  return scaled(inverse, last / inverse[8]);
}

}  // namespace qf
