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

/** From RGB888. */
RavStatus Image_conv_toBayer8(Image* dst, const Image* src) RAV_EXPORT(Image_conv_toBayer8);

/** From RGB888. The unpacked 10- and 12-bit formats count as the target, but the converter refuses
 *  them. */
RavStatus Image_conv_toBayer16(Image* dst, const Image* src) RAV_EXPORT(Image_conv_toBayer16);

/** From RGB565, RGB888, interleaved 4:2:2, YUV422_PLANAR, YUV422_SEMIPLANAR, YUV420_PLANAR,
 *  YUV420_SEMIPLANAR, YVU422_SEMIPLANAR and YVU420_SEMIPLANAR. */
RavStatus Image_conv_toUint8888(Image* dst, const Image* src) RAV_EXPORT(Image_conv_toUint8888);
/** `rect` applies to RGB888. */
RavStatus Image_conv_toUint8888_withRect(Image* dst, const Image* src, Rect* rect)
    RAV_EXPORT(Image_conv_toUint8888_withRect);

/** From RGB888 and the four-byte orders. */
RavStatus Image_conv_toRgb565(Image* dst, const Image* src) RAV_EXPORT(Image_conv_toRgb565);
/** `rect` applies to RGB888. */
RavStatus Image_conv_toRgb565_withRect(Image* dst, const Image* src, Rect* rect)
    RAV_EXPORT(Image_conv_toRgb565_withRect);

/** From RGB565, the four-byte orders, RGB10B_PACKED_LE_XBGR, interleaved 4:2:2, YUV422_PLANAR,
 *  YUV422_SEMIPLANAR, YUV420_PLANAR, YUV420_SEMIPLANAR, YVU422_SEMIPLANAR, YVU420_SEMIPLANAR,
 *  YUV444_YUV, YUV444_PLANAR, BAYER8, BAYER16 and RGB161616. */
RavStatus Image_conv_toRgb888(Image* dst, const Image* src) RAV_EXPORT(Image_conv_toRgb888);
/** `rect` applies to YUV420_PLANAR, YUV420_SEMIPLANAR and YVU420_SEMIPLANAR. */
RavStatus Image_conv_toRgb888_withRect(Image* dst, const Image* src, Rect* rect)
    RAV_EXPORT(Image_conv_toRgb888_withRect);

/** From RGB888, YUV16B422_PLANAR and YUV16B444_PLANAR. */
RavStatus Image_conv_toRgb10bPackedXbgr(Image* dst, const Image* src)
    RAV_EXPORT(Image_conv_toRgb10bPackedXbgr);

/** From RGB565, RGB888, the four-byte orders and YUV420_SEMIPLANAR. */
RavStatus Image_conv_toYuv422Interleaved(Image* dst, const Image* src)
    RAV_EXPORT(Image_conv_toYuv422Interleaved);
/** `rect` applies to RGB888. */
RavStatus Image_conv_toYuv422Interleaved_withRect(Image* dst, const Image* src, Rect* rect)
    RAV_EXPORT(Image_conv_toYuv422Interleaved_withRect);

/** From RGB888, the four-byte orders and YUV16B422_PLANAR. */
RavStatus Image_conv_toYuv422Planar(Image* dst, const Image* src)
    RAV_EXPORT(Image_conv_toYuv422Planar);
/** `rect` applies to RGB888. */
RavStatus Image_conv_toYuv422Planar_withRect(Image* dst, const Image* src, Rect* rect)
    RAV_EXPORT(Image_conv_toYuv422Planar_withRect);

/** From RGB888 and the four-byte orders. */
RavStatus Image_conv_toYuv422Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(Image_conv_toYuv422Semiplanar);
/** `rect` applies to RGB888. */
RavStatus Image_conv_toYuv422Semiplanar_withRect(Image* dst, const Image* src, Rect* rect)
    RAV_EXPORT(Image_conv_toYuv422Semiplanar_withRect);

/** From RGB888 and the four-byte orders. */
RavStatus Image_conv_toYuv420Planar(Image* dst, const Image* src)
    RAV_EXPORT(Image_conv_toYuv420Planar);
/** `rect` applies to RGB888. */
RavStatus Image_conv_toYuv420Planar_withRect(Image* dst, const Image* src, Rect* rect)
    RAV_EXPORT(Image_conv_toYuv420Planar_withRect);

/** From RGB888, the four-byte orders, YUV422_YUYV, YUV10B420_SEMIPLANAR and YUV10B_PACKED_LE_420S.
 */
RavStatus Image_conv_toYuv420Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(Image_conv_toYuv420Semiplanar);
/** `rect` applies to RGB888. */
RavStatus Image_conv_toYuv420Semiplanar_withRect(Image* dst, const Image* src, Rect* rect)
    RAV_EXPORT(Image_conv_toYuv420Semiplanar_withRect);

/** From RGB888 and the four-byte orders. */
RavStatus Image_conv_toYvu422Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(Image_conv_toYvu422Semiplanar);
/** `rect` applies to RGB888. */
RavStatus Image_conv_toYvu422Semiplanar_withRect(Image* dst, const Image* src, Rect* rect)
    RAV_EXPORT(Image_conv_toYvu422Semiplanar_withRect);

/** From RGB888, the four-byte orders and YVU10B420_SEMIPLANAR. */
RavStatus Image_conv_toYvu420Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(Image_conv_toYvu420Semiplanar);
/** `rect` applies to RGB888. */
RavStatus Image_conv_toYvu420Semiplanar_withRect(Image* dst, const Image* src, Rect* rect)
    RAV_EXPORT(Image_conv_toYvu420Semiplanar_withRect);

/** From RGB888 and YUV16B444_PLANAR. */
RavStatus Image_conv_toYuv444Planar(Image* dst, const Image* src)
    RAV_EXPORT(Image_conv_toYuv444Planar);

/** From packed 10-bit 4:2:2 and YUV16B422_PLANAR. */
RavStatus Image_conv_toYuv10b422Planar(Image* dst, const Image* src)
    RAV_EXPORT(Image_conv_toYuv10b422Planar);

/** From YUV10B422_PLANAR and YUV16B422_PLANAR. */
RavStatus Image_conv_toYuv10bPacked422Interleaved(Image* dst, const Image* src)
    RAV_EXPORT(Image_conv_toYuv10bPacked422Interleaved);

/** From YUV420_SEMIPLANAR and YUV10B420_SEMIPLANAR. */
RavStatus Image_conv_toYuv10bPacked420Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(Image_conv_toYuv10bPacked420Semiplanar);

/** From YUV420_SEMIPLANAR and YUV10B_PACKED_LE_420S. */
RavStatus Image_conv_toYuv10b420Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(Image_conv_toYuv10b420Semiplanar);

/** From YVU420_SEMIPLANAR. */
RavStatus Image_conv_toYvu10b420Semiplanar(Image* dst, const Image* src)
    RAV_EXPORT(Image_conv_toYvu10b420Semiplanar);

/** From RGB10B_PACKED_LE_XBGR, YUV422_PLANAR, YUV10B422_PLANAR and packed 10-bit 4:2:2. */
RavStatus Image_conv_toYuv16b422Planar(Image* dst, const Image* src)
    RAV_EXPORT(Image_conv_toYuv16b422Planar);

/** From RGB10B_PACKED_LE_XBGR and YUV444_PLANAR. */
RavStatus Image_conv_toYuv16b444Planar(Image* dst, const Image* src)
    RAV_EXPORT(Image_conv_toYuv16b444Planar);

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

/** From RGB888. */
RavStatus Image_conv_toRgb161616(Image* dst, const Image* src) RAV_EXPORT(Image_conv_toRgb161616);

RAV_END_DECLS

#endif
