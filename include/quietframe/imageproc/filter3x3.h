/** The minimum, maximum and median of each sample's nearest neighbours. Edges repeat.
 *
 *  A call is in place when both images have the same plane 0; no other overlap is allowed. Only
 *  then does it take scratch, four rows for each band. Planes and pitches are not checked.
 *
 *  Formats:
 *  - UINT8, UINT16, INT32, FLOAT and RGB888 (by channel): in place, or into the same format.
 *  - 8-bit YUV: the luma, in place or into UINT8. These are the planar and semi-planar 4:2:0, 4:2:2
 *    and 4:4:4 formats, the six packed 4:4:4 orders, and YUYV, YVYU, VYUY and UYVY.
 *
 *  FLOAT has two rules, which differ only for NaN, subnormals and the sign of zero. In columns 1 to
 *  4 * floor((width - 2) / 4) any NaN gives 0x7FC00000, subnormals count and come out as zeros of
 *  their sign, and -0 lies below +0. In the other columns the result is one of the samples, bit for
 *  bit: they are compared within each row first, equality picks the first operand, and a NaN picks
 *  the second, so it can hide the true result.
 *
 *  From 256 rows up the work is cut into a band for each task that the executor holds, at most
 *  256 on a Pel and never more than the rows. Lower images, and all on an executor that was not
 *  initialised, are filtered on the calling thread. The result does not depend on the bands.
 *
 *  Statuses: RAV_INVALID_ARGUMENT for a null pointer; RAV_UNSUPPORTED for empty or unequal sizes
 *  and for other formats; RAV_OUT_OF_MEMORY, with the image unchanged; and the executor's failures,
 *  after which only some rows may have been filtered. */
#ifndef QUIETFRAME_IMAGEPROC_FILTER3X3_H
#define QUIETFRAME_IMAGEPROC_FILTER3X3_H

#include "quietframe/imageproc/object.h"

RAV_BEGIN_DECLS

/** Erosion: the least of 3 x 3 samples. */
RavStatus ImageProc_filterMin3x3(ImageProc* proc, Image* dst, const Image* src)
    RAV_EXPORT(ImageProc_filterMin3x3);

/** Dilation: the greatest of 3 x 3 samples. */
RavStatus ImageProc_filterMax3x3(ImageProc* proc, Image* dst, const Image* src)
    RAV_EXPORT(ImageProc_filterMax3x3);

/** The median of 3 x 3 samples. */
RavStatus ImageProc_filterMedian3x3(ImageProc* proc, Image* dst, const Image* src)
    RAV_EXPORT(ImageProc_filterMedian3x3);

/** The median of a sample and those above, below, left and right of it. After a failed fork it
 *  returns that status alone, without the join's. */
RavStatus ImageProc_filterMedianCross(ImageProc* proc, Image* dst, const Image* src)
    RAV_EXPORT(ImageProc_filterMedianCross);

RAV_END_DECLS

#endif
