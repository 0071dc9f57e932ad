/** Between RGB and Bayer mosaics.
 *
 *  Unlike the other converters these initialise `dst` as an owned image, replacing any planes of
 *  the caller's. RAV_OUT_OF_MEMORY when its Env is exhausted or missing. */
#ifndef QUIETFRAME_IMAGE_BAYER_H
#define QUIETFRAME_IMAGE_BAYER_H

#include "quietframe/image/record.h"

RAV_BEGIN_DECLS

/* Sampling. `dst` keeps its format and gets the size of `src`, rounded down to even; each site
 * takes its own colour of the pixel there. RAV_INVALID_ARGUMENT, with `dst` untouched, unless it is
 * BAYER8 or BAYER16 as named. */

/** From RGB888 or BGR888. */
RavStatus ImageRgb888_toBayer8(Image* dst, const Image* src) RAV_EXPORT(ImageRgb888_toBayer8);
/** From any three bytes per pixel, taken as red, green and blue. */
RavStatus ImageYuv444Interleaved_toBayer8(Image* dst, const Image* src)
    RAV_EXPORT(ImageYuv444Interleaved_toBayer8);
/** From RGB888 or BGR888. The samples keep their 8-bit values. */
RavStatus ImageRgb888_toBayer16(Image* dst, const Image* src) RAV_EXPORT(ImageRgb888_toBayer16);
/** From any three bytes per pixel. The samples are multiplied by 256. */
RavStatus Image_conv_Rgb888ToBayer16(Image* dst, const Image* src)
    RAV_EXPORT(Image_conv_Rgb888ToBayer16);

/* Bilinear demosaicing to RGB888, mirrored at the edges. RAV_INVALID_ARGUMENT, with `dst`
 * untouched, for a source of another format or with a side below 2. */

/** A `dst` that already has the size of `src` is used as it is. */
RavStatus ImageBayer8_toRgb888(Image* dst, const Image* src) RAV_EXPORT(ImageBayer8_toRgb888);

/** How a mosaic is developed. The arrays are in the order red, green, blue; all values are Q15. */
typedef struct ImageBayer16ConvParam {
  int32_t blackLevel[3]; /**< In the units of the samples; the fraction is dropped. */
  int32_t gain[3];
  int32_t spare[3];  /**< Not read. */
  int32_t matrix[9]; /**< Row by row; a row gives one output channel. */
} ImageBayer16ConvParam;

/** Sets black levels of 0, gains of 1 and the identity matrix. */
RavStatus ImageBayer16ConvParam_init(ImageBayer16ConvParam* param)
    RAV_EXPORT(ImageBayer16ConvParam_init);

/** For unpacked mosaics of 10, 12 and 16 bits; NULL stands for the defaults. Green sites are
 *  smoothed with their diagonal neighbours. While it runs, tables take 12 bytes for each possible
 *  sample value from the Env of `dst`: 768 KiB at 16 bits. */
RavStatus ImageBayer16_toRgb888WithParam(Image* dst, const Image* src,
                                         const ImageBayer16ConvParam* param)
    RAV_EXPORT(ImageBayer16_toRgb888WithParam);

/** The same with the defaults. */
RavStatus ImageBayer16_toRgb888(Image* dst, const Image* src) RAV_EXPORT(ImageBayer16_toRgb888);

RAV_END_DECLS

#endif
