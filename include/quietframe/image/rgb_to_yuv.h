/** RGB to YUV, by full-range BT.601.
 *
 *  Each function takes its images to be of the formats in its name and of one size. Only an
 *  interleaved `dst` is checked: RAV_UNSUPPORTED, with nothing written, for another format. A
 *  four-byte source of an unknown order is read as BGRA8888; alpha is ignored. The last pixel of an
 *  odd width stands for both of its pair. */
#ifndef QUIETFRAME_IMAGE_RGB_TO_YUV_H
#define QUIETFRAME_IMAGE_RGB_TO_YUV_H

#include "quietframe/image/record.h"

RAV_BEGIN_DECLS

/* RGB888 to 4:2:0, with Q8 weights, rounded; chroma is that of each 2 x 2 block's mean colour.
 *
 * `rect` lies inside both images and selects the same pixels in each. It is rounded in place: each
 * edge goes down to even, except a right or bottom edge on the border of `dst`. */

RavStatus ImageRgb888_toYuv420Planar(Image* dst, const Image* src)
    RAV_EXPORT(ImageRgb888_toYuv420Planar);
RavStatus ImageRgb888_toYuv420Planar_withRect(Image* dst, const Image* src, Rect* rect)
    RAV_EXPORT(ImageRgb888_toYuv420Planar_withRect);
RavStatus ImageRgb888_toYuv420Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(ImageRgb888_toYuv420Semiplanar);
RavStatus ImageRgb888_toYuv420Semiplanar_withRect(Image* dst, const Image* src, Rect* rect)
    RAV_EXPORT(ImageRgb888_toYuv420Semiplanar_withRect);
RavStatus ImageRgb888_toYvu420Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(ImageRgb888_toYvu420Semiplanar);
RavStatus ImageRgb888_toYvu420Semiplanar_withRect(Image* dst, const Image* src, Rect* rect)
    RAV_EXPORT(ImageRgb888_toYvu420Semiplanar_withRect);

/* Planar and semi-planar 4:2:2. These and the 8-bit converters below have Q15 weights and truncate;
 * a pair of pixels gets their mean chroma. Of `rect`, only x0 and x1 are rounded, as above. */

RavStatus ImageRgb888_toYuv422Planar(Image* dst, const Image* src)
    RAV_EXPORT(ImageRgb888_toYuv422Planar);
RavStatus ImageRgb888_toYuv422Planar_withRect(Image* dst, const Image* src, Rect* rect)
    RAV_EXPORT(ImageRgb888_toYuv422Planar_withRect);
RavStatus ImageRgb888_toYuv422Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(ImageRgb888_toYuv422Semiplanar);
RavStatus ImageRgb888_toYuv422Semiplanar_withRect(Image* dst, const Image* src, Rect* rect)
    RAV_EXPORT(ImageRgb888_toYuv422Semiplanar_withRect);
RavStatus ImageRgb888_toYvu422Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(ImageRgb888_toYvu422Semiplanar);
RavStatus ImageRgb888_toYvu422Semiplanar_withRect(Image* dst, const Image* src, Rect* rect)
    RAV_EXPORT(ImageRgb888_toYvu422Semiplanar_withRect);
RavStatus ImageUint8888_toYuv422Planar(Image* dst, const Image* src)
    RAV_EXPORT(ImageUint8888_toYuv422Planar);
RavStatus ImageUint8888_toYuv422Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(ImageUint8888_toYuv422Semiplanar);
RavStatus ImageUint8888_toYvu422Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(ImageUint8888_toYvu422Semiplanar);

/* Four-byte orders to 4:2:0: chroma comes from the even rows alone. */

RavStatus ImageUint8888_toYuv420Planar(Image* dst, const Image* src)
    RAV_EXPORT(ImageUint8888_toYuv420Planar);
RavStatus ImageUint8888_toYuv420Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(ImageUint8888_toYuv420Semiplanar);
RavStatus ImageUint8888_toYvu420Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(ImageUint8888_toYvu420Semiplanar);

/* Interleaved 4:2:2. `rect` of `src`, or all of it for NULL, goes to the origin of `dst`. When it
 * is not as wide as `dst`, its rows follow each other without a gap, whatever the pitch. */

/** Also for BGR888. */
RavStatus ImageRgb888_toYuv422Interleaved(Image* dst, const Image* src)
    RAV_EXPORT(ImageRgb888_toYuv422Interleaved);
/** Also for BGR888. */
RavStatus ImageRgb888_toYuv422Interleaved_withRect(Image* dst, const Image* src, const Rect* rect)
    RAV_EXPORT(ImageRgb888_toYuv422Interleaved_withRect);
RavStatus ImageUint8888_toYuv422Interleaved(Image* dst, const Image* src, const Rect* rect)
    RAV_EXPORT(ImageUint8888_toYuv422Interleaved);
/** With a null `rect` and an odd width above 1, the last group repeats the one before it. */
RavStatus ImageRgb565_toYuv422Interleaved(Image* dst, const Image* src, const Rect* rect)
    RAV_EXPORT(ImageRgb565_toYuv422Interleaved);

/* 4:4:4. */

/** Also for BGR888. */
RavStatus ImageRgb888_toYuv444Interleaved(Image* dst, const Image* src)
    RAV_EXPORT(ImageRgb888_toYuv444Interleaved);
RavStatus ImageRgb888_toYuv444Planar(Image* dst, const Image* src)
    RAV_EXPORT(ImageRgb888_toYuv444Planar);
RavStatus ImageUint8888_toYuv444Interleaved(Image* dst, const Image* src)
    RAV_EXPORT(ImageUint8888_toYuv444Interleaved);
RavStatus ImageUint8888_toYuv444Planar(Image* dst, const Image* src)
    RAV_EXPORT(ImageUint8888_toYuv444Planar);

/* Ten bits to sixteen, with Q15 weights, rounded. */

RavStatus ImageRgb10bPackedXbgr_toYuv16b422Planar(Image* dst, const Image* src)
    RAV_EXPORT(ImageRgb10bPackedXbgr_toYuv16b422Planar);
RavStatus ImageRgb10bPackedXbgr_toYuv16b444Planar(Image* dst, const Image* src)
    RAV_EXPORT(ImageRgb10bPackedXbgr_toYuv16b444Planar);

RAV_END_DECLS

#endif
