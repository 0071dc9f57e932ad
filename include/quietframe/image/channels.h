/** Where each channel lies in the formats whose names spell their order: at the position of its
 *  letter. A format outside a function's family gives RAV_UNSUPPORTED and leaves the outputs alone.
 */
#ifndef QUIETFRAME_IMAGE_CHANNELS_H
#define QUIETFRAME_IMAGE_CHANNELS_H

#include "quietframe/image/record.h"

RAV_BEGIN_DECLS

/** Bytes within the group of a pixel pair; `y0` is the left pixel's luma. */
RavStatus ImageYuv422Interleaved_getYuvIndex(int32_t* y0, int32_t* y1, int32_t* u, int32_t* v,
                                             ImageFormat format)
    RAV_EXPORT(ImageYuv422Interleaved_getYuvIndex);

/** The same for YUV10B_PACKED_LE_422, counted in samples. */
RavStatus ImageYuv10bPacked422Interleaved_getYuvIndex(int32_t* y0, int32_t* y1, int32_t* u,
                                                      int32_t* v, ImageFormat format)
    RAV_EXPORT(ImageYuv10bPacked422Interleaved_getYuvIndex);

RavStatus ImageYuv444Interleaved_getYuvIndex(int32_t* y, int32_t* u, int32_t* v, ImageFormat format)
    RAV_EXPORT(ImageYuv444Interleaved_getYuvIndex);

RavStatus ImageUint8888_getUint8888Index(int32_t* b, int32_t* g, int32_t* r, int32_t* a,
                                         ImageFormat format)
    RAV_EXPORT(ImageUint8888_getUint8888Index);

/** For RGB888 and BGR888. Unlike the others, it sets the outputs to 0 when it fails. */
RavStatus ImageRgb888_getRgbIndex(const Image* image, int32_t* r, int32_t* g, int32_t* b)
    RAV_EXPORT(ImageRgb888_getRgbIndex);

RAV_END_DECLS

#endif
