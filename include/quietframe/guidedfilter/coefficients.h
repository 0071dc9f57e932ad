/** The coefficients of the guided filter: a gain a (UINT8, Q7) and an offset b for each pixel.
 *
 *  A window gives a = variance / (variance + epsilon) and b = (1 - a) * mean. Each pixel takes the
 *  mean of the eight line-shaped windows that start at it, weighted by how flat they are, so that
 *  a pixel beside an edge follows its own side.
 *
 *  Whole groups of eight columns multiply by an 8-bit reciprocal estimate, the same on every
 *  processor, where the other columns divide: a flat 255 gives b = 254 there.
 *
 *  Every function returns RAV_INVALID_ARGUMENT for a null record or image. */
#ifndef QUIETFRAME_GUIDEDFILTER_COEFFICIENTS_H
#define QUIETFRAME_GUIDEDFILTER_COEFFICIENTS_H

#include "quietframe/foundation/pel.h"
#include "quietframe/image/record.h"

RAV_BEGIN_DECLS

typedef struct GuidedFilterCoeff {
  Env* env;
  Pel* pel;
  int32_t width;
  int32_t height;

  /* Work images; what they hold between calls means nothing. */
  Image dirSum;
  Image dirSumSq;
  Image squareSum;
  Image aHori, bHori;
  Image aVert, bVert;
  Image aDiag, bDiag;
  Image aAnti, bAnti;
  Image blurTmp;
  Image squareTmp;
  Image blurRow;

  uint32_t numShrink;
} GuidedFilterCoeff;

/** The bytes that GuidedFilterCoeff_init allocates, without the overhead of the blocks; -1 from
 *  2 GiB on. `windowLimit` is not used. */
int32_t GuidedFilterCoeff_getBufferSize(int32_t width, int32_t height, ImageFormat format,
                                        int32_t windowLimit)
    RAV_EXPORT(GuidedFilterCoeff_getBufferSize);

RavStatus construct_GuidedFilterCoeff(GuidedFilterCoeff* coeff, Env* env)
    RAV_EXPORT(construct_GuidedFilterCoeff);

/** Allocates the work images for coefficients of up to `width` by `height`, and sets the shrink
 *  level to 0. `format` is that of GuidedFilter_init; `windowLimit` is not used. What a failed call
 *  has allocated is released by the next init or recycle. */
RavStatus GuidedFilterCoeff_init(GuidedFilterCoeff* coeff, int32_t width, int32_t height,
                                 int32_t windowLimit, ImageFormat format)
    RAV_EXPORT(GuidedFilterCoeff_init);

/** Releases the work images. The arena and the Pel stay. */
RavStatus GuidedFilterCoeff_recycle(GuidedFilterCoeff* coeff) RAV_EXPORT(GuidedFilterCoeff_recycle);
RavStatus destruct_GuidedFilterCoeff(GuidedFilterCoeff* coeff)
    RAV_EXPORT(destruct_GuidedFilterCoeff);

/** The Pel stays the caller's. With NULL the work runs on the calling thread. */
RavStatus GuidedFilterCoeff_setPel(GuidedFilterCoeff* coeff, Pel* pel)
    RAV_EXPORT(GuidedFilterCoeff_setPel);

/** A pixel of the guide is the sum of 4^numShrink samples. RAV_INVALID_ARGUMENT above 2. */
RavStatus GuidedFilterCoeff_setNumShrink(GuidedFilterCoeff* coeff, uint32_t numShrink)
    RAV_EXPORT(GuidedFilterCoeff_setNumShrink);

/* Computing `a` and `b` from `guide` (UINT8 or UINT16) and `guideSq`, the sums of the squares of
 * the same samples (UINT16 or INT32). All images have the size of `a`. `b` is UINT8 and the record
 * initialised for 8 bits, unless a function says otherwise. Nothing is allocated.
 *
 * A line-shaped window reaches `radius` >> 2 pixels to either side of its centre.
 *
 * RAV_INVALID_ARGUMENT: a negative radius; images larger than the record's or smaller than `a`;
 * a side below twice the reach of a line-shaped window.
 * RAV_UNSUPPORTED: other formats, or a record initialised for the other sample size. */

/** The epsilon of a pixel is `epsilon` * m / 32, m coming from the UINT8 image `epsilonMap`. */
RavStatus GuidedFilterCoeff_calcCoeff_with_epsilon_map(GuidedFilterCoeff* coeff, Image* a, Image* b,
                                                       const Image* guide, const Image* guideSq,
                                                       float epsilon, const Image* epsilonMap,
                                                       int32_t radius)
    RAV_EXPORT(GuidedFilterCoeff_calcCoeff_with_epsilon_map);

/** The same on a record initialised for UINT16: `b` is UINT16, up to 1023. */
RavStatus GuidedFilterCoeff_calcCoeff_with_epsilon_map_10bit(GuidedFilterCoeff* coeff, Image* a,
                                                             Image* b, const Image* guide,
                                                             const Image* guideSq, float epsilon,
                                                             const Image* epsilonMap,
                                                             int32_t radius)
    RAV_EXPORT(GuidedFilterCoeff_calcCoeff_with_epsilon_map_10bit);

/** One epsilon for all pixels. A record initialised for UINT16 will do too. */
RavStatus GuidedFilterCoeff_calcCoeff(GuidedFilterCoeff* coeff, Image* a, Image* b,
                                      const Image* guide, const Image* guideSq, float epsilon,
                                      int32_t radius) RAV_EXPORT(GuidedFilterCoeff_calcCoeff);

/** The classic form: square windows whose side is the odd `radius` (1 to 257), then the mean of
 *  each coefficient over the same square. A record initialised for UINT16 will do too. */
RavStatus GuidedFilterCoeff_calcCoeff_square(GuidedFilterCoeff* coeff, Image* a, Image* b,
                                             const Image* guide, const Image* guideSq,
                                             float epsilon, int32_t radius)
    RAV_EXPORT(GuidedFilterCoeff_calcCoeff_square);

/** GuidedFilterCoeff_calcCoeff, after which the guide and its squares are replaced by those of the
 *  filtered samples. They are UINT8 and UINT16, or UINT16 and INT32. */
RavStatus GuidedFilterCoeff_calcCoeff_first_step(GuidedFilterCoeff* coeff, Image* a, Image* b,
                                                 Image* guide, Image* guideSq, float epsilon,
                                                 int32_t radius)
    RAV_EXPORT(GuidedFilterCoeff_calcCoeff_first_step);

/** The coefficients of a guide that the first step has replaced. */
RavStatus GuidedFilterCoeff_calcCoeff_second_step(GuidedFilterCoeff* coeff, Image* a, Image* b,
                                                  const Image* guide, const Image* guideSq,
                                                  float epsilon, int32_t radius)
    RAV_EXPORT(GuidedFilterCoeff_calcCoeff_second_step);

/** The first step with `epsilon1`, then the second with `epsilon2`. */
RavStatus GuidedFilterCoeff_calcCoeff_two_step(GuidedFilterCoeff* coeff, Image* a, Image* b,
                                               Image* guide, Image* guideSq, float epsilon1,
                                               float epsilon2, int32_t radius)
    RAV_EXPORT(GuidedFilterCoeff_calcCoeff_two_step);

/** The same with a cheaper first step, whose window is the pixel's own block of samples. It needs
 *  a shrink level above 0, a UINT16 guide and INT32 squares. */
RavStatus GuidedFilterCoeff_calcCoeff_two_step_lite(GuidedFilterCoeff* coeff, Image* a, Image* b,
                                                    Image* guide, Image* guideSq, float epsilon1,
                                                    float epsilon2, int32_t radius)
    RAV_EXPORT(GuidedFilterCoeff_calcCoeff_two_step_lite);

RAV_END_DECLS

#endif
