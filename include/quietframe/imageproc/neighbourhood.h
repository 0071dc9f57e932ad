/** Filters over a pixel's nearest neighbours: averaging, sharpening, the Laplacian and extrema.
 *
 *  They filter plane 0 and leave chroma alone. The source gives the size, its edges repeat beyond
 *  it, and `dst` may be `src`. "Semi-planar" is YUV420_SEMIPLANAR or YVU420_SEMIPLANAR. */
#ifndef QUIETFRAME_IMAGEPROC_NEIGHBOURHOOD_H
#define QUIETFRAME_IMAGEPROC_NEIGHBOURHOOD_H

#include "quietframe/imageproc/object.h"

RAV_BEGIN_DECLS

/** The mean of 3 x 3 pixels. For UINT8, and semi-planar images into their own format or into UINT8;
 *  others give RAV_UNSUPPORTED. */
RavStatus ImageProc_filterAveraging3x3(ImageProc* proc, Image* dst, const Image* src)
    RAV_EXPORT(ImageProc_filterAveraging3x3);

/** Adds `amount` / 1024 of each pixel's difference from that mean. The amount is limited to the
 *  range of 16 bits, and a negative one softens. For the same formats and YUV420_PLANAR; others
 *  give RAV_INVALID_ARGUMENT. */
RavStatus ImageProc_filterSharpen(ImageProc* proc, Image* dst, const Image* src, int32_t amount)
    RAV_EXPORT(ImageProc_filterSharpen);

/** Eight times the pixel less its eight neighbours, on the calling thread:
 *  - UINT8, semi-planar into UINT8, and YVU420_SEMIPLANAR: the magnitude, up to 255.
 *  - UINT16: the low 16 bits of the magnitude.
 *  - FLOAT: with its sign.
 *  Other formats give RAV_INVALID_ARGUMENT. */
RavStatus ImageProc_filterLaplacian(ImageProc* proc, Image* dst, const Image* src)
    RAV_EXPORT(ImageProc_filterLaplacian);

/** Blurs the luma with two 7 x 7 Gaussians, and adds to the first blur `gain` times the second's
 *  difference from it, less `threshold` grey levels: weaker detail is dropped as noise. The sign of
 *  the threshold is ignored.
 *
 *  For UINT8, 8-bit planar and semi-planar 4:2:0 and 4:2:2, and 8-bit interleaved 4:2:2.
 *  Both images have the same size, and their luma in the same bytes; otherwise RAV_UNSUPPORTED. */
RavStatus ImageProc_filterAdaSharp7x7_uint8(ImageProc* proc, Image* dst, const Image* src,
                                            double sigma1, double sigma2, double gain,
                                            int32_t threshold)
    RAV_EXPORT(ImageProc_filterAdaSharp7x7_uint8);

/** The same without a threshold, taking every byte of the source's rows as a sample. `dst` is not
 *  interleaved, as high as `src` and at most twice as wide, and gives the bytes to read per row. */
RavStatus ImageProc_filterAdaSharp7x7_uint8Ycyc(ImageProc* proc, Image* dst, const Image* src,
                                                double sigma1, double sigma2, double gain)
    RAV_EXPORT(ImageProc_filterAdaSharp7x7_uint8Ycyc);

/* Dilation and erosion. For UINT8, semi-planar into UINT8, and FLOAT; others give
 * RAV_INVALID_ARGUMENT. Floats are compared from left to right, then from top to bottom, and a
 * comparison with a NaN picks the later sample. */

RavStatus ImageProc_filterRankMax3x3(ImageProc* proc, Image* dst, const Image* src)
    RAV_EXPORT(ImageProc_filterRankMax3x3);
RavStatus ImageProc_filterRankMin3x3(ImageProc* proc, Image* dst, const Image* src)
    RAV_EXPORT(ImageProc_filterRankMin3x3);
/** Runs on the calling thread. */
RavStatus ImageProc_filterRankMax5x5(ImageProc* proc, Image* dst, const Image* src)
    RAV_EXPORT(ImageProc_filterRankMax5x5);

RAV_END_DECLS

#endif
