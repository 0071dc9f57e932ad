/*
 * Sorts pixel formats into families by comparing their numbers, either with a short list or with a
 * range whose two ends belong to it. The ranges rely on the order of the format constants: a
 * constant inserted between two ends joins that family without any change here. Families may
 * overlap, and several are narrower or wider than their names suggest.
 */
#include "image/formats.h"

using namespace qf;

// The four-byte formats lie outside this range, so RGBA8888 gives 0.
int32_t Image_isRgb(ImageFormat format) {
  return isBetween(format, RAV_FORMAT_RGB565, RAV_FORMAT_BGR888);
}

int32_t Image_isUint8888(ImageFormat format) {
  return isBetween(format, RAV_FORMAT_BGRA8888, RAV_FORMAT_ARGB8888);
}

// The range also takes in the 8-bit YVU semiplanar formats, but ends before the 10-bit and 16-bit
// ones.
int32_t Image_isYuv(ImageFormat format) {
  return isBetween(format, RAV_FORMAT_YUV422_YUYV, RAV_FORMAT_YUV444_PLANAR);
}

int32_t Image_isYuv422Interleaved(ImageFormat format) {
  return isBetween(format, RAV_FORMAT_YUV422_YUYV, RAV_FORMAT_YUV422_UVYY);
}

// Interleaved, planar and semiplanar layouts all count here, but YVU422_SEMIPLANAR has a test of
// its own.
int32_t Image_isYuv422(ImageFormat format) {
  return isBetween(format, RAV_FORMAT_YUV422_YUYV, RAV_FORMAT_YUV422_SEMIPLANAR);
}

int32_t Image_isYvu422(ImageFormat format) { return format == RAV_FORMAT_YVU422_SEMIPLANAR; }

int32_t Image_isYuv420(ImageFormat format) {
  return isAnyOf(format, RAV_FORMAT_YUV420_PLANAR, RAV_FORMAT_YUV420_SEMIPLANAR);
}

int32_t Image_isYvu420(ImageFormat format) { return format == RAV_FORMAT_YVU420_SEMIPLANAR; }

int32_t Image_isYuv444Interleaved(ImageFormat format) {
  return isBetween(format, RAV_FORMAT_YUV444_YUV, RAV_FORMAT_YUV444_VUY);
}

int32_t Image_isYuv444(ImageFormat format) {
  return isBetween(format, RAV_FORMAT_YUV444_YUV, RAV_FORMAT_YUV444_PLANAR);
}

// Unlike the semiplanar test below, this one includes planar formats of 10 and 16 bits.
int32_t Image_isYuvPlanar(ImageFormat format) {
  return isAnyOf(format, RAV_FORMAT_YUV422_PLANAR, RAV_FORMAT_YUV420_PLANAR,
                 RAV_FORMAT_YUV444_PLANAR, RAV_FORMAT_YUV10B422_PLANAR, RAV_FORMAT_YUV16B422_PLANAR,
                 RAV_FORMAT_YUV16B444_PLANAR);
}

int32_t Image_isYuvSemiplanar(ImageFormat format) {
  return isAnyOf(format, RAV_FORMAT_YUV422_SEMIPLANAR, RAV_FORMAT_YUV420_SEMIPLANAR);
}

int32_t Image_isYvuSemiplanar(ImageFormat format) {
  return isAnyOf(format, RAV_FORMAT_YVU422_SEMIPLANAR, RAV_FORMAT_YVU420_SEMIPLANAR);
}

// Both chroma orders are accepted, whereas the 8-bit tests keep YUV and YVU apart.
int32_t Image_isYuv10b420Semiplanar(ImageFormat format) {
  return isAnyOf(format, RAV_FORMAT_YUV10B420_SEMIPLANAR, RAV_FORMAT_YVU10B420_SEMIPLANAR);
}

int32_t Image_isYuv10bPacked420Semiplanar(ImageFormat format) {
  return format == RAV_FORMAT_YUV10B_PACKED_LE_420S;
}

int32_t Image_isYuv10bPacked422Interleaved(ImageFormat format) {
  return isBetween(format, RAV_FORMAT_YUV10B_PACKED_LE_422_YUYV,
                   RAV_FORMAT_YUV10B_PACKED_LE_422_UVYY);
}

int32_t Image_isYuv16b420Semiplanar(ImageFormat format) {
  return isAnyOf(format, RAV_FORMAT_YUV16B420_SEMIPLANAR, RAV_FORMAT_YVU16B420_SEMIPLANAR);
}

int32_t Image_isBayer8(ImageFormat format) {
  return isBetween(format, RAV_FORMAT_BAYER8_RGGB, RAV_FORMAT_BAYER8_BGGR);
}

int32_t Image_isBayer10Unpacked(ImageFormat format) {
  return isBetween(format, RAV_FORMAT_BAYER10_UNPACKED_RGGB, RAV_FORMAT_BAYER10_UNPACKED_BGGR);
}

int32_t Image_isBayer10M8L2Packed(ImageFormat format) {
  return isBetween(format, RAV_FORMAT_BAYER10_M8L2PACKED_RGGB, RAV_FORMAT_BAYER10_M8L2PACKED_BGGR);
}

int32_t Image_isBayer12Unpacked(ImageFormat format) {
  return isBetween(format, RAV_FORMAT_BAYER12_UNPACKED_RGGB, RAV_FORMAT_BAYER12_UNPACKED_BGGR);
}

int32_t Image_isBayer16(ImageFormat format) {
  return isBetween(format, RAV_FORMAT_BAYER16_RGGB, RAV_FORMAT_BAYER16_BGGR);
}

// Two ranges are needed to step over the M8L2PACKED formats, which lie between the 10-bit and
// 12-bit unpacked ones. The second runs on through the 16-bit formats, while BAYER8 belongs to
// neither.
int32_t Image_isBayerUnpacked(ImageFormat format) {
  return isBetween(format, RAV_FORMAT_BAYER10_UNPACKED_RGGB, RAV_FORMAT_BAYER10_UNPACKED_BGGR) ||
         isBetween(format, RAV_FORMAT_BAYER12_UNPACKED_RGGB, RAV_FORMAT_BAYER16_BGGR);
}
