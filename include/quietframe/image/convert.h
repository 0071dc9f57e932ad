/** Conversion by format: one function for each target, which chooses the converter for `src`.
 *
 *  `dst` must have the target format (else RAV_INVALID_ARGUMENT) and the size of `src`. A source
 *  that is already in the format of `dst` gives RAV_OK and is NOT copied; one that is not listed
 *  gives RAV_UNSUPPORTED. Otherwise the result is the converter's, which documents the arithmetic.
 *
 *  The _withRect forms hand `rect` to the converters that take one, some of which round it in
 *  place. Any other source is converted whole. */
#ifndef QUIETFRAME_IMAGE_CONVERT_H
#define QUIETFRAME_IMAGE_CONVERT_H

#include "quietframe/image/record.h"

RAV_BEGIN_DECLS

/** From YUV10B420_SEMIPLANAR and YUV10B_PACKED_LE_420S. */
RavStatus Image_conv_toYuv420Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(Image_conv_toYuv420Semiplanar);

/** From YVU10B420_SEMIPLANAR. */
RavStatus Image_conv_toYvu420Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(Image_conv_toYvu420Semiplanar);

/** From YUV420_SEMIPLANAR and YUV10B420_SEMIPLANAR. */
RavStatus Image_conv_toYuv10bPacked420Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(Image_conv_toYuv10bPacked420Semiplanar);

/** From YUV420_SEMIPLANAR and YUV10B_PACKED_LE_420S. */
RavStatus Image_conv_toYuv10b420Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(Image_conv_toYuv10b420Semiplanar);

/** From YVU420_SEMIPLANAR. */
RavStatus Image_conv_toYvu10b420Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(Image_conv_toYvu10b420Semiplanar);

/** From YUV420_SEMIPLANAR. */
RavStatus Image_conv_toYuv16b420Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(Image_conv_toYuv16b420Semiplanar);

/** From YVU420_SEMIPLANAR. */
RavStatus Image_conv_toYvu16b420Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(Image_conv_toYvu16b420Semiplanar);

/** From UINT16. */
RavStatus Image_conv_toUint8(Image* dst, const Image* src) RAV_EXPORT(Image_conv_toUint8);

/** From UINT8. */
RavStatus Image_conv_toUint16(Image* dst, const Image* src) RAV_EXPORT(Image_conv_toUint16);

RAV_END_DECLS

#endif
