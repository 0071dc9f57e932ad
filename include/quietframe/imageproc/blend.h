/** Mixing two images by an image of 8-bit weights: 0 takes src2, and 128 or more takes src1. The
 *  second source is read like the first. A format that is not listed gives RAV_INVALID_ARGUMENT. */
#ifndef QUIETFRAME_IMAGEPROC_BLEND_H
#define QUIETFRAME_IMAGEPROC_BLEND_H

#include "quietframe/imageproc/object.h"

RAV_BEGIN_DECLS

/** `dst` and `src1` have the same format, and `weight` has one byte for each pixel.
 *
 *  UINT8, RGB888 and BGR888 truncate, on the calling thread. YUV420_SEMIPLANAR and
 *  YVU420_SEMIPLANAR round, in bands; a chroma byte takes the weight in its own column of the even
 *  row. */
RavStatus ImageProc_blend(ImageProc* proc, Image* dst, const Image* src1, const Image* src2,
                          const Image* weight) RAV_EXPORT(ImageProc_blend);

typedef struct ImageProcBlendParam {
  ImageProc* proc;
  Image* dst;
  const Image* src1;
  const Image* src2;
  const Image* weight;
  /* Not read. The call leaves the rectangle of its last band here. */
  int32_t x0;
  int32_t y0;
  int32_t x1;
  int32_t y1;
} ImageProcBlendParam;

/** Rounds, in bands, by the format of `dst` alone: the two semi-planar formats as ImageProc_blend,
 *  and RGB888 with one weight for each channel, so three bytes to a pixel. */
RavStatus ImageProc_blendImageWrapper(ImageProcBlendParam* param)
    RAV_EXPORT(ImageProc_blendImageWrapper);

RAV_END_DECLS

#endif
