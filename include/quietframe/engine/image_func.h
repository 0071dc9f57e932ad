/** The pixel operations of the burst engine.
 *
 *  A "frame" is a 4:2:0 semi-planar image of 8 bits (YUV420_SEMIPLANAR, YVU420_SEMIPLANAR) or of 10
 *  (YUV10B420_SEMIPLANAR, YVU10B420_SEMIPLANAR); where one is asked for, any other format gives
 *  RAV_UNSUPPORTED. A null pointer, and an image that lacks samples which the operation would read
 *  or write, give RAV_INVALID_ARGUMENT. A 10-bit word above 1023 is safe, but spoils the pixels it
 *  reaches. A Pel may be NULL; scratch memory is returned before an operation ends. */
#ifndef QUIETFRAME_ENGINE_IMAGE_FUNC_H
#define QUIETFRAME_ENGINE_IMAGE_FUNC_H

#include "quietframe/foundation/pel.h"
#include "quietframe/image/record.h"

RAV_BEGIN_DECLS

struct ImageProc2;

/** Each sample of `dst` becomes the rounded mean of a 2 x 2 block of the frame `src`. `dst` is a
 *  frame of the same depth, or UINT8 or UINT16 for the luma alone. */
RavStatus Qframe5ImageFunc_shrink2(Pel* pel, Image* dst, const Image* src)
    RAV_EXPORT(Qframe5ImageFunc_shrink2);

/** The same with blocks of 4 x 4; `dst` is a frame. */
RavStatus Qframe5ImageFunc_shrink4(Pel* pel, Image* dst, const Image* src)
    RAV_EXPORT(Qframe5ImageFunc_shrink4);

/** Reduces the frame `src` to the size of `dst` by steps of 4:1 and 2:1, and a bilinear resize of
 *  what remains. Temporary images come from the Env of `dst`. */
RavStatus Qframe5ImageFunc_shrinkImage(Pel* pel, Image* dst, const Image* src)
    RAV_EXPORT(Qframe5ImageFunc_shrinkImage);

/** Writes `count` Gaussian taps (3, 5 or 7) in Q15: each is at least 1, and they sum to 32768. */
void Qframe5ImageFunc_makeGaussKernelQ15(uint16_t* taps, int32_t count, double sigma)
    RAV_EXPORT(Qframe5ImageFunc_makeGaussKernelQ15);

/** Scores the sharpness of a frame's luma, or of a UINT8 or (10-bit) UINT16 image: the sum of the
 *  absolute differences of two 7 x 7 Gaussian blurs, in 1/32 of an 8-bit step, modulo 2^32.
 *
 *  RAV_INVALID_ARGUMENT for an image narrower than 7 or without rows. Takes at most 200 bytes per
 *  column and worker from the Env of `image`. `*score` is written only on success. */
RavStatus Qframe5ImageFunc_evalBlur(Pel* pel, int32_t* score, const Image* image, double sigmaWide,
                                    double sigmaNarrow) RAV_EXPORT(Qframe5ImageFunc_evalBlur);

/** The difference of two frames, 2 |dY| + |dU| + |dV| in 8-bit steps and at most 255, into the
 *  UINT8 image `dst`, whose size governs. An odd last column repeats the one before it. */
RavStatus Qframe5ImageFunc_diff(Pel* pel, Image* dst, const Image* first, const Image* second)
    RAV_EXPORT(Qframe5ImageFunc_diff);

/** Warps the frame `src` and blends it into the frame `dst`, in place.
 *
 *  `matrix` is a row-major homography from the coordinates of `dst` to those of `src`; pixels that
 *  it maps outside `src` stay as they are. `blendFactorMap` (UINT8, of any size, stretched over
 *  `dst`) holds the share of the old pixel, from 0 to 128. That share rises where the warped luma
 *  departs from the luma of `base`, and the more so the lower `texturePreservationLevel` is, which
 *  must be at least 2. No side may exceed 65535, the range of the Q15 positions. RAV_FAILED when
 *  a corner of `dst` has no finite position.
 *
 *  Positions are interpolated in blocks that start at each band's first row, so the last bit of
 *  the result depends on the number of workers. Takes one UINT8 image, as wide as `dst` and as high
 *  as the map, from the Env of `dst`, and at most 10 bytes per column and worker from that of
 *  `imageProc`. Any failure leaves `dst` unchanged. */
RavStatus Qframe5ImageFunc_renderAccum(struct ImageProc2* imageProc, Image* dst, const Image* src,
                                       const Image* base, const Image* blendFactorMap,
                                       const double matrix[9], int32_t texturePreservationLevel)
    RAV_EXPORT(Qframe5ImageFunc_renderAccum);

/** The same for 8-bit and for 10-bit frames, with a map that already has the width of `dst`. */
RavStatus Qframe5ImageFunc_yuv420s_renderAccum(struct ImageProc2* imageProc, Image* dst,
                                               const Image* src, const Image* base,
                                               const Image* stretchedMap, const double matrix[9],
                                               int32_t texturePreservationLevel)
    RAV_EXPORT(Qframe5ImageFunc_yuv420s_renderAccum);
RavStatus Qframe5ImageFunc_yuv10b420s_renderAccum(struct ImageProc2* imageProc, Image* dst,
                                                  const Image* src, const Image* base,
                                                  const Image* stretchedMap, const double matrix[9],
                                                  int32_t texturePreservationLevel)
    RAV_EXPORT(Qframe5ImageFunc_yuv10b420s_renderAccum);

/** Sharpens the luma of the frame `src` into `dst`, which may be `src`; the chroma is not touched.
 *  Adds `level` / 256 times the difference of two 5 x 5 Gaussian blurs, less `threshold` (in sample
 *  steps), below which a detail is dropped.
 *
 *  RAV_INVALID_ARGUMENT for a `dst` narrower than 7 or without rows, and beyond a level of 32767 or
 *  a threshold of 2048. Takes at most 200 bytes per column and worker from the Env of `dst`. */
RavStatus Qframe5ImageFunc_unsharp5x5(Pel* pel, Image* dst, const Image* src, double sigmaWide,
                                      double sigmaNarrow, int32_t level, double threshold)
    RAV_EXPORT(Qframe5ImageFunc_unsharp5x5);

/** Does nothing, and returns RAV_OK. */
RavStatus Qframe5ImageFunc_gamma(void) RAV_EXPORT(Qframe5ImageFunc_gamma);

RAV_END_DECLS

#endif
