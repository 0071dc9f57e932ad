/** Elementary functions on doubles. The library links no math library: these are defined by their
 *  polynomials, are good to about 1e-15, and give the same bits on every processor. */
#ifndef QUIETFRAME_FOUNDATION_RAW_DOUBLE_H
#define QUIETFRAME_FOUNDATION_RAW_DOUBLE_H

#include "quietframe/base.h"

RAV_BEGIN_DECLS

/** 2^x; exact for whole x. */
double RawDouble_exp2(double x) RAV_EXPORT(RawDouble_exp2);

/** Minus infinity for 0, NaN for a negative x. */
double RawDouble_log2(double x) RAV_EXPORT(RawDouble_log2);

/** e^x. */
double RawDouble_exp(double x) RAV_EXPORT(RawDouble_exp);

/** The natural logarithm. */
double RawDouble_log(double x) RAV_EXPORT(RawDouble_log);

/** 2^(log2(x) / 2), so not exact even for squares: 81 gives just under 9. */
double RawDouble_sqrt(double x) RAV_EXPORT(RawDouble_sqrt);

/** The cube root, of negative numbers too. */
double RawDouble_cbrt(double x) RAV_EXPORT(RawDouble_cbrt);

/** x^y for x > 0. A base of 0 gives 0 for y > 0, a negative base NaN. */
double RawDouble_incomplete_pow(double x, double y) RAV_EXPORT(RawDouble_incomplete_pow);

/** sqrt(x^2 + y^2) without overflow in the squares. */
double RawDouble_hypot(double x, double y) RAV_EXPORT(RawDouble_hypot);

/** Angles are in radians. */
double RawDouble_cos(double x) RAV_EXPORT(RawDouble_cos);
double RawDouble_sin(double x) RAV_EXPORT(RawDouble_sin);
double RawDouble_tan(double x) RAV_EXPORT(RawDouble_tan);
double RawDouble_atan(double x) RAV_EXPORT(RawDouble_atan);

/** The angle of the point (x, y), from -pi to pi. */
double RawDouble_atan2(double y, double x) RAV_EXPORT(RawDouble_atan2);

/** NaN for |x| > 1. */
double RawDouble_asin(double x) RAV_EXPORT(RawDouble_asin);
double RawDouble_acos(double x) RAV_EXPORT(RawDouble_acos);

/** The hyperbolic functions. */
double RawDouble_sinh(double x) RAV_EXPORT(RawDouble_sinh);
double RawDouble_cosh(double x) RAV_EXPORT(RawDouble_cosh);
double RawDouble_tanh(double x) RAV_EXPORT(RawDouble_tanh);

/** The exact ceiling and floor. */
double RawDouble_ceil(double x) RAV_EXPORT(RawDouble_ceil);
double RawDouble_floor(double x) RAV_EXPORT(RawDouble_floor);

/** Adds a half away from zero, then truncates. The sum is rounded: 0.49999999999999994 gives 1. */
double RawDouble_round(double x) RAV_EXPORT(RawDouble_round);

/** The spacing of doubles at x. */
double RawDouble_ulp(double x) RAV_EXPORT(RawDouble_ulp);

/** floor(sqrt(n)), exactly; 0 for a negative n. */
int32_t isqrt(int32_t n) RAV_EXPORT(isqrt);

RAV_END_DECLS

#endif
