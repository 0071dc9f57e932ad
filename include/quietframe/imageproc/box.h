/** Means and sums over a window, at a cost that does not depend on its size.
 *
 *  Beyond the image its edges repeat. Both images have the same size, and may be the same. Other
 *  sizes, and formats that are not listed, give RAV_INVALID_ARGUMENT. FLOAT results carry the
 *  rounding of running sums, even for a window of one pixel. */
#ifndef QUIETFRAME_IMAGEPROC_BOX_H
#define QUIETFRAME_IMAGEPROC_BOX_H

#include "quietframe/imageproc/object.h"

RAV_BEGIN_DECLS

/** The mean of `size` by `size` pixels, on the calling thread. Rows and columns each truncate, so a
 *  flat image loses two levels. For UINT8, UINT16, INT32, FLOAT, and the luma of 8-bit 4:2:0
 *  semi-planar images. A `size` that is even, below 1 or, for integer samples, above 32767 gives
 *  RAV_INVALID_ARGUMENT. */
RavStatus ImageProc_boxBlur(ImageProc* proc, Image* dst, const Image* src, int32_t size)
    RAV_EXPORT(ImageProc_boxBlur);

/** The same in bands, and rounded. 8-bit samples still darken by what 1024 / size drops, and take
 *  no `size` above 1023. For UINT8, UINT88, UINT16, INT32, FLOAT and RGB888, and for 8-bit 4:2:0
 *  semi-planar images into their own format or into UINT8. Chroma gets a window half as large; an
 *  odd width or height leaves its last column or row. */
RavStatus ImageProc_boxBlur2(ImageProc* proc, Image* dst, const Image* src, int32_t size)
    RAV_EXPORT(ImageProc_boxBlur2);

/** The sum of `size` by `size` pixels. Integer sums wrap.
 *  - UINT16, INT32, FLOAT: an even size counts as the next larger one, and -1 as 1.
 *  - RGB888 into RGB161616: `size` is 1 to 15, and an even one counts as the next smaller one. */
RavStatus ImageProc_boxSum(ImageProc* proc, Image* dst, const Image* src, int32_t size)
    RAV_EXPORT(ImageProc_boxSum);

/** The same with a size for each direction, up to 25 for RGB888. Not for UINT16. */
RavStatus ImageProc_boxSum2(ImageProc* proc, Image* dst, const Image* src, int32_t sizeX,
                            int32_t sizeY) RAV_EXPORT(ImageProc_boxSum2);

RAV_END_DECLS

#endif
