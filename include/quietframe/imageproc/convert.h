/** Conversions between formats, and mappings to 8 bits. Colours are full-range BT.601. */
#ifndef QUIETFRAME_IMAGEPROC_CONVERT_H
#define QUIETFRAME_IMAGEPROC_CONVERT_H

#include "quietframe/imageproc/object.h"

RAV_BEGIN_DECLS

/** Converts by the pair of formats. Below, "luma" is plane 0 of UINT8, YUV422_PLANAR,
 *  YUV422_SEMIPLANAR, YUV420_PLANAR, YUV420_SEMIPLANAR or YVU420_SEMIPLANAR.
 *
 *  - UINT8, INT32 and FLOAT from luma, UINT16, INT32 or FLOAT.
 *  - UINT16 from UINT8, YUV420_SEMIPLANAR, YVU420_SEMIPLANAR, UINT16 or FLOAT.
 *  - Luma from INT32 or FLOAT; the chroma stays as it is.
 *  - RGB888 and BGR888 from UINT8, as grey.
 *  - The pairs of the three colour conversions below.
 *  - YUV420_SEMIPLANAR and YVU420_SEMIPLANAR each from itself: a copy.
 *
 *  Values are not scaled. They saturate, except that UINT8 from UINT16 keeps the low byte. Floats
 *  are truncated toward zero, and NaN gives 0.
 *
 *  Luma from INT32, INT32 from UINT16 and FLOAT from FLOAT run on the calling thread over the size
 *  of `src`; the others in bands over the size of `dst`. RAV_FAILED when a side of either image is
 *  0, RAV_INVALID_ARGUMENT for any other pair. */
RavStatus ImageProc_cvt(ImageProc* proc, Image* dst, const Image* src) RAV_EXPORT(ImageProc_cvt);

/* Colour conversions, in bands. A format that is not listed gives RAV_UNSUPPORTED. */

/** To RGB888, BGR888, BGRA8888, RGBA8888 or ARGB8888, with alpha 255. `src` is read as
 *  YUV420_SEMIPLANAR. */
RavStatus ImageProc_cvtImageYuv420(ImageProc* proc, Image* dst, const Image* src)
    RAV_EXPORT(ImageProc_cvtImageYuv420);

/** To RGB888, BGR888 or RGBA8888. `src` is read as YVU420_SEMIPLANAR. */
RavStatus ImageProc_cvtImageYvu420(ImageProc* proc, Image* dst, const Image* src)
    RAV_EXPORT(ImageProc_cvtImageYvu420);

/** To YUV420_SEMIPLANAR or YVU420_SEMIPLANAR, with the chroma of each block's top-left pixel. Any
 *  `src` but RGB888 is read as BGR888. */
RavStatus ImageProc_cvtImageRgb888(ImageProc* proc, Image* dst, const Image* src)
    RAV_EXPORT(ImageProc_cvtImageRgb888);

/** From YUV420_SEMIPLANAR to three 8-bit planes, over the size of `src`. The coefficients have only
 *  six bits, so results are a few levels off those of ImageProc_cvtImageYuv420. Stops at the first
 *  fork that fails. */
RavStatus ImageProc_split2rgb888(ImageProc* proc, Image* r, Image* g, Image* b, const Image* src)
    RAV_EXPORT(ImageProc_split2rgb888);

/** The same, reading any `src` as YUV420_SEMIPLANAR. */
RavStatus ImageProc_split2rgb888_yuv420semiplanar(ImageProc* proc, Image* r, Image* g, Image* b,
                                                  const Image* src)
    RAV_EXPORT(ImageProc_split2rgb888_yuv420semiplanar);

/* Stretching the values from `min` to `max` over 0 to 255, on the calling thread. With max <= min
 * the least and the greatest sample are used, and a constant image gives 0. The formats are taken
 * from the function's name, not from the images. */

/** The scale is a truncated Q20 reciprocal, so `max` may fall short of 255. */
RavStatus ImageProc_ImageInt32_toUint8(ImageProc* proc, Image* dst, const Image* src, int32_t min,
                                       int32_t max) RAV_EXPORT(ImageProc_ImageInt32_toUint8);

/** Truncates; NaN gives 0. */
RavStatus ImageProc_ImageFloat_toUint8(ImageProc* proc, Image* dst, const Image* src, int32_t min,
                                       int32_t max) RAV_EXPORT(ImageProc_ImageFloat_toUint8);

/** dst = table[src], in bands. RAV_UNSUPPORTED unless both images are UINT8, RAV_INVALID_ARGUMENT
 *  unless `n` is 33 to 256. Whatever `n` is, `table` has 256 entries. */
RavStatus ImageProc_table(ImageProc* proc, Image* dst, const Image* src, const uint8_t* table,
                          int32_t n) RAV_EXPORT(ImageProc_table);

RAV_END_DECLS

#endif
