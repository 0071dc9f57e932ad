/** Conversions that change only the depth or the packing of samples.
 *
 *  They convert the size of `src` and take both images to be of the formats in their name. Widening
 *  is a plain shift, so 255 becomes 1020 or 65280. Narrowing rounds to nearest and saturates unless
 *  it is said to truncate. Packing does not mask: 10-bit samples must be below 1024. */
#ifndef QUIETFRAME_IMAGE_DEPTH_H
#define QUIETFRAME_IMAGE_DEPTH_H

#include "quietframe/image/record.h"

RAV_BEGIN_DECLS

/* 4:2:0 semi-planar, in either chroma order, which passes through; and single channels. A narrower
 * or shorter `dst` gives RAV_INVALID_ARGUMENT with nothing written. */

RavStatus ImageYuv420Semiplanar_toYuv10b420Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv420Semiplanar_toYuv10b420Semiplanar);
RavStatus ImageYuv420Semiplanar_toYuv16b420Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv420Semiplanar_toYuv16b420Semiplanar);
RavStatus ImageYuv420Semiplanar_toYuv10bPacked420Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv420Semiplanar_toYuv10bPacked420Semiplanar);
RavStatus ImageYuv10b420Semiplanar_toYuv420Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv10b420Semiplanar_toYuv420Semiplanar);
RavStatus ImageYuv10b420Semiplanar_toYuv10bPacked420Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv10b420Semiplanar_toYuv10bPacked420Semiplanar);
RavStatus ImageYuv16b420Semiplanar_toYuv420Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv16b420Semiplanar_toYuv420Semiplanar);
RavStatus ImageYuv10bPacked420Semiplanar_toYuv10b420Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv10bPacked420Semiplanar_toYuv10b420Semiplanar);
/** Truncates. */
RavStatus ImageYuv10bPacked420Semiplanar_toYuv420Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv10bPacked420Semiplanar_toYuv420Semiplanar);
RavStatus ImageUint8_toUint16(Image* dst, const Image* src) RAV_EXPORT(ImageUint8_toUint16);
/** Truncates. */
RavStatus ImageUint16_toUint8(Image* dst, const Image* src) RAV_EXPORT(ImageUint16_toUint8);

/* Planar 4:2:2 and 4:4:4. The size of `dst` is not checked. */

RavStatus ImageYuv422Planar_toYuv16b422planar(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv422Planar_toYuv16b422planar);
RavStatus ImageYuv444Planar_toYuv16b444Planar(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv444Planar_toYuv16b444Planar);
RavStatus ImageYuv10b422Planar_toYuv16b422planar(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv10b422Planar_toYuv16b422planar);
RavStatus ImageYuv16b422planar_toYuv422Planar(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv16b422planar_toYuv422Planar);
RavStatus ImageYuv16b444Planar_toYuv444Planar(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv16b444Planar_toYuv444Planar);
RavStatus ImageYuv16b422Planar_toYuv10b422planar(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv16b422Planar_toYuv10b422planar);

/* Packed 4:2:2, in the order UYVY only: the others give RAV_UNSUPPORTED, unless `src` has no rows.
 * Packing fills up a row's last group with zeros. The size of `dst` is not checked. */

RavStatus ImageYuv10b422planar_toYuv10bPakced422Interleaved(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv10b422planar_toYuv10bPakced422Interleaved);
RavStatus ImageYuv16b422planar_toYuv10bPakced422Interleaved(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv16b422planar_toYuv10bPakced422Interleaved);
RavStatus ImageYuv10bPacked422Interleaved_toYuv10b422Planar(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv10bPacked422Interleaved_toYuv10b422Planar);
RavStatus ImageYuv10bPacked422Interleaved_toYuv16b422Planar(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv10bPacked422Interleaved_toYuv16b422Planar);

RAV_END_DECLS

#endif
