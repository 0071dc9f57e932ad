/** The guided filter smooths one plane and keeps its edges, with the plane as its own guide.
 *
 *  Every sample I becomes b + a * I / 128. The gain a and the offset b are found on an image that
 *  is shrunk by 2^numShrink, and enlarged bilinearly. Detail whose variance is well below epsilon
 *  is smoothed away; detail well above it stays.
 *
 *  A filter serves one call at a time, and no result depends on the number of workers. Every
 *  function returns RAV_INVALID_ARGUMENT for a null pointer that it does not expressly allow. */
#ifndef QUIETFRAME_GUIDEDFILTER_FILTER_H
#define QUIETFRAME_GUIDEDFILTER_FILTER_H

#include "quietframe/guidedfilter/coefficients.h"
#include "quietframe/imageproc2.h"

RAV_BEGIN_DECLS

enum { RAV_GUIDED_FILTER_MAX_RADIUS = 101 };

typedef struct GuidedFilterParam {
  /** Not 0 (the default): GuidedFilter_getBufferSize counts the two epsilon maps and the scratch
   *  for resizing them. GuidedFilter_init allocates the maps either way. */
  int32_t useEpsilonMap;
  /** The shrink level: 0, 1 or 2 (the default). Only its low byte is read. */
  int32_t numShrink;
} GuidedFilterParam;

/** The shrunk images are (width >> numShrink) by (height >> numShrink), rounded up to even. */
typedef struct GuidedFilter {
  Env* env;
  Pel* pel;
  GuidedFilterCoeff coeff;
  int32_t width;
  int32_t height;
  int32_t maxRadius;
  Image coeffA;     /**< The gain, Q7. */
  Image coeffB;     /**< The offset, in samples. */
  Image sumGuide;   /**< The sums of the blocks of 2^numShrink by 2^numShrink; not at level 0. */
  Image sumGuideSq; /**< The sums of their squares. */
  Rect rect;        /**< What is filtered. */
  Rect shrunkRect;
  GuidedFilterParam param;
  ImageProc2 imageProc;
  Image epsMapFull;
  Image epsMapShrunk;
} GuidedFilter;

RavStatus GuidedFilterParam_setDefault(GuidedFilterParam* param)
    RAV_EXPORT(GuidedFilterParam_setDefault);

/** The arena bytes for GuidedFilter_init and the filtering, without the overhead of the blocks.
 *  -1 for a null `param`, and from 2 GiB on. */
int32_t GuidedFilter_getBufferSize(int32_t width, int32_t height, ImageFormat format,
                                   const GuidedFilterParam* param)
    RAV_EXPORT(GuidedFilter_getBufferSize);

RavStatus construct_GuidedFilter(GuidedFilter* filter, Env* env) RAV_EXPORT(construct_GuidedFilter);

/** Allocates the work images for sources of up to `width` by `height`, and selects all of that.
 *
 *  `format` is UINT16 for 10-bit samples, and UINT8, YUV420_PLANAR, YUV420_SEMIPLANAR or
 *  YVU420_SEMIPLANAR for 8-bit ones. Any other is accepted, but the filtering then fails.
 *  RAV_INVALID_ARGUMENT for a shrink level above 2. What a failed call has allocated is released
 *  by the next init or recycle. Maps are resized on the calling thread until the next
 *  GuidedFilter_setPel. */
RavStatus GuidedFilter_init(GuidedFilter* filter, int32_t width, int32_t height, ImageFormat format,
                            const GuidedFilterParam* param) RAV_EXPORT(GuidedFilter_init);

/** Releases the work images. The arena and the Pel stay. */
RavStatus GuidedFilter_recycle(GuidedFilter* filter) RAV_EXPORT(GuidedFilter_recycle);
RavStatus destruct_GuidedFilter(GuidedFilter* filter) RAV_EXPORT(destruct_GuidedFilter);

/** The Pel stays the caller's. With NULL the work runs on the calling thread. */
RavStatus GuidedFilter_setPel(GuidedFilter* filter, Pel* pel) RAV_EXPORT(GuidedFilter_setPel);

/** Selects what is filtered: `rect` grown to multiples of 2^numShrink, and cut to the filter's
 *  width and height. NULL selects nothing, so that the filtering fails. */
RavStatus GuidedFilter_setRect(GuidedFilter* filter, const Rect* rect)
    RAV_EXPORT(GuidedFilter_setRect);

/* Filtering. The rectangle is cut to `src`, and stays so. Only that part of the luma of `dst` is
 * written; `dst` is at least as large as `src`, or NULL to filter in place. The windows are about
 * half as long as `radius`.
 *
 * With an epsilon within 1e-12 of 0 or a radius below 2, all of `src` goes to `dst` by Image_copy.
 *
 * RAV_INVALID_ARGUMENT: a radius above RAV_GUIDED_FILTER_MAX_RADIUS; a rectangle that is empty, or
 * smaller than a window; a `dst` that is too small or has samples of another size.
 * RAV_UNSUPPORTED: a source format that the function or the initialised filter does not serve. */

/** For the formats of GuidedFilter_init. The epsilon of a pixel is `epsilon` * m / 32, m coming
 *  from `epsilonMap`, a UINT8 image of any size that is stretched over `src`. `epsilon` is in 8-bit
 *  units for 10-bit samples too. */
RavStatus GuidedFilter_execute_with_epsilon_map(GuidedFilter* filter, Image* dst, const Image* src,
                                                float epsilon, const Image* epsilonMap,
                                                int32_t radius)
    RAV_EXPORT(GuidedFilter_execute_with_epsilon_map);

/* The other forms take any source with an 8-bit luma view. Each finds its coefficients with the
 * GuidedFilterCoeff_calcCoeff function of the same suffix. */

RavStatus GuidedFilter_execute(GuidedFilter* filter, Image* dst, const Image* src, float epsilon,
                               int32_t radius) RAV_EXPORT(GuidedFilter_execute);
RavStatus GuidedFilter_execute_square(GuidedFilter* filter, Image* dst, const Image* src,
                                      float epsilon, int32_t radius)
    RAV_EXPORT(GuidedFilter_execute_square);

/** At shrink level 0 the result of the first step overwrites the luma of `src`, even with a
 *  separate `dst`. */
RavStatus GuidedFilter_execute_two_step(GuidedFilter* filter, Image* dst, const Image* src,
                                        float epsilon1, float epsilon2, int32_t radius)
    RAV_EXPORT(GuidedFilter_execute_two_step);

/** The two steps as two calls on the same source, with no other call on the filter in between.
 *  Only the second writes `dst`. */
RavStatus GuidedFilter_execute_first_step(GuidedFilter* filter, Image* dst, const Image* src,
                                          float epsilon, int32_t radius)
    RAV_EXPORT(GuidedFilter_execute_first_step);
RavStatus GuidedFilter_execute_second_step(GuidedFilter* filter, Image* dst, const Image* src,
                                           float epsilon, int32_t radius)
    RAV_EXPORT(GuidedFilter_execute_second_step);

/** RAV_UNSUPPORTED at shrink level 0. */
RavStatus GuidedFilter_execute_two_step_lite(GuidedFilter* filter, Image* dst, const Image* src,
                                             float epsilon1, float epsilon2, int32_t radius)
    RAV_EXPORT(GuidedFilter_execute_two_step_lite);

RAV_END_DECLS

#endif
