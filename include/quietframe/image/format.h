/** Pixel formats. All multi-byte values are little-endian; 8-bit YUV is full-range BT.601. */
#ifndef QUIETFRAME_IMAGE_FORMAT_H
#define QUIETFRAME_IMAGE_FORMAT_H

#include "quietframe/base.h"

RAV_BEGIN_DECLS

/** One of the RAV_FORMAT_ constants. A format's name is its constant without that prefix. */
typedef uint32_t ImageFormat;

enum {
  RAV_FORMAT_NONE = 0,

  /* One 16-bit word: red in bits 15-11, green in 10-5, blue in 4-0. */
  RAV_FORMAT_RGB565 = 1,

  /* One byte per channel, in the order of the letters. */
  RAV_FORMAT_RGB888 = 2,
  RAV_FORMAT_BGR888 = 3,
  RAV_FORMAT_BGRA8888 = 4,
  RAV_FORMAT_BRGA8888 = 5,
  RAV_FORMAT_GBRA8888 = 6,
  RAV_FORMAT_GRBA8888 = 7,
  RAV_FORMAT_RBGA8888 = 8,
  RAV_FORMAT_RGBA8888 = 9,
  RAV_FORMAT_ABGR8888 = 10,
  RAV_FORMAT_ABRG8888 = 11,
  RAV_FORMAT_AGBR8888 = 12,
  RAV_FORMAT_AGRB8888 = 13,
  RAV_FORMAT_ARBG8888 = 14,
  RAV_FORMAT_ARGB8888 = 15,

  /* One 32-bit word: blue in bits 2-11, green in 12-21, red in 22-31. */
  RAV_FORMAT_RGB10B_PACKED_LE_XBGR = 16,

  /* Four bytes per pair of pixels, in the order of the suffix. */
  RAV_FORMAT_YUV422_YUYV = 17,
  RAV_FORMAT_YUV422_YVYU = 18,
  RAV_FORMAT_YUV422_YYUV = 19,
  RAV_FORMAT_YUV422_YYVU = 20,
  RAV_FORMAT_YUV422_VYUY = 21,
  RAV_FORMAT_YUV422_UYVY = 22,
  RAV_FORMAT_YUV422_VUYY = 23,
  RAV_FORMAT_YUV422_UVYY = 24,

  /* PLANAR: Y, U and V planes. SEMIPLANAR: a Y plane, then one of UV (YUV) or VU (YVU) pairs. */
  RAV_FORMAT_YUV422_PLANAR = 25,
  RAV_FORMAT_YUV422_SEMIPLANAR = 26,
  RAV_FORMAT_YUV420_PLANAR = 27,
  RAV_FORMAT_YUV420_SEMIPLANAR = 28,
  RAV_FORMAT_YVU422_SEMIPLANAR = 29,
  RAV_FORMAT_YVU420_SEMIPLANAR = 30,

  /* Three bytes per pixel, in the order of the suffix; then three full planes. */
  RAV_FORMAT_YUV444_YUV = 31,
  RAV_FORMAT_YUV444_YVU = 32,
  RAV_FORMAT_YUV444_UYV = 33,
  RAV_FORMAT_YUV444_VYU = 34,
  RAV_FORMAT_YUV444_UVY = 35,
  RAV_FORMAT_YUV444_VUY = 36,
  RAV_FORMAT_YUV444_PLANAR = 37,

  /* 10B: ten bits in the low bits of a 16-bit word. PACKED_LE: three samples to a 32-bit word. */
  RAV_FORMAT_YUV10B422_PLANAR = 38,
  RAV_FORMAT_YUV10B_PACKED_LE_422_YUYV = 39,
  RAV_FORMAT_YUV10B_PACKED_LE_422_YVYU = 40,
  RAV_FORMAT_YUV10B_PACKED_LE_422_YYUV = 41,
  RAV_FORMAT_YUV10B_PACKED_LE_422_YYVU = 42,
  RAV_FORMAT_YUV10B_PACKED_LE_422_VYUY = 43,
  RAV_FORMAT_YUV10B_PACKED_LE_422_UYVY = 44,
  RAV_FORMAT_YUV10B_PACKED_LE_422_VUYY = 45,
  RAV_FORMAT_YUV10B_PACKED_LE_422_UVYY = 46,
  RAV_FORMAT_YUV10B420_SEMIPLANAR = 47,
  RAV_FORMAT_YVU10B420_SEMIPLANAR = 48,
  RAV_FORMAT_YUV10B_PACKED_LE_420S = 49,

  /* Like the 8-bit formats, with 16-bit samples. */
  RAV_FORMAT_YUV16B422_PLANAR = 50,
  RAV_FORMAT_YUV16B444_PLANAR = 51,
  RAV_FORMAT_YUV16B420_SEMIPLANAR = 52,
  RAV_FORMAT_YVU16B420_SEMIPLANAR = 53,

  /* The suffix names the colours of the top-left 2x2 block. UNPACKED and 16: one 16-bit word per
   * pixel. M8L2PACKED: the high bytes of four pixels, then one byte with their low bits. */
  RAV_FORMAT_BAYER8_RGGB = 54,
  RAV_FORMAT_BAYER8_GRBG = 55,
  RAV_FORMAT_BAYER8_GBRG = 56,
  RAV_FORMAT_BAYER8_BGGR = 57,
  RAV_FORMAT_BAYER10_UNPACKED_RGGB = 58,
  RAV_FORMAT_BAYER10_UNPACKED_GRBG = 59,
  RAV_FORMAT_BAYER10_UNPACKED_GBRG = 60,
  RAV_FORMAT_BAYER10_UNPACKED_BGGR = 61,
  RAV_FORMAT_BAYER10_M8L2PACKED_RGGB = 62,
  RAV_FORMAT_BAYER10_M8L2PACKED_GRBG = 63,
  RAV_FORMAT_BAYER10_M8L2PACKED_GBRG = 64,
  RAV_FORMAT_BAYER10_M8L2PACKED_BGGR = 65,
  RAV_FORMAT_BAYER12_UNPACKED_RGGB = 66,
  RAV_FORMAT_BAYER12_UNPACKED_GRBG = 67,
  RAV_FORMAT_BAYER12_UNPACKED_GBRG = 68,
  RAV_FORMAT_BAYER12_UNPACKED_BGGR = 69,
  RAV_FORMAT_BAYER16_RGGB = 70,
  RAV_FORMAT_BAYER16_GRBG = 71,
  RAV_FORMAT_BAYER16_GBRG = 72,
  RAV_FORMAT_BAYER16_BGGR = 73,

  /* Plain samples of one or more channels. HSV takes 3 bytes per pixel and LAB 12. */
  RAV_FORMAT_UINT8 = 74,
  RAV_FORMAT_INT32 = 75,
  RAV_FORMAT_HSV = 76,
  RAV_FORMAT_LAB = 77,
  RAV_FORMAT_UINT16 = 78,
  RAV_FORMAT_RGB161616 = 79,
  RAV_FORMAT_FLOAT = 80,
  RAV_FORMAT_UINT88 = 81,
  RAV_FORMAT_INT16 = 82,
  RAV_FORMAT_UINT1616 = 83,

  /* A Y plane, then one chroma pair per 4x4 block. */
  RAV_FORMAT_YUV9_44_UV = 84,
  RAV_FORMAT_YUV9_44_VU = 85,

  RAV_FORMAT_COUNT
};

/** The format with exactly this name; RAV_FORMAT_NONE for NULL or an unknown name. */
ImageFormat Image_getImageFormat(const char* name) RAV_EXPORT(Image_getImageFormat);

/** The format's name, a constant text; "(unknown)" for a number that is no format. */
const char* Image_getImageFormatStr(ImageFormat format) RAV_EXPORT(Image_getImageFormatStr);

/** What Image_getSize can be asked. The selectors 3 and 11 to 13 repeat 1 and 5 to 7. */
enum {
  RAV_SIZE_TOTAL = 0,
  RAV_SIZE_LINES0 = 1,
  RAV_SIZE_BYTES0 = 2,
  RAV_SIZE_PITCH0 = 4,
  RAV_SIZE_BYTES1 = 5,
  RAV_SIZE_LINES1 = 6,
  RAV_SIZE_PITCH1 = 7,
  RAV_SIZE_BYTES2 = 8,
  RAV_SIZE_LINES2 = 9,
  RAV_SIZE_PITCH2 = 10
};

/** A size of the planes that Image_init lays out, width and height rounded up to whole chroma
 *  blocks. 0 for a negative side, an unknown format or selector, or an image of 2 GiB or more. */
int32_t Image_getSize(int32_t width, int32_t height, ImageFormat format, uint32_t selector)
    RAV_EXPORT(Image_getSize);

/* Predicates: 1 for the formats listed, else 0. Mind that the sets are not symmetrical. */

/** RGB565 to BGR888. */
int32_t Image_isRgb(ImageFormat format) RAV_EXPORT(Image_isRgb);
/** BGRA8888 to ARGB8888. */
int32_t Image_isUint8888(ImageFormat format) RAV_EXPORT(Image_isUint8888);
/** YUV422_YUYV to YUV444_PLANAR. */
int32_t Image_isYuv(ImageFormat format) RAV_EXPORT(Image_isYuv);
/** YUV422_YUYV to YUV422_UVYY. */
int32_t Image_isYuv422Interleaved(ImageFormat format) RAV_EXPORT(Image_isYuv422Interleaved);
/** YUV422_YUYV to YUV422_SEMIPLANAR. */
int32_t Image_isYuv422(ImageFormat format) RAV_EXPORT(Image_isYuv422);
/** YVU422_SEMIPLANAR. */
int32_t Image_isYvu422(ImageFormat format) RAV_EXPORT(Image_isYvu422);
/** YUV420_PLANAR, YUV420_SEMIPLANAR. */
int32_t Image_isYuv420(ImageFormat format) RAV_EXPORT(Image_isYuv420);
/** YVU420_SEMIPLANAR. */
int32_t Image_isYvu420(ImageFormat format) RAV_EXPORT(Image_isYvu420);
/** YUV444_YUV to YUV444_VUY. */
int32_t Image_isYuv444Interleaved(ImageFormat format) RAV_EXPORT(Image_isYuv444Interleaved);
/** YUV444_YUV to YUV444_PLANAR. */
int32_t Image_isYuv444(ImageFormat format) RAV_EXPORT(Image_isYuv444);
/** YUV422_PLANAR, YUV420_PLANAR, YUV444_PLANAR, YUV10B422_PLANAR, YUV16B422_PLANAR,
 *  YUV16B444_PLANAR. */
int32_t Image_isYuvPlanar(ImageFormat format) RAV_EXPORT(Image_isYuvPlanar);
/** YUV422_SEMIPLANAR, YUV420_SEMIPLANAR. */
int32_t Image_isYuvSemiplanar(ImageFormat format) RAV_EXPORT(Image_isYuvSemiplanar);
/** YVU422_SEMIPLANAR, YVU420_SEMIPLANAR. */
int32_t Image_isYvuSemiplanar(ImageFormat format) RAV_EXPORT(Image_isYvuSemiplanar);
/** YUV10B420_SEMIPLANAR, YVU10B420_SEMIPLANAR. */
int32_t Image_isYuv10b420Semiplanar(ImageFormat format) RAV_EXPORT(Image_isYuv10b420Semiplanar);
/** YUV10B_PACKED_LE_420S. */
int32_t Image_isYuv10bPacked420Semiplanar(ImageFormat format)
    RAV_EXPORT(Image_isYuv10bPacked420Semiplanar);
/** YUV10B_PACKED_LE_422_YUYV to YUV10B_PACKED_LE_422_UVYY. */
int32_t Image_isYuv10bPacked422Interleaved(ImageFormat format)
    RAV_EXPORT(Image_isYuv10bPacked422Interleaved);
/** YUV16B420_SEMIPLANAR, YVU16B420_SEMIPLANAR. */
int32_t Image_isYuv16b420Semiplanar(ImageFormat format) RAV_EXPORT(Image_isYuv16b420Semiplanar);
/** BAYER8_RGGB to BAYER8_BGGR. */
int32_t Image_isBayer8(ImageFormat format) RAV_EXPORT(Image_isBayer8);
/** BAYER10_UNPACKED_RGGB to BAYER10_UNPACKED_BGGR. */
int32_t Image_isBayer10Unpacked(ImageFormat format) RAV_EXPORT(Image_isBayer10Unpacked);
/** BAYER10_M8L2PACKED_RGGB to BAYER10_M8L2PACKED_BGGR. */
int32_t Image_isBayer10M8L2Packed(ImageFormat format) RAV_EXPORT(Image_isBayer10M8L2Packed);
/** BAYER12_UNPACKED_RGGB to BAYER12_UNPACKED_BGGR. */
int32_t Image_isBayer12Unpacked(ImageFormat format) RAV_EXPORT(Image_isBayer12Unpacked);
/** BAYER16_RGGB to BAYER16_BGGR. */
int32_t Image_isBayer16(ImageFormat format) RAV_EXPORT(Image_isBayer16);
/** BAYER10_UNPACKED_RGGB to BAYER10_UNPACKED_BGGR, BAYER12_UNPACKED_RGGB to BAYER16_BGGR. */
int32_t Image_isBayerUnpacked(ImageFormat format) RAV_EXPORT(Image_isBayerUnpacked);

RAV_END_DECLS

#endif
