/** Gaussian blurs. `sigma` is the deviation in pixels; 0 means no blur. Beyond the image its edges
 *  repeat, and `dst` may be `src`. */
#ifndef QUIETFRAME_IMAGEPROC_GAUSSIAN_H
#define QUIETFRAME_IMAGEPROC_GAUSSIAN_H

#include "quietframe/imageproc/object.h"

RAV_BEGIN_DECLS

/** Writes `*size` taps in Q15 that sum to 32768. Without a blur (sigma below 0.2123) the centre is
 *  that whole sum, stored as -32768. Nothing is written unless the size is 1, 3, 5 or 7. */
void ImageProc_calcGaussianTaps(int16_t* taps, const int32_t* size, double sigma)
    RAV_EXPORT(ImageProc_calcGaussianTaps);

/* Filters of a fixed size. They take plane 0 of both images as the samples in their name, whatever
 * the format. Away from the ends of a row the 16-bit ones truncate each term, and so lose a few
 * units. The 5x5 and 3x3 filters run on the calling thread if the executor holds no task. */

RavStatus ImageProc_filterGaussianBlur7x7_uint8(ImageProc* proc, Image* dst, const Image* src,
                                                double sigma)
    RAV_EXPORT(ImageProc_filterGaussianBlur7x7_uint8);
RavStatus ImageProc_filterGaussianBlur7x7_uint88(ImageProc* proc, Image* dst, const Image* src,
                                                 double sigma)
    RAV_EXPORT(ImageProc_filterGaussianBlur7x7_uint88);
RavStatus ImageProc_filterGaussianBlur7x7_uint16(ImageProc* proc, Image* dst, const Image* src,
                                                 double sigma)
    RAV_EXPORT(ImageProc_filterGaussianBlur7x7_uint16);
RavStatus ImageProc_filterGaussianBlur5x5_uint16(ImageProc* proc, Image* dst, const Image* src,
                                                 double sigma)
    RAV_EXPORT(ImageProc_filterGaussianBlur5x5_uint16);
RavStatus ImageProc_filterGaussianBlur3x3_uint16(ImageProc* proc, Image* dst, const Image* src,
                                                 double sigma)
    RAV_EXPORT(ImageProc_filterGaussianBlur3x3_uint16);

/** A blur of any deviation, with a radius of at most 101 and at most half the shorter side. A
 *  negative sigma means no blur.
 *
 *  For UINT8, UINT88, UINT16, FLOAT and RGB888, and for 8-bit 4:2:0 semi-planar images into their
 *  own format or into UINT8. Chroma gets half the deviation; an odd size leaves its last column or
 *  row. Other formats and unequal sizes give RAV_INVALID_ARGUMENT. */
RavStatus ImageProc_gaussBlur2(ImageProc* proc, Image* dst, const Image* src, double sigma)
    RAV_EXPORT(ImageProc_gaussBlur2);

/** Approximates a large blur quickly, by blurring the image at half its size, and so on. For the
 *  formats of ImageProc_gaussBlur2, and for YUV420_PLANAR and YUV422_PLANAR. Both images have the
 *  same size and format. */
RavStatus ImageProc_pgaussBlur(ImageProc* proc, Image* dst, const Image* src, double sigma)
    RAV_EXPORT(ImageProc_pgaussBlur);

RAV_END_DECLS

#endif
