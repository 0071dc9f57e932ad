/** Setting every sample of an image. A format that is not listed gives RAV_INVALID_ARGUMENT. */
#ifndef QUIETFRAME_IMAGEPROC_CLEAR_H
#define QUIETFRAME_IMAGEPROC_CLEAR_H

#include "quietframe/imageproc/object.h"

RAV_BEGIN_DECLS

/** YUV420_PLANAR, YUV420_SEMIPLANAR and YVU420_SEMIPLANAR get the low bytes of the three values;
 *  `u` goes to the first byte of a chroma pair, which in YVU420_SEMIPLANAR is V. Black, that is (0,
 *  128, 128), runs in bands. UINT8, UINT16, INT32 and FLOAT get `y`, converted as by a cast. */
RavStatus ImageProc_clear(ImageProc* proc, Image* image, int32_t y, uint32_t u, uint32_t v)
    RAV_EXPORT(ImageProc_clear);

/** UINT8, UINT16, INT32 and FLOAT get `value`, converted as by a cast, in bands. YUV420_SEMIPLANAR
 *  and YVU420_SEMIPLANAR become that grey. */
RavStatus ImageProc_clearY(ImageProc* proc, Image* image, int32_t value)
    RAV_EXPORT(ImageProc_clearY);

/** Takes any image as FLOAT. Runs in bands. */
RavStatus ImageProc_ImageFloat_clearY(ImageProc* proc, Image* image, float value)
    RAV_EXPORT(ImageProc_ImageFloat_clearY);

RAV_END_DECLS

#endif
