/** Conversions between layouts of one colour space.
 *
 *  Each function takes its images to be of the formats in its name and of one size. */
#ifndef QUIETFRAME_IMAGE_REPACK_H
#define QUIETFRAME_IMAGE_REPACK_H

#include "quietframe/image/record.h"

RAV_BEGIN_DECLS

/* RGB. Channels are widened by a shift, so RGB565 white becomes (248, 252, 248), and narrowed by
 * truncation. Alpha is written as 255 and never read. A four-byte `dst` of an unknown order gives
 * RAV_UNSUPPORTED; such a `src` is read as BGRA8888. `rect` lies inside both images and selects the
 * same pixels in each. */

RavStatus ImageRgb888_toUint8888(Image* dst, const Image* src) RAV_EXPORT(ImageRgb888_toUint8888);
RavStatus ImageRgb888_toUint8888_withRect(Image* dst, const Image* src, const Rect* rect)
    RAV_EXPORT(ImageRgb888_toUint8888_withRect);
RavStatus ImageRgb888_toRgb565(Image* dst, const Image* src) RAV_EXPORT(ImageRgb888_toRgb565);
RavStatus ImageRgb888_toRgb565_withRect(Image* dst, const Image* src, const Rect* rect)
    RAV_EXPORT(ImageRgb888_toRgb565_withRect);
RavStatus ImageRgb888_toRgb161616(Image* dst, const Image* src) RAV_EXPORT(ImageRgb888_toRgb161616);
RavStatus ImageRgb888_toRgb10bPackedXbgr(Image* dst, const Image* src)
    RAV_EXPORT(ImageRgb888_toRgb10bPackedXbgr);
RavStatus ImageUint8888_toRgb888(Image* dst, const Image* src) RAV_EXPORT(ImageUint8888_toRgb888);
RavStatus ImageUint8888_toRgb565(Image* dst, const Image* src) RAV_EXPORT(ImageUint8888_toRgb565);
RavStatus ImageRgb565_toRgb888(Image* dst, const Image* src) RAV_EXPORT(ImageRgb565_toRgb888);
RavStatus ImageRgb565_toUint8888(Image* dst, const Image* src) RAV_EXPORT(ImageRgb565_toUint8888);
RavStatus ImageRgb161616_toRgb888(Image* dst, const Image* src) RAV_EXPORT(ImageRgb161616_toRgb888);
/** Rounds to nearest. */
RavStatus ImageRgb10bPackedXbgr_toRgb888(Image* dst, const Image* src)
    RAV_EXPORT(ImageRgb10bPackedXbgr_toRgb888);

/* YUV. RAV_UNSUPPORTED unless the 4:2:2 image has one of the eight interleaved orders. */

/** Each chroma row serves two rows. The last group of an odd width takes its second luma from the
 *  byte after the row when the pitch of `src` exceeds its width, so that byte must exist in the
 *  last row too; otherwise it repeats the first. */
RavStatus ImageYuv420Semiplanar_toYuv422Interleaved(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv420Semiplanar_toYuv422Interleaved);
/** Keeps the chroma of each block's lower row. */
RavStatus ImageYuv422Interleaved_toYuv420Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv422Interleaved_toYuv420Semiplanar);

RAV_END_DECLS

#endif
