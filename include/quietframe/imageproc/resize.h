/** Scaling an image to the size of the destination, which must not overlap it. */
#ifndef QUIETFRAME_IMAGEPROC_RESIZE_H
#define QUIETFRAME_IMAGEPROC_RESIZE_H

#include "quietframe/imageproc/object.h"

RAV_BEGIN_DECLS

/** Bilinear interpolation with aligned pixel centres and repeated edges. Equal sizes give
 *  Image_copy or, for different formats, ImageProc_cvt. Otherwise `src` is read in the format of
 *  `dst`, which is one of:
 *
 *  - UINT8, UINT88, UINT16, INT32, FLOAT, RGB888, BGR888 and RGBA8888, in bands.
 *  - The other four-byte orders, on the calling thread. They truncate where RGBA8888 rounds.
 *  - YUV422_PLANAR, YUV420_PLANAR, YUV420_SEMIPLANAR and YVU420_SEMIPLANAR, in bands. The chroma is
 *    resized when `src` is likewise planar or 4:2:0 semi-planar, and keeps its order. The last
 *    chroma column or row of an odd size is left alone.
 *
 *  Bands take two rows of scratch for each task. RAV_UNSUPPORTED for another format, a side of
 *  65536 or more, or a width that grows more than 32768 times; RAV_FAILED for an empty image. */
RavStatus ImageProc_resizeImage(ImageProc* proc, Image* dst, const Image* src)
    RAV_EXPORT(ImageProc_resizeImage);

/** Makes each pixel the mean of the source area that it covers, in bands: UINT8, UINT16, INT32,
 *  FLOAT, YUV420_SEMIPLANAR and YVU420_SEMIPLANAR each from itself, and UINT8 from the luma of the
 *  last two. Integer means of up to 128 pixels use a truncated reciprocal, and may be up to 0.8 %
 *  low. The last chroma column or row of an odd size is left alone.
 *
 *  RGB888 and BGR888 average blocks of whole pixels, on the calling thread, with a truncated Q15
 *  reciprocal; what the blocks leave over at the right and the bottom is dropped.
 *
 *  RAV_FAILED for other formats. RAV_INVALID_ARGUMENT when `dst` is wider or higher than `src`, or
 *  has rows but no columns. */
RavStatus ImageProc_shrinkImage(ImageProc* proc, Image* dst, const Image* src)
    RAV_EXPORT(ImageProc_shrinkImage);

/** Halves YUV420_SEMIPLANAR or YVU420_SEMIPLANAR, in bands; another source gives RAV_FAILED. Luma
 *  is the truncated mean of 2 x 2 samples, and chroma the top-left of 2 x 2 pairs, in its order.
 *  RAV_INVALID_ARGUMENT when `dst` has no chroma, or is more than half as wide or high as `src`. */
RavStatus ImageProc_shrink2(ImageProc* proc, Image* dst, const Image* src)
    RAV_EXPORT(ImageProc_shrink2);

/* For callers that build task records of their own. Each stores its three values in args[0] to
 * args[2]: by convention the object, the destination and the source. */

RavStatus ImageProc_resizerImageUint8_setArgs(uintptr_t* args, uintptr_t first, uintptr_t second,
                                              uintptr_t third)
    RAV_EXPORT(ImageProc_resizerImageUint8_setArgs);
RavStatus ImageProc_resizerImageUint16_setArgs(uintptr_t* args, uintptr_t first, uintptr_t second,
                                               uintptr_t third)
    RAV_EXPORT(ImageProc_resizerImageUint16_setArgs);
RavStatus ImageProc_resizerImageInt32_setArgs(uintptr_t* args, uintptr_t first, uintptr_t second,
                                              uintptr_t third)
    RAV_EXPORT(ImageProc_resizerImageInt32_setArgs);
RavStatus ImageProc_resizerImageFloat_setArgs(uintptr_t* args, uintptr_t first, uintptr_t second,
                                              uintptr_t third)
    RAV_EXPORT(ImageProc_resizerImageFloat_setArgs);
RavStatus ImageProc_resizerImageUV_setArgs(uintptr_t* args, uintptr_t first, uintptr_t second,
                                           uintptr_t third)
    RAV_EXPORT(ImageProc_resizerImageUV_setArgs);
RavStatus ImageProc_resizerImageUint888_setArgs(uintptr_t* args, uintptr_t first, uintptr_t second,
                                                uintptr_t third)
    RAV_EXPORT(ImageProc_resizerImageUint888_setArgs);
RavStatus ImageProc_resizerImageUint8888_setArgs(uintptr_t* args, uintptr_t first, uintptr_t second,
                                                 uintptr_t third)
    RAV_EXPORT(ImageProc_resizerImageUint8888_setArgs);
RavStatus ImageProc_shrinkaverageImageUint8_setArgs(uintptr_t* args, uintptr_t first,
                                                    uintptr_t second, uintptr_t third)
    RAV_EXPORT(ImageProc_shrinkaverageImageUint8_setArgs);
RavStatus ImageProc_shrinkaverageImageUint16_setArgs(uintptr_t* args, uintptr_t first,
                                                     uintptr_t second, uintptr_t third)
    RAV_EXPORT(ImageProc_shrinkaverageImageUint16_setArgs);
RavStatus ImageProc_shrinkaverageImageInt32_setArgs(uintptr_t* args, uintptr_t first,
                                                    uintptr_t second, uintptr_t third)
    RAV_EXPORT(ImageProc_shrinkaverageImageInt32_setArgs);
RavStatus ImageProc_shrinkaverageImageUV_setArgs(uintptr_t* args, uintptr_t first, uintptr_t second,
                                                 uintptr_t third)
    RAV_EXPORT(ImageProc_shrinkaverageImageUV_setArgs);

RAV_END_DECLS

#endif
