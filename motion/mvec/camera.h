// A pinhole camera that turns about its centre: x to the right, y down, z along the optical axis.
#pragma once

#include "motion/mvec/matrix3.h"

namespace qf {

/// K = [[f, 0, cx], [0, f, cy], [0, 0, 1]], in pixels.
struct Camera {
  double f;
  double cx;
  double cy;

  /// `angleOfView` spans the diagonal, in degrees.
  static Camera of(int32_t width, int32_t height, double angleOfView);

  /// f K R K^-1: how a rotation moves the image. Not normalised.
  Matrix3 homographyOf(const Matrix3& rotation) const;

  /// K^-1 M K / f, the reverse. Not normalised.
  Matrix3 rotationOf(const Matrix3& homography) const;
};

/// Rz(roll) Rx(tilt) Ry(pan) for order 0, and its inverse for any other. Radians.
Matrix3 Mvec8Real_calcRotationMatrix(int32_t order, double pan, double tilt, double roll);

}  // namespace qf
