// Carrying a motion to other coordinates.
#include "foundation/status.h"
#include "motion/mvec/camera.h"
#include "quietframe/foundation/raw_double.h"
#include "quietframe/motion/milsm.h"
#include "quietframe/motion/tracker_util.h"

using namespace qf;

namespace {

Matrix3 rotationOf(double pan, double tilt, double roll) {
  return Mvec8Real_calcRotationMatrix(0, pan, tilt, roll);
}

/// The rotation that sends the centre and its right neighbour where `motion` does, seen by a camera
/// of the destination's size.
Status rebuildAsRotation(Mvec8Real& motion, int srcWidth, int srcHeight, int dstWidth,
                         int dstHeight, double angleOfView) {
  Mvec8Real inverse;
  const Status status = Mvec8Real_inv(&inverse, &motion);
  const int cx = srcWidth / 2, cy = srcHeight / 2;
  // Takes a point of the middle row back through the motion and gives its offset from the centre
  // in destination pixels: from width 1920 to 960, an offset of 10 becomes 5.
  const auto offsetOfOrigin = [&](int x) {
    double u = 0, v = 0;
    Mvec8Real_trans2DReal(&inverse, &u, &v, x, cy);
    return std::pair{(u - cx) * dstWidth / srcWidth, (v - cy) * dstHeight / srcHeight};
  };
  const auto [ua, va] = offsetOfOrigin(cx);
  const auto [ub, vb] = offsetOfOrigin(cx + 1);

  const Camera camera = Camera::of(dstWidth, dstHeight, angleOfView);
  const double f = camera.f;
  const double pan = RawDouble_atan2(-ua, f);
  // With this pan the second argument is the length of (ua, f), so the tilt is measured with the
  // pan taken out: for ua = 3 and f = 4 it is 3.2 + 1.8 = 5.
  const double tilt = RawDouble_atan2(va, f * RawDouble_cos(pan) - ua * RawDouble_sin(pan));
  const Matrix3 p = rotationOf(pan, tilt, 0);
  // The roll comes last, because it is the angle left between the neighbour's ray and the
  // horizontal once pan and tilt are applied.
  const double roll =
      RawDouble_atan2(-(p[3] * ub + p[4] * vb + p[5] * f), p[0] * ub + p[1] * vb + p[2] * f);
  setMatrix(motion, camera.homographyOf(rotationOf(pan, tilt, roll)));
  return status;
}

}  // namespace

RavStatus TrackerUtil_similarTransform(Mvec8Real* dst, const Mvec8Real* src, const int32_t* offset,
                                       double scale, int32_t inverse) {
  if (!dst || !src) return RAV_INVALID_ARGUMENT;
  const double x = offset ? offset[0] : 0;
  const double y = offset ? offset[1] : 0;
  Matrix3 after = {scale, 0, x, 0, scale, y, 0, 0, 1};
  // `before` undoes `after`, so the scale must not be zero. With scale 2 and offset 10, x = 30
  // enters the motion as (30 - 10) / 2 = 10, and a 10 that leaves it becomes 2 * 10 + 10 = 30.
  Matrix3 before = {1 / scale, 0, -x / scale, 0, 1 / scale, -y / scale, 0, 0, 1};
  // Swapped, the same product undoes a call made without `inverse`.
  if (inverse) std::swap(after, before);

  // Built apart from `dst`, so that `dst` may be the same object as `src`.
  Mvec8Real carried{};
  setMatrix(carried, product(product(after, matrixOf(*src)), before));
  Mvec8Real_normalize(&carried, &carried);
  *dst = carried;
  return RAV_OK;
}

void TrackerUtil_calcRotationMatrix(double* rotation, double pan, double tilt, double roll) {
  if (rotation) std::ranges::copy(rotationOf(pan, tilt, roll), rotation);
}

RavStatus TrackerUtil_shift8R(Mvec8Real* dst, const Mvec8Real* src, double dx, double dy,
                              int32_t width, int32_t height, double angleOfView) {
  if (!dst || !src) return RAV_INVALID_ARGUMENT;
  double pan = 0, tilt = 0, roll = 0;
  const Status status =
      Mvec8Real_estimateRotationAngle(&pan, &tilt, &roll, src, width, height, angleOfView);
  const Camera camera = Camera::of(width, height, angleOfView);
  *dst = {};
  // Dividing a shift by the focal length gives its angle, which is close for small shifts: at f =
  // 1000, a dx of 20 adds 0.02 to the pan.
  setMatrix(*dst, camera.homographyOf(rotationOf(pan + dx / camera.f, tilt - dy / camera.f, roll)));
  return status;
}

RavStatus TrackerUtil_scaleMvec(Mvec8Real* dst, const Mvec8Real* src, int32_t srcWidth,
                                int32_t srcHeight, int32_t srcLevel, int32_t dstWidth,
                                int32_t dstHeight, int32_t dstLevel, double angleOfView,
                                int32_t solverType) {
  if (!dst || !src) return RAV_INVALID_ARGUMENT;
  *dst = *src;
  if (solverType == RAV_MILSM_ROTATION) {
    return rebuildAsRotation(*dst, srcWidth, srcHeight, dstWidth, dstHeight, angleOfView);
  }
  // From level 2 to level 0 the factor is 2^2 = 4. If either level is negative, the widths decide
  // instead, and the heights are not looked at.
  const double factor = srcLevel < 0 || dstLevel < 0 ? static_cast<double>(dstWidth) / srcWidth
                                                     : RawDouble_exp2(srcLevel - dstLevel);
  // The shift grows with the pixel scale and the perspective terms shrink by it; the other entries
  // do not depend on the unit of length.
  dst->m[2] *= factor;
  dst->m[5] *= factor;
  dst->m[6] /= factor;
  dst->m[7] /= factor;
  return RAV_OK;
}
