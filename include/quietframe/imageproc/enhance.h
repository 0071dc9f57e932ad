/** Changing the brightness of a YUV image by a curve, with the colour following it. The destination
 *  may be the source. */
#ifndef QUIETFRAME_IMAGEPROC_ENHANCE_H
#define QUIETFRAME_IMAGEPROC_ENHANCE_H

#include "quietframe/imageproc/object.h"

RAV_BEGIN_DECLS

typedef struct ImageProcEnhanceParam {
  int32_t control[3];     /**< With all three at 100 and `gamma` 0, the image is only copied. */
  int32_t gamma;          /**< The exponent is 100 / gamma. Below 1, `gainY` applies instead. */
  int32_t gainY;          /**< Q15. */
  int32_t gainU;          /**< Q15, around 128. */
  int32_t gainV;          /**< Q15, around 128. */
  uint8_t lowPercentile;  /**< The gamma curve takes this percentile of the luma to 0... */
  uint8_t highPercentile; /**< ...and this one to 255. With 0 and 100 it spans all values. */
} ImageProcEnhanceParam;

/** Runs RAV_ENHANCE_KEEP_SATURATION as two tasks. `src` is interleaved 4:2:2, YUV420_PLANAR,
 *  YUV420_SEMIPLANAR or YVU420_SEMIPLANAR, else RAV_UNSUPPORTED; `dst` has its size and format.
 *  Percentiles are taken on a copy of the luma in the arena, which is shrunk when a side exceeds
 *  1440. */
RavStatus ImageProc_enhanceImage_process(ImageProc* proc, Image* dst, const Image* src,
                                         const ImageProcEnhanceParam* param)
    RAV_EXPORT(ImageProc_enhanceImage_process);

enum {
  /** Copies; so does any number that is no mode. */
  RAV_ENHANCE_COPY = 0,
  /** Applies the tables, then scales the chroma by the ratio of new to old luma of its block's
   *  top-left pixel. Where that pixel was black, the chroma becomes neutral. */
  RAV_ENHANCE_KEEP_SATURATION = 1,
  /** Applies the tables. */
  RAV_ENHANCE_TABLES_ONLY = 2
};

/* The work on the rows of `rect`, across the width of `dst`, on the calling thread. All tables have
 * 256 entries; recip[i] is 2^28 / i, and recip[0] is 0. `src` is read in the layout of `dst`. */

/** Takes any `dst` as YUV420_PLANAR. */
RavStatus enhaceImage_Yuv420P(Image* dst, const Image* src, const uint8_t* lutY,
                              const uint8_t* lutU, const uint8_t* lutV, const uint32_t* recip,
                              const Rect* rect, int32_t mode) RAV_EXPORT(enhaceImage_Yuv420P);
/** RAV_UNSUPPORTED unless `dst` is YUV420_SEMIPLANAR or YVU420_SEMIPLANAR. */
RavStatus enhaceImage_Yuv420SP(Image* dst, const Image* src, const uint8_t* lutY,
                               const uint8_t* lutU, const uint8_t* lutV, const uint32_t* recip,
                               const Rect* rect, int32_t mode) RAV_EXPORT(enhaceImage_Yuv420SP);
/** RAV_UNSUPPORTED unless `dst` is interleaved 4:2:2. */
RavStatus enhaceImage_Yuv422I(Image* dst, const Image* src, const uint8_t* lutY,
                              const uint8_t* lutU, const uint8_t* lutV, const uint32_t* recip,
                              const Rect* rect, int32_t mode) RAV_EXPORT(enhaceImage_Yuv422I);

RAV_END_DECLS

#endif
