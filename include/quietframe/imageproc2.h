/** ImageProc2: image operations that run on a Pel.
 *
 *  Every operation takes the object, the destination, the source and its parameters. The
 *  destination already has its size, format and planes; any pitch will do. Scratch comes from the
 *  object's Env and is back there when the operation returns.
 *
 *  Common statuses: RAV_INVALID_ARGUMENT for a null pointer or a missing plane, RAV_OUT_OF_MEMORY,
 *  RAV_UNSUPPORTED for a format that is not listed, and the failures of the Pel. After a failure,
 *  earlier planes of the destination may have been written.
 *
 *  The chroma of a 4:2:0 image is taken as (width / 2) x (height / 2), rounded down: the last
 *  chroma column or row of an odd size is not written. Results are the same for any number of
 *  workers, except those of ImageProc2_render. */
#ifndef QUIETFRAME_IMAGEPROC2_H
#define QUIETFRAME_IMAGEPROC2_H

#include "quietframe/foundation/pel.h"
#include "quietframe/image/record.h"

RAV_BEGIN_DECLS

/** Owns nothing. Both the Env and the Pel must outlive the operations. */
typedef struct ImageProc2 {
  Env* env;
  Pel* pel; /**< NULL: everything runs on the calling thread. */
} ImageProc2;

/** Starts without a Pel. `env` is required. */
RavStatus construct_ImageProc2(ImageProc2* proc, Env* env) RAV_EXPORT(construct_ImageProc2);
RavStatus destruct_ImageProc2(ImageProc2* proc) RAV_EXPORT(destruct_ImageProc2);
/** Changes nothing: the object is ready once it is constructed. */
RavStatus ImageProc2_init(ImageProc2* proc) RAV_EXPORT(ImageProc2_init);
/** Forgets the Pel. */
RavStatus ImageProc2_recycle(ImageProc2* proc) RAV_EXPORT(ImageProc2_recycle);
/** `pel` may be NULL. On one that was never initialised, operations write nothing and succeed. */
RavStatus ImageProc2_setPel(ImageProc2* proc, Pel* pel) RAV_EXPORT(ImageProc2_setPel);

/* Geometry. The destination must not overlap the source. */

/** Resamples `src` to the size of `dst`: a copy at equal sizes; the means of 2 x 2 blocks when each
 *  side is half the source's, rounded either way, or one less than that; else bilinear, with the
 *  pixel centres aligned.
 *
 *  Formats: UINT8, UINT16, INT32, UINT88, UINT1616, YUV420_PLANAR, and 8-bit and 10-bit 4:2:0
 *  semi-planar. At unequal sizes the source may also have the other chroma order, which is kept,
 *  and a UINT8 or UINT16 destination may take the luma of a YUV source of that depth.
 *
 *  RAV_FAILED for an empty plane, RAV_INVALID_ARGUMENT for a side of 65536 or more and for an
 *  enlargement of the width beyond 32768 times; both on the bilinear path only. */
RavStatus ImageProc2_resizeImage(ImageProc2* proc, Image* dst, const Image* src)
    RAV_EXPORT(ImageProc2_resizeImage);

/** Shrinks by area averaging. `dst` has the format of `src`, and sides of at least 1 that are both
 *  shorter than the source's; else RAV_INVALID_ARGUMENT.
 *
 *  Formats: UINT8, UINT16, INT32, UINT88, UINT1616, YUV420_PLANAR and 8-bit 4:2:0 semi-planar; to
 *  exactly half the size (rounded up), all those of ImageProc2_resizeImage. */
RavStatus ImageProc2_averageShrink(ImageProc2* proc, Image* dst, const Image* src)
    RAV_EXPORT(ImageProc2_averageShrink);

/** Warps by a homography. `matrix` is nine doubles, row by row, that map (x, y, 1) of `dst` to a
 *  position in `src`, which is sampled bilinearly; outside it, luma and chroma are 0. The sizes may
 *  differ; unequal formats give RAV_INVALID_ARGUMENT.
 *
 *  Positions are exact at the corners of blocks of 32 x 32 and interpolated between them. Blocks
 *  start where a worker's band does, so the rounding depends on the number of workers.
 *
 *  Formats: UINT8, UINT16, UINT88, and 8-bit and 10-bit 4:2:0 semi-planar. */
RavStatus ImageProc2_render(ImageProc2* proc, Image* dst, const Image* src, const double* matrix)
    RAV_EXPORT(ImageProc2_render);

/** Turns `src` from its orientation into that of `dst`. Orientations are those of Exif, 1 to 8.
 *  RAV_UNSUPPORTED for unequal formats, a size that does not fit the turn, or a shared plane.
 *
 *  Formats: all of one plane with whole pixels of 1 to 4 bytes, except RGB10B, Bayer and UINT1616;
 *  YUV420_PLANAR, YUV444_PLANAR and 8-bit 4:2:0 semi-planar. */
RavStatus ImageProc2_rotateImageEx(ImageProc2* proc, Image* dst, const Image* src,
                                   int32_t dstOrientation, int32_t srcOrientation)
    RAV_EXPORT(ImageProc2_rotateImageEx);

/* Blurs. Samples beyond an edge repeat it, and `dst` may be `src`. */

/** A Gaussian for sigma up to about 1.8; of its seven taps the outer two are 0. Plane 0 of both
 *  images is taken to hold the named samples, whatever their format; RAV_INVALID_ARGUMENT when
 *  either is too small for the size of `src`. */
RavStatus ImageProc2_filterGaussianBlur7x7_uint8(ImageProc2* proc, Image* dst, const Image* src,
                                                 double sigma)
    RAV_EXPORT(ImageProc2_filterGaussianBlur7x7_uint8);
RavStatus ImageProc2_filterGaussianBlur7x7_uint16(ImageProc2* proc, Image* dst, const Image* src,
                                                  double sigma)
    RAV_EXPORT(ImageProc2_filterGaussianBlur7x7_uint16);
RavStatus ImageProc2_filterGaussianBlur7x7_uint88(ImageProc2* proc, Image* dst, const Image* src,
                                                  double sigma)
    RAV_EXPORT(ImageProc2_filterGaussianBlur7x7_uint88);
RavStatus ImageProc2_filterGaussianBlur7x7_uint1616(ImageProc2* proc, Image* dst, const Image* src,
                                                    double sigma)
    RAV_EXPORT(ImageProc2_filterGaussianBlur7x7_uint1616);

/** A Gaussian with a radius of at most 100 and half the shorter side. The taps are rounded one by
 *  one, so a flat 1023 may become 1025. RAV_INVALID_ARGUMENT for unequal sizes or formats, and for
 *  a sigma that is not at least 1e-16.
 *
 *  Formats: UINT8, UINT16, UINT88, UINT1616 and 8-bit 4:2:0 semi-planar. */
RavStatus ImageProc2_gaussBlur(ImageProc2* proc, Image* dst, const Image* src, double sigma)
    RAV_EXPORT(ImageProc2_gaussBlur);

/** Nearly the same at a cost that does not grow with sigma: a wide blur is done at half the size,
 *  again and again. It also takes 10-bit 4:2:0 semi-planar images. */
RavStatus ImageProc2_pgaussBlur(ImageProc2* proc, Image* dst, const Image* src, double sigma)
    RAV_EXPORT(ImageProc2_pgaussBlur);

/** The mean of a square of `size` x `size`. Reciprocals are truncated, which darkens: a flat 255
 *  becomes 254 at size 5. RAV_INVALID_ARGUMENT for an empty image, and unless `size` is odd,
 *  positive and below 1024 (8-bit samples) or 32768 (UINT16, INT32). RAV_UNSUPPORTED for unequal
 *  sizes.
 *
 *  Formats: UINT8, UINT16, INT32, FLOAT, RGB888 and 8-bit 4:2:0 semi-planar, whose luma may also go
 *  into a UINT8 destination. */
RavStatus ImageProc2_boxBlur(ImageProc2* proc, Image* dst, const Image* src, int32_t size)
    RAV_EXPORT(ImageProc2_boxBlur);

/* Erosion and dilation: the least and the greatest of 3 x 3 samples. Formats, results and refusals
 * are those of ImageProc_filterMin3x3 (imageproc/filter3x3.h); planes are not checked. In place
 * they take four rows of scratch for each worker, and work even on an uninitialised Pel. */

RavStatus ImageProc2_filterMin3x3(ImageProc2* proc, Image* dst, const Image* src)
    RAV_EXPORT(ImageProc2_filterMin3x3);
RavStatus ImageProc2_filterMax3x3(ImageProc2* proc, Image* dst, const Image* src)
    RAV_EXPORT(ImageProc2_filterMax3x3);

/* Arena bounds: the bytes that an operation needs on images of up to this size, with at most one
 * worker per processor. -1 when that is 2 GiB or more. */

/** The bits of ImageProc2_getBufferSize. */
enum {
  RAV_IMAGEPROC2_BOX_BLUR = 0x01,
  RAV_IMAGEPROC2_CONVOLUTION = 0x02, /**< The 7x7 filters. */
  RAV_IMAGEPROC2_FILTER_3X3 = 0x04,
  RAV_IMAGEPROC2_GAUSS_BLUR = 0x08,
  RAV_IMAGEPROC2_PGAUSS_BLUR = 0x10,
  RAV_IMAGEPROC2_RENDER = 0x20,
  RAV_IMAGEPROC2_RESIZE = 0x40 /**< And ImageProc2_averageShrink. */
};

/** The largest bound of the selected operations, plus 1024, or -1 when any of them is 2 GiB or
 *  more. The warp's -1 for a negative side does not count: that operation cannot run there. */
int32_t ImageProc2_getBufferSize(int32_t width, int32_t height, uint32_t operations)
    RAV_EXPORT(ImageProc2_getBufferSize);

/** `width` is the destination's. */
int32_t ImageProc2_getBufferSizeForResizeImage(int32_t width, int32_t height)
    RAV_EXPORT(ImageProc2_getBufferSizeForResizeImage);
/** The size is the source's. */
int32_t ImageProc2_getBufferSizeForAverageShrink(int32_t width, int32_t height)
    RAV_EXPORT(ImageProc2_getBufferSizeForAverageShrink);
/** `width` is the destination's; -1 for a negative side. */
int32_t ImageProc2_getBufferSizeForRender(int32_t width, int32_t height)
    RAV_EXPORT(ImageProc2_getBufferSizeForRender);
int32_t ImageProc2_getBufferSizeForConvolution(int32_t width, int32_t height)
    RAV_EXPORT(ImageProc2_getBufferSizeForConvolution);
int32_t ImageProc2_getBufferSizeForGaussBlur(int32_t width, int32_t height)
    RAV_EXPORT(ImageProc2_getBufferSizeForGaussBlur);
int32_t ImageProc2_getBufferSizeForPgaussBlur(int32_t width, int32_t height)
    RAV_EXPORT(ImageProc2_getBufferSizeForPgaussBlur);
int32_t ImageProc2_getBufferSizeForBoxBlur(int32_t width, int32_t height)
    RAV_EXPORT(ImageProc2_getBufferSizeForBoxBlur);
int32_t ImageProc2_getBufferSizeForFilter3x3(int32_t width, int32_t height)
    RAV_EXPORT(ImageProc2_getBufferSizeForFilter3x3);

RAV_END_DECLS

#endif
