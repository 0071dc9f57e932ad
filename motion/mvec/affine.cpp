/*
 * Composes, inverts and applies affine motions held as two rows of three Q15 integers, the third
 * of each row being the translation. Entries are loaded into wrapping integers or software
 * doubles, and results are written only once they are computed, so a destination may also be an
 * operand. The products and inverses come in variants that drop different bits, so exchanging one
 * for another changes results. Products and inverses reject null pointers; the simpler operations
 * require valid ones.
 */
#include "quietframe/motion/affine.h"

#include <array>

#include "foundation/math/integer.h"
#include "foundation/math/soft_double.h"
#include "foundation/memory/allocate.h"

using namespace qf;

namespace {

using Entries = std::array<Wrapping, 6>;

Entries entriesOf(const Mvec6F32& motion) {
  const int32_t* m = motion.m;
  return {m[0], m[1], m[2], m[3], m[4], m[5]};
}

Status store(Mvec6F32& motion, const Entries& entries) {
  for (int i = 0; i < 6; ++i) motion.m[i] = entries[i].value;
  return RAV_OK;
}

/// The products differ in where they drop bits. Both functions give a1 b1 + a2 b2 in Q15: `linear`
/// for a linear entry, and `shift` for a translation, where a1 is from the diagonal.
template <class Linear, class Shift>
Status multiply(Mvec6F32* dst, const Mvec6F32* left, const Mvec6F32* right, Linear linear,
                Shift shift) {
  if (!dst || !left || !right) return RAV_INVALID_ARGUMENT;
  const Entries a = entriesOf(*left), b = entriesOf(*right);
  // This is the matrix product left * right, so the right motion acts first. The second row passes
  // a[4] before a[3] because the shift functions treat their diagonal factor differently from the
  // other.
  return store(*dst, {linear(a[0], b[0], a[1], b[3]), linear(a[0], b[1], a[1], b[4]),
                      a[2] + shift(a[0], b[2], a[1], b[5]), linear(a[3], b[0], a[4], b[3]),
                      linear(a[3], b[1], a[4], b[4]), a[5] + shift(a[4], b[5], a[3], b[2])});
}

Wrapping coarseSum(Wrapping a1, Wrapping b1, Wrapping a2, Wrapping b2) {
  // Q10 times Q10 is Q20, shifted back to Q15: 1024 * 1024 >> 5 = 32768. The low five bits of each
  // factor are lost, so an entry of 31 counts as 0. With a factor of 1.0, the other must stay
  // below 2048.
  return (((a1 >> 5) * (b1 >> 5)) >> 5) + (((a2 >> 5) * (b2 >> 5)) >> 5);
}

Wrapping fullSum(Wrapping a1, Wrapping b1, Wrapping a2, Wrapping b2) {
  // Keeps every bit until the one final shift, but the Q30 sum wraps once it reaches 2.0. That
  // suits linear entries, not translations in pixels.
  return (a1 * b1 + a2 * b2) >> 15;
}

Wrapping shiftSumInQ5(Wrapping a1, Wrapping b1, Wrapping a2, Wrapping b2) {
  // Translations are cut to 1/32 pixel, which leaves room for large ones; the off-diagonal factor
  // a2 keeps all its bits.
  return (b1 >> 10) * (a1 >> 5) + (((b2 >> 10) * a2) >> 5);
}

Wrapping shiftSumInQ10(Wrapping a1, Wrapping b1, Wrapping a2, Wrapping b2) {
  // Translations keep 1/1024 pixel in the diagonal term. The price is the full product b2 * a2,
  // which must stay below 2.0: with a shift of 100 pixels, a2 must be under 0.02.
  return ((b1 >> 5) * (a1 >> 5) + ((b2 * a2) >> 10)) >> 5;
}

Soft soft(Wrapping q15) { return Soft::ofQ15(q15.value); }

Wrapping softSum(Wrapping a1, Wrapping b1, Wrapping a2, Wrapping b2) {
  return (soft(a1) * soft(b1) + soft(a2) * soft(b2)).toQ15();
}

template <int kBits>
Wrapping rounded(Wrapping value) {
  // Halves go up: with three bits, 4 gives 1 and -4 gives 0.
  return (value + (1 << (kBits - 1))) >> kBits;
}

}  // namespace

Mvec6F32* create_Mvec6F32(Env* env) { return allocate<Mvec6F32>(env, 1); }

// Accepts null, and answers 1 in either case.
int32_t destroy_Mvec6F32(Env* env, Mvec6F32* motion) {
  if (motion) Heap2_free(env, motion);
  return 1;
}

RavStatus Mvec6F32_copy(Mvec6F32* dst, const Mvec6F32* src) { return store(*dst, entriesOf(*src)); }

RavStatus Mvec6F32_setIdentity(Mvec6F32* motion) {
  return store(*motion, {kQ15One, 0, 0, 0, kQ15One, 0});
}

RavStatus Mvec6F32_setZero(Mvec6F32* motion) { return store(*motion, {}); }

RavStatus Mvec6F32_shift(Mvec6F32* motion, int32_t dx, int32_t dy) {
  // dx and dy are whole pixels; from 65536 on, the Q15 value wraps.
  motion->m[2] = wrappingAdd(motion->m[2], wrappingMul(dx, kQ15One));
  motion->m[5] = wrappingAdd(motion->m[5], wrappingMul(dy, kQ15One));
  return RAV_OK;
}

RavStatus Mvec6F32_trans(const Mvec6F32* motion, int32_t* outX, int32_t* outY, int32_t x,
                         int32_t y) {
  // Takes whole pixels and rounds to the nearest: the identity with a translation of 16384 (half a
  // pixel) sends x = 3 to 4.
  const Entries m = entriesOf(*motion);
  *outX = rounded<15>(m[0] * x + m[1] * y + m[2]).value;
  *outY = rounded<15>(m[3] * x + m[4] * y + m[5]).value;
  return RAV_OK;
}

RavStatus Mvec6F32_changeOrigin(Mvec6F32* motion, int32_t x, int32_t y) {
  Entries m = entriesOf(*motion);
  // Moving the origin to (x, y) adds (M - I)(x, y) to the translation. With m[0] = 1.5 and x = 10
  // that is 16384 * 10, or 5 pixels.
  m[2] = m[2] + (m[0] - kQ15One) * x + m[1] * y;
  m[5] = m[5] + m[3] * x + (m[4] - kQ15One) * y;
  return store(*motion, m);
}

RavStatus Mvec6F32_scale(Mvec6F32* motion, int32_t scaleX, int32_t scaleY) {
  if (scaleX == 0 || scaleY == 0) return RAV_INVALID_ARGUMENT;
  const Entries m = entriesOf(*motion);
  const Wrapping sx = scaleX, sy = scaleY;
  // The scales are Q15 and their ratio is Q8. With scaleX 2.0 and scaleY 1.0 the ratios are 512
  // and 128, so m[1] doubles and m[3] halves. Diagonal entries do not depend on the scale.
  return store(*motion, {m[0], (sx * 256 / sy * m[1]) >> 8, (sx >> 7) * (m[2] >> 8),
                         (sy * 256 / sx * m[3]) >> 8, m[4], (sy >> 7) * (m[5] >> 8)});
}

RavStatus Mvec6F32_mult(Mvec6F32* dst, const Mvec6F32* a, const Mvec6F32* b) {
  return multiply(dst, a, b, coarseSum, coarseSum);
}

RavStatus Mvec6F32_mult2(Mvec6F32* dst, const Mvec6F32* a, const Mvec6F32* b) {
  return multiply(dst, a, b, fullSum, shiftSumInQ5);
}

RavStatus Mvec6F32_mult3(Mvec6F32* dst, const Mvec6F32* a, const Mvec6F32* b) {
  return multiply(dst, a, b, fullSum, shiftSumInQ10);
}

RavStatus Mvec6F32_multDouble(Mvec6F32* dst, const Mvec6F32* a, const Mvec6F32* b) {
  return multiply(dst, a, b, softSum, softSum);
}

RavStatus Mvec6F32_inv(Mvec6F32* dst, const Mvec6F32* src) {
  if (!dst || !src) return RAV_INVALID_ARGUMENT;
  const Entries s = entriesOf(*src);
  // Q12 times Q12 is Q24, matched by the Q30 product rounded by 6 bits. A determinant of 1.0
  // becomes 2^21; one too small for Q21 counts as singular.
  const Wrapping determinantQ21 =
      (rounded<3>(s[0]) * rounded<3>(s[4]) - rounded<6>(s[1] * s[3])) >> 3;
  if (determinantQ21.value == 0) return RAV_FAILED;

  // For a determinant of 1.0 this is 512. The quotient is coarse: 1.001 already gives 511.
  const Wrapping reciprocalQ9 = (1 << 30) / determinantQ21;
  const Wrapping r0 = rounded<9>(reciprocalQ9 * s[4]), r1 = -rounded<9>(reciprocalQ9 * s[1]);
  const Wrapping r3 = -rounded<9>(reciprocalQ9 * s[3]), r4 = rounded<9>(reciprocalQ9 * s[0]);
  // Translations are rounded to whole pixels so that their products with Q15 entries stay in Q15.
  // A shift of 0.4 pixel therefore vanishes from the inverse.
  const Wrapping x = rounded<15>(s[2]), y = rounded<15>(s[5]);
  return store(*dst, {r0, r1, -(r0 * x + r1 * y), r3, r4, -(r3 * x + r4 * y)});
}

RavStatus Mvec6F32_inv2(Mvec6F32* dst, const Mvec6F32* src) {
  if (!dst || !src) return RAV_INVALID_ARGUMENT;
  const Entries s = entriesOf(*src);
  const Soft determinant = soft(s[0]) * soft(s[4]) - soft(s[1]) * soft(s[3]);
  if (determinant.isZero()) return RAV_FAILED;

  const Soft reciprocal = Soft::of(1) / determinant;
  const Soft e0 = soft(s[4]) * reciprocal, e1 = -(soft(s[1]) * reciprocal);
  const Soft e3 = -(soft(s[3]) * reciprocal), e4 = soft(s[0]) * reciprocal;
  // Uses the unrounded linear entries and keeps fractions of a pixel, unlike the integer inverse.
  const Soft e2 = -(e0 * soft(s[2]) + e1 * soft(s[5])), e5 = -(e3 * soft(s[2]) + e4 * soft(s[5]));
  *dst = {{e0.toQ15(), e1.toQ15(), e2.toQ15(), e3.toQ15(), e4.toQ15(), e5.toQ15()}};
  return RAV_OK;
}

RavStatus Mvec6F32_div(Mvec6F32* dst, const Mvec6F32* a, const Mvec6F32* b) {
  if (!dst || !a) return RAV_INVALID_ARGUMENT;
  Mvec6F32 inverse;
  // A null or singular b is reported from here, with dst untouched. The result, applied after b,
  // gives a, within the rounding of the integer inverse.
  RETURN_IF_FAILED(Mvec6F32_inv(&inverse, b));
  return Mvec6F32_mult2(dst, a, &inverse);
}
