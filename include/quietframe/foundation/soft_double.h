/** Double arithmetic in integer operations, and two look-up functions.
 *
 *  This is not IEEE arithmetic. A product is formed from significands rounded to 32 bits, a
 *  quotient has 32 or 33 significant bits, and a sum drops what alignment shifts out. There are no
 *  subnormal numbers. Overflow and invalid operands (every NaN pattern of either sign) give the
 *  invalid pattern, except where a function below says otherwise, +-0x7FF0000000000001. Infinities
 * act as in arithmetic, and outweigh an invalid operand in sums, differences and products: x - inf
 * is -inf, inf - inf and inf / inf are invalid, a finite x / inf is a zero; but inf * 0 is inf. */
#ifndef QUIETFRAME_FOUNDATION_SOFT_DOUBLE_H
#define QUIETFRAME_FOUNDATION_SOFT_DOUBLE_H

#include "quietframe/base.h"

RAV_BEGIN_DECLS

/** A bit pattern in the layout of IEEE binary64. */
typedef uint64_t Double;

/** Infinities of unlike signs give the invalid pattern with the sign of `a`. */
Double Double_add(Double a, Double b) RAV_EXPORT(Double_add);

/** A zero `a` gives -b, so 0 - 0 is -0. Infinities of like signs give the invalid pattern with the
 *  sign of `a`. */
Double Double_sub(Double a, Double b) RAV_EXPORT(Double_sub);

Double Double_mul(Double a, Double b) RAV_EXPORT(Double_mul);

/** A zero `b` gives an infinity, even when `a` is zero. A finite `a` over an infinity gives a zero
 *  with the quotient's sign, an invalid `a` the invalid pattern; an infinity over an invalid `b`
 *  gives an infinity. */
Double Double_div(Double a, Double b) RAV_EXPORT(Double_div);

/** 1 or 0. All patterns are ordered, and -0 is less than +0. */
int32_t Double_isLessThan(Double a, Double b) RAV_EXPORT(Double_isLessThan);

/** a 2^k. A zero, infinite or invalid `a` is returned as it is. */
Double Double_mul2(Double a, int32_t k) RAV_EXPORT(Double_mul2);

/** Minus infinity when the sign bit is set. */
Double Double_sqrt(Double a) RAV_EXPORT(Double_sqrt);

/** Radians. The angle is first brought within 2 pi by taking off pi 2^30, pi 2^20, pi 2^10 and
 *  then 2 pi as often as each fits, and every difference drops the bits below the angle's last
 *  place. These errors add up, so that the result is within about 1e-8 of the true value up to
 *  1e5, 3e-8 to 1e6, 3e-7 to 1e8, 2e-5 to 1e9, 3e-4 to 1e11, 0.02 to 1e12 and 0.2 to 2^40 pi
 *  (3.45e12); the sine of 0 is -6e-9. An angle beyond 2^40 pi counts as 0 in the cosine, which is
 *  then 1. The sine is the cosine of the angle less pi/2: it is 1 from 2^40 pi + 1.5713 up and
 *  from -(2^40 pi - 1.5698) down, and follows the reduction short of those (0.30 at 2^40 pi + 0.5).
 *  An infinite or invalid angle gives the invalid pattern. */
Double Double_cos(Double x) RAV_EXPORT(Double_cos);
Double Double_sin(Double x) RAV_EXPORT(Double_sin);

/** Good to about 1e-5 of the result: 1 gives 2.718254. Invalid from about 709.78, where the result
 *  overflows, and 0 below -708. Minus infinity gives 0, plus infinity and an invalid x the invalid
 *  pattern. */
Double Double_exp(Double x) RAV_EXPORT(Double_exp);

/** The natural logarithm of every positive finite x, within about 1e-5 of it, an error that does
 *  not shrink where the logarithm is near 0; invalid for any other x. */
Double Double_log(Double x) RAV_EXPORT(Double_log);

/** x^y as exp(y log x). The error of the logarithm is multiplied by y, so the result is within a
 *  factor of about e^(1e-5 (1 + |y|)) of x^y: within 1e-5 (1 + |y|) of it only while that is small
 *  (0.999998727^1e5 gives 2.45 for 0.88). 0 where the result is below e^-708, invalid where it
 *  overflows; an infinite y gives one or the other. An invalid y gives the invalid pattern; else a
 *  base of +0 gives +0, and any other that has no logarithm the invalid pattern. */
Double Double_pow(Double x, Double y) RAV_EXPORT(Double_pow);

/** Exact up to 53 significant bits; further ones are dropped. F32 is Q15. */
Double Int32ToDouble(int32_t n) RAV_EXPORT(Int32ToDouble);
Double Uint32ToDouble(uint32_t n) RAV_EXPORT(Uint32ToDouble);
Double Int64ToDouble(int64_t n) RAV_EXPORT(Int64ToDouble);
Double Uint64ToDouble(uint64_t n) RAV_EXPORT(Uint64ToDouble);
Double F32ToDouble(int32_t q) RAV_EXPORT(F32ToDouble);

/** Truncate toward zero; the unsigned ones ignore the sign. They do not saturate: a value out of
 *  range gives its low bits. */
int32_t DoubleToInt32(Double a) RAV_EXPORT(DoubleToInt32);
uint32_t DoubleToUint32(Double a) RAV_EXPORT(DoubleToUint32);
int64_t DoubleToInt64(Double a) RAV_EXPORT(DoubleToInt64);
uint64_t DoubleToUint64(Double a) RAV_EXPORT(DoubleToUint64);
int32_t DoubleToF32(Double a) RAV_EXPORT(DoubleToF32);

/** The cosine in Q15 of an angle in Q15 radians, which is cut down to 1/2048 of a turn. */
int32_t getCOS(int32_t angle) RAV_EXPORT(getCOS);

/** The arc sine of i / 1024 in whole tenths of a degree; 0 for an i above 1024. */
int32_t getASIN(uint32_t i) RAV_EXPORT(getASIN);

RAV_END_DECLS

#endif
