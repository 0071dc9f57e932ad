// Applying, inverting and combining homographies.
#include "motion/mvec/matrix3.h"
#include "quietframe/foundation/raw_double.h"

using namespace qf;

namespace {

/// Maps and rounds a point whose coordinates count 1 / `unit` pixels.
RavStatus mapRounded(const Mvec8Real* motion, int32_t* outX, int32_t* outY, int32_t x, int32_t y,
                     double unit) {
  if (!motion || !outX || !outY) return RAV_INVALID_ARGUMENT;
  double u = 0, v = 0, w = 0;
  // Passing `unit` as z scales the whole product by it, so u / w is in pixels and the factor
  // `unit` returns to the input's count. A shift of 2 pixels takes x = 3 * unit to u = 5 * unit
  // and w = unit, giving 5 * unit. A zero w ends in saturation or 0, not in an error.
  Mvec8Real_trans3DReal(motion, &u, &v, &w, x, y, unit);
  *outX = roundToInt32(u * unit / w);
  *outY = roundToInt32(v * unit / w);
  return RAV_OK;
}

/// The same motion, since a homography's scale does not matter.
Mvec8Real widened(const Mvec8F32& motion) {
  Mvec8Real wide{};
  std::ranges::copy(motion.m, wide.m);
  return wide;
}

}  // namespace

RavStatus Mvec8Real_setIdentity(Mvec8Real* motion) {
  if (!motion) return RAV_INVALID_ARGUMENT;
  *motion = {};
  // The line above has also cleared the angles, which setMatrix leaves alone.
  setMatrix(*motion, kIdentity3);
  return RAV_OK;
}

RavStatus Mvec8Real_trans2D(const Mvec8Real* motion, int32_t* outX, int32_t* outY, int32_t x,
                            int32_t y) {
  return mapRounded(motion, outX, outY, x, y, 1);
}

RavStatus Mvec8Real_trans2DF32(const Mvec8Real* motion, int32_t* outX, int32_t* outY, int32_t x,
                               int32_t y) {
  return mapRounded(motion, outX, outY, x, y, kQ15One);
}

// Neither rounds nor tests w: a point at infinity gives infinities or NaN with RAV_OK.
RavStatus Mvec8Real_trans2DReal(const Mvec8Real* motion, double* outX, double* outY, double x,
                                double y) {
  if (!motion || !outX || !outY) return RAV_INVALID_ARGUMENT;
  double u = 0, v = 0, w = 0;
  Mvec8Real_trans3DReal(motion, &u, &v, &w, x, y, 1);
  *outX = u / w;
  *outY = v / w;
  return RAV_OK;
}

RavStatus Mvec8Real_trans3DReal(const Mvec8Real* motion, double* outX, double* outY, double* outZ,
                                double x, double y, double z) {
  if (!motion || !outX || !outY || !outZ) return RAV_INVALID_ARGUMENT;
  const Matrix3 m = matrixOf(*motion);
  *outX = m[0] * x + m[1] * y + m[2] * z;
  *outY = m[3] * x + m[4] * y + m[5] * z;
  *outZ = m[6] * x + m[7] * y + m[8] * z;
  return RAV_OK;
}

RavStatus Mvec8Real_inv(Mvec8Real* dst, const Mvec8Real* src) {
  if (!dst || !src) return RAV_INVALID_ARGUMENT;
  const Matrix3 m = matrixOf(*src);
  const Matrix3 cofactors = adjugate(m);
  // Expands along the third column, with the cofactors at hand. For diag(2, 2, 1) they are diag(2,
  // 2, 4), the determinant is 4 and the inverse is diag(0.5, 0.5, 1).
  const double determinant = m[5] * cofactors[7] + m[2] * cofactors[6] + m[8] * cofactors[8];
  // The limit is absolute, so it depends on the matrix's scale: a tenth of the scale makes a
  // thousandth of the determinant.
  if (std::abs(determinant) < kNegligible) {
    Mvec8Real_setIdentity(dst);
    return RAV_FAILED;
  }
  setMatrix(*dst, scaled(cofactors, 1 / determinant));
  return RAV_OK;
}

RavStatus Mvec8Real_mult(Mvec8Real* dst, const Mvec8Real* a, const Mvec8Real* b) {
  if (!dst || !a || !b) return RAV_INVALID_ARGUMENT;
  // Applies b first, then a. The product is complete before it is stored, so dst may be a or b.
  setMatrix(*dst, product(matrixOf(*a), matrixOf(*b)));
  return RAV_OK;
}

RavStatus Mvec8Real_normalize(Mvec8Real* dst, const Mvec8Real* src) {
  if (!dst || !src) return RAV_INVALID_ARGUMENT;
  const Matrix3 m = matrixOf(*src);
  // Gives the diagonal unit length: diag(2, 2, 1) becomes diag(2/3, 2/3, 1/3).
  setMatrix(*dst, scaled(m, 1 / RawDouble_sqrt(m[4] * m[4] + m[0] * m[0] + m[8] * m[8])));
  return RAV_OK;
}

RavStatus Mvec8F32_setIdentity(Mvec8F32* motion) {
  *motion = {{kQ15One, 0, 0, 0, kQ15One, 0, 0, 0, kQ15One}};
  return RAV_OK;
}

RavStatus Mvec8F32_trans2D(const Mvec8F32* motion, int32_t* outX, int32_t* outY, int32_t x,
                           int32_t y) {
  // The motion must not be null, as it is read before Mvec8Real_trans2D checks its pointers.
  const Mvec8Real wide = widened(*motion);
  return Mvec8Real_trans2D(&wide, outX, outY, x, y);
}

RavStatus Mvec8F32_trans2DF32(const Mvec8F32* motion, int32_t* outX, int32_t* outY, int32_t x,
                              int32_t y) {
  const Mvec8Real wide = widened(*motion);
  return Mvec8Real_trans2DF32(&wide, outX, outY, x, y);
}

RavStatus Mvec8F32_trans2DReal(const Mvec8F32* motion, double* outX, double* outY, double x,
                               double y) {
  const Mvec8Real wide = widened(*motion);
  return Mvec8Real_trans2DReal(&wide, outX, outY, x, y);
}

RavStatus Mvec8F32_inv(Mvec8F32* dst, const Mvec8F32* src) {
  const std::optional<Matrix3> inverse = inverseEndingIn(kQ15One, matrixOf(widened(*src)));
  // The divisor m[0] * m[4] - m[1] * m[3] was negligible. dst stays as it was, whereas
  // Mvec8Real_inv writes the identity.
  if (!inverse) return RAV_FAILED;
  std::ranges::transform(*inverse, dst->m, roundToInt32);
  dst->m[8] = kQ15One;
  return RAV_OK;
}
