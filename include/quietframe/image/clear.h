/** Filling an image with one colour.
 *
 *  Each function takes the image to be of the format in its name, checks nothing and returns
 *  RAV_OK. A sample receives as many of its value's low bits as it has room for: sixteen in the
 *  unpacked 10-bit formats. Chroma covers the last column and row of an odd size; padding is left
 *  alone. */
#ifndef QUIETFRAME_IMAGE_CLEAR_H
#define QUIETFRAME_IMAGE_CLEAR_H

#include "quietframe/image/record.h"

RAV_BEGIN_DECLS

RavStatus ImageUint8_clear(Image* image, int32_t value) RAV_EXPORT(ImageUint8_clear);
RavStatus ImageUint16_clear(Image* image, int32_t value) RAV_EXPORT(ImageUint16_clear);
RavStatus ImageInt16_clear(Image* image, int32_t value) RAV_EXPORT(ImageInt16_clear);
RavStatus ImageInt32_clear(Image* image, int32_t value) RAV_EXPORT(ImageInt32_clear);
RavStatus ImageFloat_clear(Image* image, float value) RAV_EXPORT(ImageFloat_clear);
RavStatus ImageBayerUnpacked_clear(Image* image, int32_t value)
    RAV_EXPORT(ImageBayerUnpacked_clear);
RavStatus ImageUint88_clear(Image* image, int32_t a, int32_t b) RAV_EXPORT(ImageUint88_clear);
RavStatus ImageUint1616_clear(Image* image, int32_t a, int32_t b) RAV_EXPORT(ImageUint1616_clear);

/** `value` is the packed pixel. */
RavStatus ImageRgb565_clear(Image* image, int32_t value) RAV_EXPORT(ImageRgb565_clear);
/** Also for BGR888. */
RavStatus ImageRgb888_clear(Image* image, int32_t r, int32_t g, int32_t b)
    RAV_EXPORT(ImageRgb888_clear);
RavStatus ImageRgb161616_clear(Image* image, int32_t r, int32_t g, int32_t b)
    RAV_EXPORT(ImageRgb161616_clear);
/** For all twelve orders; any other format counts as BGRA8888. */
RavStatus ImageUint8888_clear(Image* image, int32_t b, int32_t g, int32_t r, int32_t a)
    RAV_EXPORT(ImageUint8888_clear);
RavStatus ImageRgb10bPackedXbgr_clear(Image* image, int32_t b, int32_t g, int32_t r)
    RAV_EXPORT(ImageRgb10bPackedXbgr_clear);

/* Interleaved YUV takes its values in memory order; see channels.h. */

RavStatus ImageYuv422Interleaved_clear_sub(Image* image, int32_t a, int32_t b, int32_t c, int32_t d)
    RAV_EXPORT(ImageYuv422Interleaved_clear_sub);
RavStatus ImageYuv444Interleaved_clear_sub(Image* image, int32_t a, int32_t b, int32_t c)
    RAV_EXPORT(ImageYuv444Interleaved_clear_sub);
/** Fills whole groups of six pixels. */
RavStatus ImageYuv10bPacked422Interleaved_clear_sub(Image* image, int32_t a, int32_t b, int32_t c,
                                                    int32_t d)
    RAV_EXPORT(ImageYuv10bPacked422Interleaved_clear_sub);

RavStatus ImageYuv420Planar_clear(Image* image, int32_t y, int32_t u, int32_t v)
    RAV_EXPORT(ImageYuv420Planar_clear);
RavStatus ImageYuv422Planar_clear(Image* image, int32_t y, int32_t u, int32_t v)
    RAV_EXPORT(ImageYuv422Planar_clear);
RavStatus ImageYuv444Planar_clear(Image* image, int32_t y, int32_t u, int32_t v)
    RAV_EXPORT(ImageYuv444Planar_clear);
RavStatus ImageYuv10b422Planar_clear(Image* image, int32_t y, int32_t u, int32_t v)
    RAV_EXPORT(ImageYuv10b422Planar_clear);
RavStatus ImageYuv16b422Planar_clear(Image* image, int32_t y, int32_t u, int32_t v)
    RAV_EXPORT(ImageYuv16b422Planar_clear);
RavStatus ImageYuv16b444Planar_clear(Image* image, int32_t y, int32_t u, int32_t v)
    RAV_EXPORT(ImageYuv16b444Planar_clear);

/* Semi-planar YUV stores its chroma values in the order given: for a YVU format, pass V first. */

RavStatus ImageYuv420Semiplanar_clear(Image* image, int32_t y, int32_t u, int32_t v)
    RAV_EXPORT(ImageYuv420Semiplanar_clear);
RavStatus ImageYuv422Semiplanar_clear(Image* image, int32_t y, int32_t u, int32_t v)
    RAV_EXPORT(ImageYuv422Semiplanar_clear);
RavStatus ImageYuv10b420Semiplanar_clear(Image* image, int32_t y, int32_t u, int32_t v)
    RAV_EXPORT(ImageYuv10b420Semiplanar_clear);
RavStatus ImageYuv16b420Semiplanar_clear(Image* image, int32_t y, int32_t u, int32_t v)
    RAV_EXPORT(ImageYuv16b420Semiplanar_clear);

RAV_END_DECLS

#endif
