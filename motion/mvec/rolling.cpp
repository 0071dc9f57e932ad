// MvecRolling: a parabola in y for each axis.
#include "foundation/math/integer.h"
#include "foundation/math/soft_double.h"
#include "foundation/memory/allocate.h"
#include "quietframe/motion/affine.h"

using namespace qf;

namespace {

// Where the three coefficients of an axis start.
constexpr int kX = 0, kY = 3;

Soft valueAt(const MvecRolling& motion, int axis, int32_t y) {
  const Double* c = motion.c + axis;
  // The square is an integer product, exact while it fits in 32 bits, up to |y| = 46340.
  return Soft{c[0]} * Soft::of(wrappingMul(y, y)) + Soft{c[1]} * Soft::of(y) + Soft{c[2]};
}

Soft slopeAt(const MvecRolling& motion, int axis, int32_t y) {
  const Double* c = motion.c + axis;
  return Soft::of(2) * Soft{c[0]} * Soft::of(y) + Soft{c[1]};
}

}  // namespace

MvecRolling* create_MvecRolling(Env* env) { return allocate<MvecRolling>(env, 1); }

RavStatus destroy_MvecRolling(Env* env, MvecRolling* motion) {
  return motion ? Heap2_free(env, motion) : RAV_OK;
}

RavStatus MvecRolling_copy(MvecRolling* dst, const MvecRolling* src) {
  *dst = *src;
  return RAV_OK;
}

// The x parabola is an offset that MvecRolling_trans adds to x, but the y parabola is the new y
// itself, hence the slope of 1 for y alone.
RavStatus MvecRolling_setIdentity(MvecRolling* motion) {
  *motion = {{0, 0, 0, 0, Int32ToDouble(1), 0}};
  return RAV_OK;
}

RavStatus MvecRolling_setZero(MvecRolling* motion) {
  *motion = {};
  return RAV_OK;
}

RavStatus MvecRolling_shift(MvecRolling* motion, int32_t dx, int32_t dy) {
  motion->c[2] = Double_add(motion->c[2], Int32ToDouble(dx));
  motion->c[5] = Double_add(motion->c[5], Int32ToDouble(dy));
  return RAV_OK;
}

RavStatus MvecRolling_trans(const MvecRolling* motion, int32_t* outX, int32_t* outY, int32_t x,
                            int32_t y) {
  *outX = (valueAt(*motion, kX, y) + Soft::of(x)).toInt32();
  *outY = valueAt(*motion, kY, y).toInt32();
  return RAV_OK;
}

// Rewrites both parabolas about the new origin: slope and value there become the last two
// coefficients, so {1, 0, 0} at y = 3 gives {1, 6, 9}. The y axis also loses y because its output
// is measured from the new origin; x cancels out and is not needed.
RavStatus MvecRolling_changeOrigin(MvecRolling* motion, int32_t /*x*/, int32_t y) {
  const MvecRolling old = *motion;
  *motion = {{old.c[kX], slopeAt(old, kX, y).bits, valueAt(old, kX, y).bits, old.c[kY],
              slopeAt(old, kY, y).bits, (valueAt(old, kY, y) - Soft::of(y)).bits}};
  return RAV_OK;
}

RavStatus MvecRolling_scale(MvecRolling* motion, int32_t scaleX, int32_t scaleY) {
  if (scaleX == 0 || scaleY == 0) return RAV_INVALID_ARGUMENT;
  const Soft fx = Soft::of(scaleX) / Soft::of(kQ15One), fy = Soft::of(scaleY) / Soft::of(kQ15One);
  Double* c = motion->c;
  // y comes in scaled by fy, and the results go out scaled by fx and fy. On the y axis the two
  // meet, so c[4] needs no change.
  c[0] = (Soft{c[0]} * fx / (fy * fy)).bits;
  c[1] = (Soft{c[1]} * fx / fy).bits;
  c[2] = (Soft{c[2]} * fx).bits;
  c[3] = (Soft{c[3]} / fy).bits;
  c[5] = (Soft{c[5]} * fy).bits;
  return RAV_OK;
}

RavStatus MvecRolling_mult(MvecRolling* /*dst*/, const MvecRolling* /*a*/,
                           const MvecRolling* /*b*/) {
  // A parabola of a parabola is in general of fourth degree in y, which three coefficients cannot
  // hold. dst is left alone.
  return RAV_UNSUPPORTED;
}
