/** Arithmetic on the samples of plane 0.
 *
 *  The formats of the destination and of the first source select the arithmetic; a pair that an
 *  operation does not list gives RAV_INVALID_ARGUMENT. A format named alone is that of both, and
 *  "semi-planar" is YUV420_SEMIPLANAR or YVU420_SEMIPLANAR. A second source is read like the first.
 *  The destination may be a source of the same format.
 *
 *  INT32 results wrap. FLOAT is IEEE single precision: subnormals are kept and nothing is fused. */
#ifndef QUIETFRAME_IMAGEPROC_ARITHMETIC_H
#define QUIETFRAME_IMAGEPROC_ARITHMETIC_H

#include "quietframe/imageproc/object.h"

RAV_BEGIN_DECLS

/** |src|: INT32, FLOAT, INT32 from UINT8, and UINT8 from INT32 (the low byte). */
RavStatus ImageProc_abs(ImageProc* proc, Image* dst, const Image* src) RAV_EXPORT(ImageProc_abs);

/** src1 + src2: UINT8, semi-planar, INT32, FLOAT, UINT8 from semi-planar, and INT32 from UINT8.
 *  8-bit results wrap. FLOAT runs in bands. */
RavStatus ImageProc_add(ImageProc* proc, Image* dst, const Image* src1, const Image* src2)
    RAV_EXPORT(ImageProc_add);

/** dst + src1 * src2: FLOAT, in bands. */
RavStatus ImageProc_mla(ImageProc* proc, Image* dst, const Image* src1, const Image* src2)
    RAV_EXPORT(ImageProc_mla);

/** src1 - src2: UINT8, semi-planar, UINT16, INT32, FLOAT, UINT8 from YUV420_SEMIPLANAR, and INT32
 *  from UINT8. Differences of unsigned samples stop at 0, in INT32 too. FLOAT runs in bands. */
RavStatus ImageProc_sub(ImageProc* proc, Image* dst, const Image* src1, const Image* src2)
    RAV_EXPORT(ImageProc_sub);

/** |src1 - src2|: UINT8, semi-planar, UINT16, INT32, FLOAT, and INT32 from UINT8.
 *
 *  UINT8 from semi-planar is the colour distance instead, in bands: the largest difference in R, G
 *  or B, up to 255. The last column of an odd width repeats its left neighbour. */
RavStatus ImageProc_abssub(ImageProc* proc, Image* dst, const Image* src1, const Image* src2)
    RAV_EXPORT(ImageProc_abssub);

/** src1 * src2: UINT8 (wraps), UINT16 (saturates), INT32, FLOAT, and INT32 from UINT8. FLOAT runs
 *  in bands. */
RavStatus ImageProc_mul(ImageProc* proc, Image* dst, const Image* src1, const Image* src2)
    RAV_EXPORT(ImageProc_mul);

/** src1 / src2: INT32 (toward zero; a divisor of 0 gives 0), and FLOAT in bands. */
RavStatus ImageProc_div(ImageProc* proc, Image* dst, const Image* src1, const Image* src2)
    RAV_EXPORT(ImageProc_div);

/** The larger sample: UINT8, INT32, FLOAT, and INT32 from UINT8. A NaN on either side gives src2.
 */
RavStatus ImageProc_max(ImageProc* proc, Image* dst, const Image* src1, const Image* src2)
    RAV_EXPORT(ImageProc_max);

/** The smaller sample: UINT8, UINT16, INT32 and FLOAT in bands, and INT32 from UINT8. A NaN on
 *  either side gives src2. */
RavStatus ImageProc_min(ImageProc* proc, Image* dst, const Image* src1, const Image* src2)
    RAV_EXPORT(ImageProc_min);

/* With one value, on the calling thread: UINT8, UINT16, INT32, FLOAT, and INT32 from UINT8.
 *
 * Integer formats add 0.00001 to the value (ImageProc_n_mul: 0.000000001) and truncate it toward
 * zero, so -1 counts as 0 and -2 as -1. They compute modulo 2^32, and UINT8 and UINT16 then
 * saturate unless noted. */

/** src - value. */
RavStatus ImageProc_n_sub(ImageProc* proc, Image* dst, const Image* src, float value)
    RAV_EXPORT(ImageProc_n_sub);
/** value - src. Not for UINT16. */
RavStatus ImageProc_n_subr(ImageProc* proc, Image* dst, const Image* src, float value)
    RAV_EXPORT(ImageProc_n_subr);
/** src + value. UINT16 wraps. */
RavStatus ImageProc_n_add(ImageProc* proc, Image* dst, const Image* src, float value)
    RAV_EXPORT(ImageProc_n_add);
/** src * value. */
RavStatus ImageProc_n_mul(ImageProc* proc, Image* dst, const Image* src, float value)
    RAV_EXPORT(ImageProc_n_mul);
/** The larger of the two; UINT8 and UINT16 keep its low bits. A NaN on either side gives value. */
RavStatus ImageProc_n_max(ImageProc* proc, Image* dst, const Image* src, float value)
    RAV_EXPORT(ImageProc_n_max);
/** The smaller of the two, likewise. */
RavStatus ImageProc_n_min(ImageProc* proc, Image* dst, const Image* src, float value)
    RAV_EXPORT(ImageProc_n_min);

/** Shifts right by `shift` bits, or left when it is negative, and keeps the bits that fit the
 *  destination. INT32 keeps its sign on the way right. From 32 bits on, all are shifted out.
 *
 *  UINT8 and UINT16 from UINT8, UINT16 or INT32; INT32 from UINT8 or INT32; UINT16 and INT32 from
 *  semi-planar. Pairs with UINT16 and without INT32 run in bands. */
RavStatus ImageProc_n_shift(ImageProc* proc, Image* dst, const Image* src, int32_t shift)
    RAV_EXPORT(ImageProc_n_shift);

RAV_END_DECLS

#endif
