/** The projective warp. The destination must not overlap the source.
 *
 *  The format of `src` says how both images are read; one that is not listed gives RAV_FAILED. The
 *  chroma of YUV420_SEMIPLANAR and YVU420_SEMIPLANAR is warped when both images have one of these
 *  formats. Rows along which the source position does not move right, as in a mirror image, are
 *  left as they are. */
#ifndef QUIETFRAME_IMAGEPROC_RENDER_H
#define QUIETFRAME_IMAGEPROC_RENDER_H

#include "quietframe/imageproc/object.h"

RAV_BEGIN_DECLS

/** Each field is zero or not. */
typedef struct ImageProcRenderParam {
  /** What lies outside the source becomes 0, and its chroma 128, instead of staying as it is. */
  uint32_t clearOutside;
  /** Interpolates, except within a pixel of the source's edges. Otherwise, and there, a pixel takes
   *  the sample at the integer part of its position. */
  uint32_t bilinear;
  /** The same for the chroma. */
  uint32_t bilinearChroma;
  /** 8-bit luma that is not interpolated counts as outside. */
  uint32_t noBorderCopy;
} ImageProcRenderParam;

/** Fills `dst` through a homography of nine doubles, row by row, that maps destination to source
 *  coordinates. For UINT8, the two semi-planar formats, INT32 and the four-byte orders.
 *
 *  Runs in four bands, and stops at the first fork that fails. Only the corners of blocks of up to
 *  128 x 128 pixels go through the matrix. A block with a corner behind the camera, or more than
 *  32768 pixels out, is left as it is. */
RavStatus ImageProc_render_wParam(ImageProc* proc, const ImageProcRenderParam* param, Image* dst,
                                  const Image* src, const double* matrix)
    RAV_EXPORT(ImageProc_render_wParam);

/** The same with `clearOutside` and `bilinear`, and going on after a fork that fails. */
RavStatus ImageProc_render(ImageProc* proc, Image* dst, const Image* src, const double* matrix)
    RAV_EXPORT(ImageProc_render);

/** Fills a rectangle of `dst` from a quadrilateral of `src`, on the calling thread, with
 *  `clearOutside`, `bilinear` and `bilinearChroma`. For UINT8, the two semi-planar formats, UINT16
 *  and INT32.
 *
 *  Each array has four Q15 coordinates: top left, bottom left, top right, bottom right. The
 *  rectangle is the columns from dstX[0] up to dstX[2] of the rows from dstY[0] up to dstY[1].
 *  Unless it is empty it must lie in `dst`, else RAV_INVALID_ARGUMENT. */
RavStatus ImageProc_render_with4Points(ImageProc* proc, Image* dst, const int32_t* dstX,
                                       const int32_t* dstY, const Image* src, const int32_t* srcX,
                                       const int32_t* srcY)
    RAV_EXPORT(ImageProc_render_with4Points);

RAV_END_DECLS

#endif
