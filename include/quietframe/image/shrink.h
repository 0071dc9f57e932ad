/** The 8-bit brightness of a rectangle of an image, decimated by a whole factor. */
#ifndef QUIETFRAME_IMAGE_SHRINK_H
#define QUIETFRAME_IMAGE_SHRINK_H

#include "quietframe/image/record.h"

RAV_BEGIN_DECLS

/** Makes `dst` an owned UINT8 image with one pixel for each whole `factor` x `factor` block of
 *  `rect`. Brightness is the luma of YUV, and the green of RGB and of Bayer mosaics.
 *
 *  A pixel is the truncated mean of the block's diagonal at factor 2, and of the corners of its
 *  top-left 3 x 3 samples at 3 and 4; otherwise it is the top-left sample. Mosaics average two
 *  greens at factor 2, four at 3 and 4, and all of the block's from 5 up.
 *
 *  Checked in this order, with `dst` untouched: RAV_INVALID_ARGUMENT for a factor below 1;
 *  RAV_UNSUPPORTED for a format that none of the members below is chosen for; RAV_INVALID_ARGUMENT
 *  for a rectangle that is inverted or outside `src`. RAV_OUT_OF_MEMORY says that `dst` got no
 *  pixels, which includes a rectangle smaller than one block. */
RavStatus Image_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect, int32_t factor)
    RAV_EXPORT(Image_toYUint8Shrink);

/* The members that it chooses from. They take `src` to be of their own format. */

/** All 8-bit planar and semi-planar YUV. */
RavStatus ImageYuvPlanarSemiplanar_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                                  int32_t factor)
    RAV_EXPORT(ImageYuvPlanarSemiplanar_toYUint8Shrink);
RavStatus ImageUint8_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect, int32_t factor)
    RAV_EXPORT(ImageUint8_toYUint8Shrink);
/** Either chroma order. Rounds to eight bits. */
RavStatus ImageYuv10b420Semiplanar_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                                  int32_t factor)
    RAV_EXPORT(ImageYuv10b420Semiplanar_toYUint8Shrink);
/** Truncates to eight bits. */
RavStatus ImageUint16_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect, int32_t factor)
    RAV_EXPORT(ImageUint16_toYUint8Shrink);
/** Chosen for RGB888 only, but serves BGR888 too. */
RavStatus ImageRgb888_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect, int32_t factor)
    RAV_EXPORT(ImageRgb888_toYUint8Shrink);
RavStatus ImageRgb565_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect, int32_t factor)
    RAV_EXPORT(ImageRgb565_toYUint8Shrink);
RavStatus ImageUint8888_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                       int32_t factor) RAV_EXPORT(ImageUint8888_toYUint8Shrink);

/* These refuse another format with RAV_INVALID_ARGUMENT, after they have initialised `dst`. */

/** The blocks start at x0 rounded down to even. */
RavStatus ImageYuv422Interleaved_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                                int32_t factor)
    RAV_EXPORT(ImageYuv422Interleaved_toYUint8Shrink);
RavStatus ImageYuv444Interleaved_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                                int32_t factor)
    RAV_EXPORT(ImageYuv444Interleaved_toYUint8Shrink);
/** Averages only four greens at factor 5. */
RavStatus ImageBayer8_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect, int32_t factor)
    RAV_EXPORT(ImageBayer8_toYUint8Shrink);
RavStatus ImageBayer10M8L2Packed_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                                int32_t factor)
    RAV_EXPORT(ImageBayer10M8L2Packed_toYUint8Shrink);

/* These refuse it before. They truncate to eight bits. */

RavStatus ImageBayer10Unpacked_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                              int32_t factor)
    RAV_EXPORT(ImageBayer10Unpacked_toYUint8Shrink);
RavStatus ImageBayer12Unpacked_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                              int32_t factor)
    RAV_EXPORT(ImageBayer12Unpacked_toYUint8Shrink);
RavStatus ImageBayer16_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                      int32_t factor) RAV_EXPORT(ImageBayer16_toYUint8Shrink);

/* Members that Image_toYUint8Shrink never chooses. */

/** Either chroma order. Rounds to eight bits. */
RavStatus ImageYuv16b420Semiplanar_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                                  int32_t factor)
    RAV_EXPORT(ImageYuv16b420Semiplanar_toYUint8Shrink);
/** Takes the top-left sample at the factors 3 and 4 as well. */
RavStatus ImageYuv444Planar_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                           int32_t factor)
    RAV_EXPORT(ImageYuv444Planar_toYUint8Shrink);

RAV_END_DECLS

#endif
