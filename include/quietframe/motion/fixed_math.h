/** Elementary functions in Q15, from interpolated tables. Angles are radians: pi is 102944.
 *  Where a function negates its argument, -2^31 counts as -(2^31 - 1). */
#ifndef QUIETFRAME_MOTION_FIXED_MATH_H
#define QUIETFRAME_MOTION_FIXED_MATH_H

#include "quietframe/base.h"

RAV_BEGIN_DECLS

/** Good to two units for angles up to 62 radians in magnitude; larger ones wrap. */
int32_t mi_lsm_sin(int32_t angle) RAV_EXPORT(mi_lsm_sin);
void mi_lsm_sincos(int32_t* sine, int32_t* cosine, int32_t angle) RAV_EXPORT(mi_lsm_sincos);

/** Saturates at the poles. */
int32_t mi_lsm_tan(int32_t angle) RAV_EXPORT(mi_lsm_tan);

int32_t mi_lsm_tanh(int32_t a) RAV_EXPORT(mi_lsm_tanh);

/** An argument beyond 1.0 counts as 1.0. */
int32_t mi_lsm_asin(int32_t a) RAV_EXPORT(mi_lsm_asin);

/** The angle of the point (x, y), in any common unit, from -pi to pi. */
int32_t mi_lsm_atan2(int32_t y, int32_t x) RAV_EXPORT(mi_lsm_atan2);

/** The natural logarithm; -2^31 for 0, and 0 for a negative argument. */
int32_t mi_lsm_log(int32_t a) RAV_EXPORT(mi_lsm_log);

/** floor(sqrt(n)), exactly: a Q30 argument gives a Q15 root. */
uint32_t mi_lsm_sqrt(uint32_t n) RAV_EXPORT(mi_lsm_sqrt);

/** 1 / sqrt(x); up to 2.4 percent low just below a power of two. x is limited to 2^31 - 1. */
uint32_t mi_lsm_invsqrt(uint32_t x) RAV_EXPORT(mi_lsm_invsqrt);

RAV_END_DECLS

#endif
