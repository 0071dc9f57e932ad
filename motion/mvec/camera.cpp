// Between the rotations of a camera and the homographies that they cause.
#include "motion/mvec/camera.h"

#include <numbers>

#include "quietframe/foundation/raw_double.h"

namespace qf {
namespace {

// Converts between camera rotations, given as pan, tilt and roll or as a matrix, and the
// homographies that move the image accordingly. The setters derive a Camera from the picture size
// and angle of view, pass the rotation through homographyOf and rescale the result. The estimators
// rebuild that camera, so they need the same size and angle of view to get the rotation back. The
// angles are read from two points mapped by the inverse motion: the centre gives pan and tilt,
// which rollOf needs for the centre's neighbour.
Matrix3 rotationAboutX(double angle) {
  const double c = RawDouble_cos(angle), s = RawDouble_sin(angle);
  return {1, 0, 0, 0, c, -s, 0, s, c};
}

Matrix3 rotationAboutY(double angle) {
  const double c = RawDouble_cos(angle), s = RawDouble_sin(angle);
  return {c, 0, s, 0, 1, 0, -s, 0, c};
}

Matrix3 rotationAboutZ(double angle) {
  const double c = RawDouble_cos(angle), s = RawDouble_sin(angle);
  return {c, -s, 0, s, c, 0, 0, 0, 1};
}

struct HomogeneousPoint {
  double x, y, w;

  bool atInfinity() const { return std::abs(w) < kNegligible; }
};

HomogeneousPoint mapPoint(const Mvec8Real& motion, double x, double y) {
  HomogeneousPoint point{};
  Mvec8Real_trans3DReal(&motion, &point.x, &point.y, &point.w, x, y, 1);
  return point;
}

/// Where the optical axis points.
struct Direction {
  double pan;
  double tilt;
  double height;  ///< Of the point that it was taken from.
};

// The centre's ray is the third row of Rz(roll) Rx(tilt) Ry(pan), which is (-sin pan cos tilt, sin
// tilt, cos pan cos tilt), so roll has no part in it.
Direction directionOf(const Camera& camera, const HomogeneousPoint& centre) {
  const auto [x, y, w] = centre;
  if (centre.atInfinity()) {
    // The comparison is written so that a NaN from a zero vector also ends at -1, within the
    // domain of asin.
    const double sine = y / RawDouble_sqrt(y * y + x * x + w * w);
    return {RawDouble_atan2(-x, w), RawDouble_asin(sine > -1 ? std::min(sine, 1.0) : -1), y};
  }
  const double u = x / w - camera.cx;
  const double v = y / w - camera.cy;
  // A negative w flips both arguments, which puts pan beyond a quarter turn. With f = 1000 and u =
  // -1000, pan is 45 degrees for a positive w and -135 for a negative one.
  const double pan = w > 0 ? RawDouble_atan2(-u, camera.f) : RawDouble_atan2(u, -camera.f);
  const double depth = camera.f * RawDouble_cos(pan) - u * RawDouble_sin(pan);
  return {pan, std::abs(depth) < kNegligible ? RawDouble_atan2(v, 0) : RawDouble_atan(v / depth),
          v};
}

/// The turn that is left for the centre's right neighbour once pan and tilt are undone.
double rollOf(const Camera& camera, const Direction& axis, const HomogeneousPoint& neighbour) {
  constexpr double kQuarterTurn = std::numbers::pi / 2;
  if (neighbour.atInfinity()) return axis.height > neighbour.y ? kQuarterTurn : -kQuarterTurn;

  // With pan and tilt undone, the neighbour lies at (cos roll, -sin roll) from the axis, up to a
  // factor that has the sign of w. The return undoes that sign.
  const Matrix3 r = Mvec8Real_calcRotationMatrix(0, axis.pan, axis.tilt, 0);
  const double u = neighbour.x / neighbour.w - camera.cx;
  const double v = neighbour.y / neighbour.w - camera.cy;
  const double x = r[0] * u + r[1] * v + r[2] * camera.f;
  const double y = r[3] * u + r[4] * v + r[5] * camera.f;
  return neighbour.w > 0 ? RawDouble_atan2(-y, x) : RawDouble_atan2(y, -x);
}

}  // namespace

Camera Camera::of(int32_t width, int32_t height, double angleOfView) {
  // The leading 1.0 makes the products doubles, so they cannot overflow an int32_t. A 600 x 800
  // picture has a diagonal of 1000; at 90 degrees f is 500.
  const double diagonal = RawDouble_sqrt(1.0 * width * width + 1.0 * height * height);
  const double halfAngle = angleOfView * std::numbers::pi / 180 * 0.5;
  return {diagonal * 0.5 / RawDouble_tan(halfAngle), width * 0.5, height * 0.5};
}

Matrix3 Camera::homographyOf(const Matrix3& rotation) const {
  const Matrix3& r = rotation;
  Matrix3 m;
  m[6] = r[6];
  m[7] = r[7];
  // Comes before the loop, which reads m[8]. The identity rotation gives f times the identity:
  // m[2] is cx * f + f * (0 - cx) = 0.
  m[8] = f * r[8] - cx * r[6] - cy * r[7];
  for (const auto& [row, centre] : {std::pair{0, cx}, std::pair{3, cy}}) {
    m[row] = centre * r[6] + f * r[row];
    m[row + 1] = centre * r[7] + f * r[row + 1];
    m[row + 2] = centre * m[8] + f * (f * r[row + 2] - cx * r[row] - cy * r[row + 1]);
  }
  return m;
}

Matrix3 Camera::rotationOf(const Matrix3& homography) const {
  const Matrix3& m = homography;
  Matrix3 r;
  r[6] = m[6];
  r[7] = m[7];
  r[8] = (cx * m[6] + m[8] + cy * m[7]) / f;
  const double last = f * r[8] - cx * m[6] - cy * m[7];
  for (const auto& [row, centre] : {std::pair{0, cx}, std::pair{3, cy}}) {
    r[row] = (m[row] - centre * m[6]) / f;
    r[row + 1] = (m[row + 1] - centre * m[7]) / f;
    r[row + 2] = ((m[row + 2] - centre * last) / f + cx * r[row] + cy * r[row + 1]) / f;
  }
  return r;
}

Matrix3 Mvec8Real_calcRotationMatrix(int32_t order, double pan, double tilt, double roll) {
  if (order == 0) {
    return product(product(rotationAboutZ(roll), rotationAboutX(tilt)), rotationAboutY(pan));
  }
  return product(product(rotationAboutY(-pan), rotationAboutX(-tilt)), rotationAboutZ(-roll));
}

}  // namespace qf

using namespace qf;

RavStatus Mvec8Real_setRotationAngle(Mvec8Real* motion, double pan, double tilt, double roll,
                                     int32_t width, int32_t height, double angleOfView,
                                     int32_t order) {
  if (!motion) return RAV_INVALID_ARGUMENT;
  const Matrix3 rotation = Mvec8Real_calcRotationMatrix(order, pan, tilt, roll);
  setMatrix(*motion, Camera::of(width, height, angleOfView).homographyOf(rotation));
  // Removes the factor f by a positive scale, so the sign of w that the estimate reads survives.
  return Mvec8Real_normalize(motion, motion);
}

RavStatus Mvec8Real_estimateRotationAngle(double* pan, double* tilt, double* roll,
                                          const Mvec8Real* motion, int32_t width, int32_t height,
                                          double angleOfView) {
  if (!pan || !tilt || !roll || !motion) return RAV_INVALID_ARGUMENT;
  const Camera camera = Camera::of(width, height, angleOfView);
  Mvec8Real inverse;
  // A singular motion leaves the identity here, so the three angles come out as zero along with
  // the failure status.
  const RavStatus status = Mvec8Real_inv(&inverse, motion);

  const Direction axis = directionOf(camera, mapPoint(inverse, camera.cx, camera.cy));
  *pan = axis.pan;
  *tilt = axis.tilt;
  *roll = rollOf(camera, axis, mapPoint(inverse, camera.cx + 1, camera.cy));
  return status;
}

RavStatus Mvec8Real_setRotationMatrix(Mvec8Real* motion, const double rotation[9], int32_t width,
                                      int32_t height, double angleOfView, int32_t inverse) {
  if (!motion || !rotation) return RAV_INVALID_ARGUMENT;
  Matrix3 r;
  std::copy_n(rotation, r.size(), r.begin());
  setMatrix(*motion, Camera::of(width, height, angleOfView).homographyOf(r));
  // Works in place because Mvec8Real_inv copies its source before writing.
  if (inverse) Mvec8Real_inv(motion, motion);

  const Matrix3 m = matrixOf(*motion);
  setMatrix(*motion, scaled(m, 1 / RawDouble_sqrt(m[1] * m[1] + m[0] * m[0])));
  return RAV_OK;
}

RavStatus Mvec8Real_estimateRotationMatrix(double rotation[9], const Mvec8Real* motion,
                                           int32_t width, int32_t height, double angleOfView) {
  if (!rotation || !motion) return RAV_INVALID_ARGUMENT;
  const Matrix3 r = Camera::of(width, height, angleOfView).rotationOf(matrixOf(*motion));
  // A rotation's columns have length one, so the length of the third column is the unknown scale
  // of the homography.
  const double length = RawDouble_sqrt(r[5] * r[5] + r[2] * r[2] + r[8] * r[8]);
  std::ranges::copy(scaled(r, 1 / length), rotation);
  return RAV_OK;
}
