/** YUV to RGB, by full-range BT.601.
 *
 *  Each function takes its images to be of the formats in its name and of one size, and checks only
 *  the formats whose channel order it has to look up: RAV_UNSUPPORTED, with nothing written, unless
 *  they are Uint8888, Yuv422Interleaved or Yuv444Interleaved as named. Alpha becomes 255. */
#ifndef QUIETFRAME_IMAGE_YUV_TO_RGB_H
#define QUIETFRAME_IMAGE_YUV_TO_RGB_H

#include "quietframe/image/record.h"

RAV_BEGIN_DECLS

/* 4:2:0, with Q7 weights, rounded.
 *
 * `rect` lies inside both images and selects the same pixels in each. It is rounded in place: each
 * edge goes down to even, except a right or bottom edge on the border of `dst`. */

RavStatus ImageYuv420Planar_toRgb888(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv420Planar_toRgb888);
RavStatus ImageYuv420Planar_toRgb888_withRect(Image* dst, const Image* src, Rect* rect)
    RAV_EXPORT(ImageYuv420Planar_toRgb888_withRect);
RavStatus ImageYuv420Planar_toUint8888(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv420Planar_toUint8888);
RavStatus ImageYuv420Semiplanar_toRgb888(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv420Semiplanar_toRgb888);
RavStatus ImageYuv420Semiplanar_toRgb888_withRect(Image* dst, const Image* src, Rect* rect)
    RAV_EXPORT(ImageYuv420Semiplanar_toRgb888_withRect);
RavStatus ImageYuv420Semiplanar_toUint8888(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv420Semiplanar_toUint8888);
RavStatus ImageYuv420Semiplanar_toUint8888_withRect(Image* dst, const Image* src, Rect* rect)
    RAV_EXPORT(ImageYuv420Semiplanar_toUint8888_withRect);
RavStatus ImageYvu420Semiplanar_toRgb888(Image* dst, const Image* src)
    RAV_EXPORT(ImageYvu420Semiplanar_toRgb888);
RavStatus ImageYvu420Semiplanar_toRgb888_withRect(Image* dst, const Image* src, Rect* rect)
    RAV_EXPORT(ImageYvu420Semiplanar_toRgb888_withRect);
RavStatus ImageYvu420Semiplanar_toUint8888(Image* dst, const Image* src)
    RAV_EXPORT(ImageYvu420Semiplanar_toUint8888);
RavStatus ImageYvu420Semiplanar_toUint8888_withRect(Image* dst, const Image* src, Rect* rect)
    RAV_EXPORT(ImageYvu420Semiplanar_toUint8888_withRect);

/* 4:2:2 and 4:4:4, with Q15 weights, truncated: a colour may differ by one from the above. */

RavStatus ImageYuv422Planar_toRgb888(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv422Planar_toRgb888);
RavStatus ImageYuv422Planar_toUint8888(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv422Planar_toUint8888);
RavStatus ImageYuv422Semiplanar_toRgb888(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv422Semiplanar_toRgb888);
RavStatus ImageYuv422Semiplanar_toUint8888(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv422Semiplanar_toUint8888);
RavStatus ImageYvu422Semiplanar_toRgb888(Image* dst, const Image* src)
    RAV_EXPORT(ImageYvu422Semiplanar_toRgb888);
RavStatus ImageYvu422Semiplanar_toUint8888(Image* dst, const Image* src)
    RAV_EXPORT(ImageYvu422Semiplanar_toUint8888);
RavStatus ImageYuv422Interleaved_toRgb888(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv422Interleaved_toRgb888);
RavStatus ImageYuv422Interleaved_toUint8888(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv422Interleaved_toUint8888);
RavStatus ImageYuv444Planar_toRgb888(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv444Planar_toRgb888);

/** Scales `src` to the size of `dst` by taking the nearest pixel up and left, and writes `rect` of
 *  that picture to the origin of `dst`. A null `rect` is {0, 0, width, height} of `src`; a side of
 *  `dst` that is 0 counts as that of `rect`. RAV_FAILED when such a size is below 1;
 *  RAV_INVALID_ARGUMENT when `rect` reaches outside it, or an image has no pixels. */
RavStatus ImageYuv444Interleaved_toRgb888_withRect(Image* dst, const Image* src, const Rect* rect)
    RAV_EXPORT(ImageYuv444Interleaved_toRgb888_withRect);
/** The same with a null `rect`. */
RavStatus ImageYuv444Interleaved_toRgb888(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv444Interleaved_toRgb888);

/* Sixteen bits to ten, with Q14 weights, rounded. */

RavStatus ImageYuv16b422planar_toRgb10bPackedXbgr(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv16b422planar_toRgb10bPackedXbgr);
RavStatus ImageYuv16b444Planar_toRgb10bPackedXbgr(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv16b444Planar_toRgb10bPackedXbgr);

RAV_END_DECLS

#endif
