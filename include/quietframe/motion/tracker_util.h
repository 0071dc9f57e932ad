/** What the tracker stands on: the sizes and images of its pyramid, and carrying a motion from one
 *  resolution to another. A null image, matrix or output gives RAV_INVALID_ARGUMENT. */
#ifndef QUIETFRAME_MOTION_TRACKER_UTIL_H
#define QUIETFRAME_MOTION_TRACKER_UTIL_H

#include "quietframe/foundation/parallel_executor.h"
#include "quietframe/image/record.h"
#include "quietframe/motion/homography.h"

RAV_BEGIN_DECLS

/** The largest whole factor that leaves at least `pixelTarget` pixels, or 1. A target below 1 gives
 *  the ratio 1 and RAV_INVALID_ARGUMENT. */
RavStatus TrackerUtil_calcShrinkRatio(int32_t* ratio, int32_t pixelTarget, int32_t width,
                                      int32_t height) RAV_EXPORT(TrackerUtil_calcShrinkRatio);

/** How often the size must be halved to fall below `minPixels`; RAV_INVALID_ARGUMENT if never. */
RavStatus TrackerUtil_calcResoNum(int32_t* levelCount, int32_t minPixels, int32_t width,
                                  int32_t height) RAV_EXPORT(TrackerUtil_calcResoNum);

/** Carries a motion to the coordinates `scale` * p + `offset` or, with `inverse`, back from them,
 *  and normalises it. `offset` is x and y, or NULL for none. `dst` may be `src`; its angles carry
 *  no meaning afterwards. */
RavStatus TrackerUtil_similarTransform(Mvec8Real* dst, const Mvec8Real* src, const int32_t* offset,
                                       double scale, int32_t inverse)
    RAV_EXPORT(TrackerUtil_similarTransform);

/** The nine entries of Rz(roll) Rx(tilt) Ry(pan), row by row. */
void TrackerUtil_calcRotationMatrix(double* rotation, double pan, double tilt, double roll)
    RAV_EXPORT(TrackerUtil_calcRotationMatrix);

/** Turns a camera rotation further, so that the centre of the image moves by (dx, dy) pixels. The
 *  result is not normalised and its angles are 0. RAV_FAILED for a singular `src`. */
RavStatus TrackerUtil_shift8R(Mvec8Real* dst, const Mvec8Real* src, double dx, double dy,
                              int32_t width, int32_t height, double angleOfView)
    RAV_EXPORT(TrackerUtil_shift8R);

/** Carries a motion to another pyramid level: by a power of 2 or, when a level is negative, by the
 *  ratio of the widths. For the solver type MILsm8R it is rebuilt as a pure camera rotation at the
 *  new size (RAV_FAILED if singular). `dst` may be `src`. */
RavStatus TrackerUtil_scaleMvec(Mvec8Real* dst, const Mvec8Real* src, int32_t srcWidth,
                                int32_t srcHeight, int32_t srcLevel, int32_t dstWidth,
                                int32_t dstHeight, int32_t dstLevel, double angleOfView,
                                int32_t solverType) RAV_EXPORT(TrackerUtil_scaleMvec);

/** Fills the UINT8 image `dst` with the luma of `src` from the origin of `rect` on, shrunk by
 *  `ratio` (Q15). RAV_INVALID_ARGUMENT when `src` is too small for that.
 *
 *  A fractional ratio takes the nearest sample, of UINT8, 8-bit planar, semi-planar or interleaved
 *  4:2:2 YUV, or YUV444_YUV; other formats give RAV_UNSUPPORTED. A whole ratio is
 *  Image_toYUint8Shrink, which sizes `dst` from `rect`. With an executor, though, UINT8 and 8-bit
 *  planar or semi-planar YUV keep the size of `dst` for factors from 2 up, and a factor above 4
 *  averages its block. */
RavStatus TrackerUtil_shrinkImage(Image* dst, const Image* src, const Rect* rect, int32_t ratio,
                                  ParallelExecutor* executor) RAV_EXPORT(TrackerUtil_shrinkImage);

/** Maps a UINT8 image to mean 128 and deviation 64, taking its own deviation to be at least
 *  `minDeviation`. `dst` is initialised unless it is `src`, whose arena lends 1 KiB. `mean` and
 *  `deviation` may be NULL, and receive the values used. The executor is not used. */
RavStatus TrackerUtil_normalizeImage(Image* dst, const Image* src, int32_t* mean,
                                     int32_t* deviation, int32_t minDeviation,
                                     ParallelExecutor* executor)
    RAV_EXPORT(TrackerUtil_normalizeImage);

/** Initialises `dst` as the next pyramid level of the UINT8 image `src`, with sides of
 *  (side - 2) / 2. A pixel is the mean along two diagonals of a 4x4 window. */
RavStatus TrackerUtil_shrink2ForMvecDetect(Image* dst, const Image* src, ParallelExecutor* executor)
    RAV_EXPORT(TrackerUtil_shrink2ForMvecDetect);

/** 128 plus each sample's difference from the mean of the 5x5 around it. Both images are UINT8 and
 *  of one size; in place, a copy is taken from the arena of `src`. Away from the border the mean
 *  comes out slightly low, so a flat image gives 129 there. */
RavStatus ImageUint8_calcLocalY(Image* dst, const Image* src) RAV_EXPORT(ImageUint8_calcLocalY);

RAV_END_DECLS

#endif
