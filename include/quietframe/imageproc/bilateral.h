/** Cross-bilateral filters: an 8-bit image is smoothed, but not across the edges of a guide.
 *
 *  Plane 0 of every image is taken as bytes, whatever its format, and the source gives the size.
 *  Any two of the images may be the same. `dst` is written last, so too little memory for the
 *  temporary images leaves it alone. The result is truncated: a flat image may lose one level.
 *
 *  `ratio` sets the side of the smoothing box, as a share of the image's size times 32768. `sigma`
 *  is the deviation of the range weights, in grey levels; one that is not above 0 gives
 *  RAV_INVALID_ARGUMENT. Below about 10, rounding in the running sums can outweigh the weights. */
#ifndef QUIETFRAME_IMAGEPROC_BILATERAL_H
#define QUIETFRAME_IMAGEPROC_BILATERAL_H

#include "quietframe/imageproc/object.h"

RAV_BEGIN_DECLS

/** Two passes of a box whose side is a share of sqrt(width * height). Takes 20 bytes of the arena
 *  for each pixel. */
RavStatus ImageProc_CrossBilateral(ImageProc* proc, Image* dst, const Image* src,
                                   const Image* guide, int32_t ratio, double sigma)
    RAV_EXPORT(ImageProc_CrossBilateral);

/** Smooths at a quarter of the width and height, with six passes of a box whose side is a share of
 *  the diagonal. A pixel that gets no weight keeps its value. Takes 9 bytes for each pixel. */
RavStatus ImageProc_fastCrossBilateral(ImageProc* proc, Image* dst, const Image* src,
                                       const Image* guide, int32_t ratio, double sigma)
    RAV_EXPORT(ImageProc_fastCrossBilateral);

/** ImageProc_CrossBilateral at a third of the source's width and height. The whole guide is scaled
 *  to that size, and the result to the size of `dst`. A side below 3 gives RAV_FAILED. */
RavStatus ImageProc_fastCrossBilateral2(ImageProc* proc, Image* dst, const Image* src,
                                        const Image* guide, int32_t ratio, double sigma)
    RAV_EXPORT(ImageProc_fastCrossBilateral2);

/** The same at half the width and height. A side below 2 gives RAV_FAILED. */
RavStatus ImageProc_fastCrossBilateral3(ImageProc* proc, Image* dst, const Image* src,
                                        const Image* guide, int32_t ratio, double sigma)
    RAV_EXPORT(ImageProc_fastCrossBilateral3);

RAV_END_DECLS

#endif
