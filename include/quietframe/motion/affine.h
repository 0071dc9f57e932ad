/** Affine motions in fixed point, and the motion of a rolling shutter. A motion maps a point of the
 *  base image to the same point in another image.
 *
 *  The caller owns every record, and a destination may be one of the sources. Integer arithmetic
 *  wraps at 32 bits. Pointers are tested only where that is said. */
#ifndef QUIETFRAME_MOTION_AFFINE_H
#define QUIETFRAME_MOTION_AFFINE_H

#include "quietframe/foundation/env.h"
#include "quietframe/foundation/soft_double.h"

RAV_BEGIN_DECLS

/** Maps (x, y) to (m0 x + m1 y + m2, m3 x + m4 y + m5). All six are Q15. */
typedef struct Mvec6F32 {
  int32_t m[6];
} Mvec6F32;

/** An uninitialised record from the arena, or NULL. */
Mvec6F32* create_Mvec6F32(Env* env) RAV_EXPORT(create_Mvec6F32);

/** Frees a record, if there is one. Returns 1. */
int32_t destroy_Mvec6F32(Env* env, Mvec6F32* motion) RAV_EXPORT(destroy_Mvec6F32);

RavStatus Mvec6F32_copy(Mvec6F32* dst, const Mvec6F32* src) RAV_EXPORT(Mvec6F32_copy);
RavStatus Mvec6F32_setIdentity(Mvec6F32* motion) RAV_EXPORT(Mvec6F32_setIdentity);
RavStatus Mvec6F32_setZero(Mvec6F32* motion) RAV_EXPORT(Mvec6F32_setZero);

/** Adds whole pixels to the translation. */
RavStatus Mvec6F32_shift(Mvec6F32* motion, int32_t dx, int32_t dy) RAV_EXPORT(Mvec6F32_shift);

/** Maps a pixel. Halves are rounded up. */
RavStatus Mvec6F32_trans(const Mvec6F32* motion, int32_t* outX, int32_t* outY, int32_t x, int32_t y)
    RAV_EXPORT(Mvec6F32_trans);

/** The same motion in coordinates whose origin lies at (x, y). */
RavStatus Mvec6F32_changeOrigin(Mvec6F32* motion, int32_t x, int32_t y)
    RAV_EXPORT(Mvec6F32_changeOrigin);

/** The same motion in coordinates that are multiplied by Q15 factors. A factor of 0 gives
 *  RAV_INVALID_ARGUMENT. */
RavStatus Mvec6F32_scale(Mvec6F32* motion, int32_t scaleX, int32_t scaleY)
    RAV_EXPORT(Mvec6F32_scale);

/** The product a b, which applies `b` first; RAV_INVALID_ARGUMENT for a null pointer. `mult` drops
 *  five bits of every factor. `mult2` and `mult3` keep those of the linear entries, which must be
 *  below about 1.4; of a translation, `mult2` drops ten bits, and `mult3` five. `mult` and `mult3`
 *  wrap where `b` shifts by 2048 pixels, `mult3` far sooner when `a` rotates. */
RavStatus Mvec6F32_mult(Mvec6F32* dst, const Mvec6F32* a, const Mvec6F32* b)
    RAV_EXPORT(Mvec6F32_mult);
RavStatus Mvec6F32_mult2(Mvec6F32* dst, const Mvec6F32* a, const Mvec6F32* b)
    RAV_EXPORT(Mvec6F32_mult2);
RavStatus Mvec6F32_mult3(Mvec6F32* dst, const Mvec6F32* a, const Mvec6F32* b)
    RAV_EXPORT(Mvec6F32_mult3);

/** The product, through Double. */
RavStatus Mvec6F32_multDouble(Mvec6F32* dst, const Mvec6F32* a, const Mvec6F32* b)
    RAV_EXPORT(Mvec6F32_multDouble);

/** The inverse, to about nine bits and from the translation rounded to whole pixels. Gives
 *  RAV_INVALID_ARGUMENT for a null pointer, and RAV_FAILED, with nothing written, when singular. */
RavStatus Mvec6F32_inv(Mvec6F32* dst, const Mvec6F32* src) RAV_EXPORT(Mvec6F32_inv);

/** The inverse through Double, with the same statuses. */
RavStatus Mvec6F32_inv2(Mvec6F32* dst, const Mvec6F32* src) RAV_EXPORT(Mvec6F32_inv2);

/** Mvec6F32_mult2 of `a` and Mvec6F32_inv of `b`. */
RavStatus Mvec6F32_div(Mvec6F32* dst, const Mvec6F32* a, const Mvec6F32* b)
    RAV_EXPORT(Mvec6F32_div);

/** Maps (x, y) to (x + c0 y^2 + c1 y + c2, c3 y^2 + c4 y + c5), in pixels. */
typedef struct MvecRolling {
  Double c[6];
} MvecRolling;

/** An uninitialised record from the arena, or NULL. */
MvecRolling* create_MvecRolling(Env* env) RAV_EXPORT(create_MvecRolling);

/** Frees a record, if there is one. Returns RAV_OK. */
RavStatus destroy_MvecRolling(Env* env, MvecRolling* motion) RAV_EXPORT(destroy_MvecRolling);

RavStatus MvecRolling_copy(MvecRolling* dst, const MvecRolling* src) RAV_EXPORT(MvecRolling_copy);
RavStatus MvecRolling_setIdentity(MvecRolling* motion) RAV_EXPORT(MvecRolling_setIdentity);
RavStatus MvecRolling_setZero(MvecRolling* motion) RAV_EXPORT(MvecRolling_setZero);

/** Adds whole pixels to the translation. */
RavStatus MvecRolling_shift(MvecRolling* motion, int32_t dx, int32_t dy)
    RAV_EXPORT(MvecRolling_shift);

/** Maps a pixel. The results are truncated toward zero. */
RavStatus MvecRolling_trans(const MvecRolling* motion, int32_t* outX, int32_t* outY, int32_t x,
                            int32_t y) RAV_EXPORT(MvecRolling_trans);

/** The same motion in coordinates whose origin lies at (x, y). */
RavStatus MvecRolling_changeOrigin(MvecRolling* motion, int32_t x, int32_t y)
    RAV_EXPORT(MvecRolling_changeOrigin);

/** The same motion in coordinates that are multiplied by Q15 factors. A factor of 0 gives
 *  RAV_INVALID_ARGUMENT. */
RavStatus MvecRolling_scale(MvecRolling* motion, int32_t scaleX, int32_t scaleY)
    RAV_EXPORT(MvecRolling_scale);

/** RAV_UNSUPPORTED: two such motions do not make a third. */
RavStatus MvecRolling_mult(MvecRolling* dst, const MvecRolling* a, const MvecRolling* b)
    RAV_EXPORT(MvecRolling_mult);

RAV_END_DECLS

#endif
