/** Edge-preserving averages of 8-bit images. A pixel of the window counts the less, the more its
 *  guide value differs from the centre's. The time per pixel does not depend on the window.
 *
 *  Plane 0 of every image is taken as bytes, whatever its format, and the source gives the size.
 *  The window is cut at the top and the sides; below the image the last row repeats.
 *
 *  `sigma` is the width of the weights' Gaussian, in grey levels times 32768. `ratio` is the
 *  window's radius as a share of the image's diagonal, times 1024. A sigma below 1 or a negative
 *  radius gives RAV_INVALID_ARGUMENT. After RAV_OUT_OF_MEMORY some columns may be written. */
#ifndef QUIETFRAME_IMAGEPROC_WEIGHTED_AVERAGE_H
#define QUIETFRAME_IMAGEPROC_WEIGHTED_AVERAGE_H

#include "quietframe/imageproc/object.h"

RAV_BEGIN_DECLS

/** The image is its own guide. The result is about a sixteenth darker: a flat 128 gives 120.
 *  `dst` may be `src`. */
RavStatus ImageProc_ImageUint8_noiseReduction(ImageProc* proc, Image* dst, const Image* src,
                                              int32_t sigma, int32_t ratio)
    RAV_EXPORT(ImageProc_ImageUint8_noiseReduction);

/** Rounds. `dst` may be `src`, and only then also `guide`. */
RavStatus ImageProc_ImageUint8_weightedAveraging(ImageProc* proc, Image* dst, const Image* src,
                                                 const Image* guide, int32_t sigma, int32_t ratio)
    RAV_EXPORT(ImageProc_ImageUint8_weightedAveraging);

/** Also weights every pixel by its value in `map`, and truncates. `dst` may be `src`, but neither
 *  `guide` nor `map`. */
RavStatus ImageProc_ImageUint8_weightedRefAveraging(ImageProc* proc, Image* dst, const Image* src,
                                                    const Image* guide, const Image* map,
                                                    int32_t sigma, int32_t ratio)
    RAV_EXPORT(ImageProc_ImageUint8_weightedRefAveraging);

/* The same for one rectangle inside the source, on the calling thread. `weights[d]` is the weight
 * of a difference d from -256 to 256, so the pointer is to the middle of 513 floats. The operations
 * above use 256 exp(-d^2 / (2 sigma^2)); noise reduction sums the whole parts of 33 neighbouring
 * entries of that table. */

RavStatus ImageProc_ImageUint8_noiseReduction_withRect(ImageProc* proc, Image* dst,
                                                       const Rect* rect, const Image* src,
                                                       int32_t radius, const float* weights)
    RAV_EXPORT(ImageProc_ImageUint8_noiseReduction_withRect);

RavStatus ImageProc_ImageUint8_weightedAveraging_withRect(ImageProc* proc, Image* dst,
                                                          const Rect* rect, const Image* src,
                                                          const Image* guide, int32_t radius,
                                                          const float* weights)
    RAV_EXPORT(ImageProc_ImageUint8_weightedAveraging_withRect);

RavStatus ImageProc_ImageUint8_weightedRefAveraging_withRect(ImageProc* proc, Image* dst,
                                                             const Rect* rect, const Image* src,
                                                             const Image* guide, const Image* map,
                                                             int32_t radius, const float* weights)
    RAV_EXPORT(ImageProc_ImageUint8_weightedRefAveraging_withRect);

/* Averages that need no ImageProc and may work in place. The inner window of half the radius counts
 * twice, and the weights are sums of 33 entries of 256 exp(-d^2 / sigma^2). With bad arguments or
 * too little memory they write nothing. */

void ImageUint8_weightedAverage(Image* dst, const Image* src, const Image* guide, Env* heap,
                                int32_t sigma, int32_t ratio)
    RAV_EXPORT(ImageUint8_weightedAverage);

/** Also weights every pixel by the upper five bits of its value in `map`. */
void ImageUint8_weightedAverage2(Image* dst, const Image* src, const Image* guide, const Image* map,
                                 Env* heap, int32_t sigma, int32_t ratio)
    RAV_EXPORT(ImageUint8_weightedAverage2);

RAV_END_DECLS

#endif
