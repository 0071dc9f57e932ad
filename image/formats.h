// The format table: the name, plane layout and views of every pixel format.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "foundation/math/integer.h"
#include "kernels/sample_type.h"
#include "quietframe/image/format.h"

namespace qf {

constexpr int kMaxPlanes = 3;

/// A row of a plane is made of groups. A plane that the format lacks has groups of 0 bytes.
struct PlaneLayout {
  uint8_t groupBytes = 0;
  uint8_t groupPixels = 1;
  uint8_t rowShift = 0;  ///< The plane has one row for every 2^rowShift of the image.

  /// The bytes of a row that hold samples of an image this wide.
  constexpr int64_t rowBytes(int64_t width) const {
    return groupBytes * divideRoundingUp(width, groupPixels);
  }
  /// The rows that hold samples of an image this high.
  constexpr int rows(int64_t height) const {
    return static_cast<int>((height + (1 << rowShift) - 1) >> rowShift);
  }
};

struct ImageFormatLayout {
  std::array<PlaneLayout, kMaxPlanes> planes;
  uint8_t alignX = 1;  ///< Owned planes are laid out for a multiple of this many pixels...
  uint8_t alignY = 1;  ///< ...and of this many rows.

  constexpr int planeCount() const {
    return static_cast<int>(std::count_if(planes.begin(), planes.end(),
                                          [](PlaneLayout plane) { return plane.groupBytes != 0; }));
  }
};

/// Which of the Image_initSubImage family serve a format.
enum FormatViews : uint8_t {
  kNoView = 0,
  kWholeView = 1,
  kLumaView = 2,
  kPlanarChromaViews = 4,
  kPairedChromaView = 8,
};

struct FormatInfo {
  const char* name;
  ImageFormatLayout layout;
  uint8_t views;
};

namespace format_table {

constexpr ImageFormatLayout pixelsOf(uint8_t bytes) { return {{{{bytes, 1, 0}}}, 1, 1}; }

/// Three planes; a chroma sample covers `chromaWidth` pixels of 2^`chromaRowShift` rows.
constexpr ImageFormatLayout planar(uint8_t sampleBytes, uint8_t chromaWidth,
                                   uint8_t chromaRowShift) {
  const PlaneLayout chroma{sampleBytes, chromaWidth, chromaRowShift};
  return {{{{sampleBytes, 1, 0}, chroma, chroma}}, chromaWidth, uint8_t(1 << chromaRowShift)};
}

/// Like planar, with the two chroma samples side by side in one plane.
constexpr ImageFormatLayout semiplanar(uint8_t sampleBytes, uint8_t chromaWidth,
                                       uint8_t chromaRowShift) {
  const PlaneLayout chroma{uint8_t(2 * sampleBytes), chromaWidth, chromaRowShift};
  return {{{{sampleBytes, 1, 0}, chroma}}, chromaWidth, uint8_t(1 << chromaRowShift)};
}

constexpr ImageFormatLayout kNoPlanes{};
constexpr ImageFormatLayout kInterleaved422{{{{4, 2, 0}}}, 2, 1};
constexpr ImageFormatLayout kPacked10b422{{{{16, 6, 0}}}, 6, 1};
constexpr ImageFormatLayout kPacked10b420{{{{4, 3, 0}, {8, 6, 1}}}, 6, 2};
constexpr ImageFormatLayout kPackedBayer{{{{5, 4, 0}}}, 4, 1};

inline constexpr FormatInfo kFormats[] = {
    {"NONE", kNoPlanes, kNoView},
    {"RGB565", pixelsOf(2), kWholeView},
    {"RGB888", pixelsOf(3), kWholeView},
    {"BGR888", pixelsOf(3), kWholeView},
    {"BGRA8888", pixelsOf(4), kWholeView},
    {"BRGA8888", pixelsOf(4), kWholeView},
    {"GBRA8888", pixelsOf(4), kWholeView},
    {"GRBA8888", pixelsOf(4), kWholeView},
    {"RBGA8888", pixelsOf(4), kWholeView},
    {"RGBA8888", pixelsOf(4), kWholeView},
    {"ABGR8888", pixelsOf(4), kWholeView},
    {"ABRG8888", pixelsOf(4), kWholeView},
    {"AGBR8888", pixelsOf(4), kWholeView},
    {"AGRB8888", pixelsOf(4), kWholeView},
    {"ARBG8888", pixelsOf(4), kWholeView},
    {"ARGB8888", pixelsOf(4), kWholeView},
    {"RGB10B_PACKED_LE_XBGR", pixelsOf(4), kNoView},
    {"YUV422_YUYV", kInterleaved422, kWholeView},
    {"YUV422_YVYU", kInterleaved422, kWholeView},
    {"YUV422_YYUV", kInterleaved422, kWholeView},
    {"YUV422_YYVU", kInterleaved422, kWholeView},
    {"YUV422_VYUY", kInterleaved422, kWholeView},
    {"YUV422_UYVY", kInterleaved422, kWholeView},
    {"YUV422_VUYY", kInterleaved422, kWholeView},
    {"YUV422_UVYY", kInterleaved422, kWholeView},
    {"YUV422_PLANAR", planar(1, 2, 0), kWholeView | kLumaView | kPlanarChromaViews},
    {"YUV422_SEMIPLANAR", semiplanar(1, 2, 0), kWholeView | kLumaView | kPairedChromaView},
    {"YUV420_PLANAR", planar(1, 2, 1), kWholeView | kLumaView | kPlanarChromaViews},
    {"YUV420_SEMIPLANAR", semiplanar(1, 2, 1), kWholeView | kLumaView | kPairedChromaView},
    {"YVU422_SEMIPLANAR", semiplanar(1, 2, 0), kWholeView | kLumaView | kPairedChromaView},
    {"YVU420_SEMIPLANAR", semiplanar(1, 2, 1), kWholeView | kLumaView | kPairedChromaView},
    {"YUV444_YUV", pixelsOf(3), kWholeView},
    {"YUV444_YVU", pixelsOf(3), kWholeView},
    {"YUV444_UYV", pixelsOf(3), kWholeView},
    {"YUV444_VYU", pixelsOf(3), kWholeView},
    {"YUV444_UVY", pixelsOf(3), kWholeView},
    {"YUV444_VUY", pixelsOf(3), kWholeView},
    {"YUV444_PLANAR", planar(1, 1, 0), kWholeView | kLumaView | kPlanarChromaViews},
    {"YUV10B422_PLANAR", planar(2, 2, 0), kLumaView | kPlanarChromaViews},
    {"YUV10B_PACKED_LE_422_YUYV", kPacked10b422, kNoView},
    {"YUV10B_PACKED_LE_422_YVYU", kPacked10b422, kNoView},
    {"YUV10B_PACKED_LE_422_YYUV", kPacked10b422, kNoView},
    {"YUV10B_PACKED_LE_422_YYVU", kPacked10b422, kNoView},
    {"YUV10B_PACKED_LE_422_VYUY", kPacked10b422, kNoView},
    {"YUV10B_PACKED_LE_422_UYVY", kPacked10b422, kNoView},
    {"YUV10B_PACKED_LE_422_VUYY", kPacked10b422, kNoView},
    {"YUV10B_PACKED_LE_422_UVYY", kPacked10b422, kNoView},
    {"YUV10B420_SEMIPLANAR", semiplanar(2, 2, 1), kWholeView | kLumaView | kPairedChromaView},
    {"YVU10B420_SEMIPLANAR", semiplanar(2, 2, 1), kWholeView | kLumaView | kPairedChromaView},
    {"YUV10B_PACKED_LE_420S", kPacked10b420, kNoView},
    {"YUV16B422_PLANAR", planar(2, 2, 0), kLumaView | kPlanarChromaViews},
    {"YUV16B444_PLANAR", planar(2, 1, 0), kNoView},
    {"YUV16B420_SEMIPLANAR", semiplanar(2, 2, 1), kWholeView},
    {"YVU16B420_SEMIPLANAR", semiplanar(2, 2, 1), kWholeView},
    {"BAYER8_RGGB", pixelsOf(1), kWholeView},
    {"BAYER8_GRBG", pixelsOf(1), kWholeView},
    {"BAYER8_GBRG", pixelsOf(1), kWholeView},
    {"BAYER8_BGGR", pixelsOf(1), kWholeView},
    {"BAYER10_UNPACKED_RGGB", pixelsOf(2), kWholeView},
    {"BAYER10_UNPACKED_GRBG", pixelsOf(2), kWholeView},
    {"BAYER10_UNPACKED_GBRG", pixelsOf(2), kWholeView},
    {"BAYER10_UNPACKED_BGGR", pixelsOf(2), kWholeView},
    {"BAYER10_M8L2PACKED_RGGB", kPackedBayer, kWholeView},
    {"BAYER10_M8L2PACKED_GRBG", kPackedBayer, kWholeView},
    {"BAYER10_M8L2PACKED_GBRG", kPackedBayer, kWholeView},
    {"BAYER10_M8L2PACKED_BGGR", kPackedBayer, kWholeView},
    {"BAYER12_UNPACKED_RGGB", pixelsOf(2), kWholeView},
    {"BAYER12_UNPACKED_GRBG", pixelsOf(2), kWholeView},
    {"BAYER12_UNPACKED_GBRG", pixelsOf(2), kWholeView},
    {"BAYER12_UNPACKED_BGGR", pixelsOf(2), kWholeView},
    {"BAYER16_RGGB", pixelsOf(2), kWholeView},
    {"BAYER16_GRBG", pixelsOf(2), kWholeView},
    {"BAYER16_GBRG", pixelsOf(2), kWholeView},
    {"BAYER16_BGGR", pixelsOf(2), kWholeView},
    {"UINT8", pixelsOf(1), kWholeView | kLumaView},
    {"INT32", pixelsOf(4), kWholeView},
    {"HSV", pixelsOf(3), kWholeView},
    {"LAB", pixelsOf(12), kWholeView},
    {"UINT16", pixelsOf(2), kWholeView},
    {"RGB161616", pixelsOf(6), kWholeView},
    {"FLOAT", pixelsOf(4), kWholeView},
    {"UINT88", pixelsOf(2), kWholeView},
    {"INT16", pixelsOf(2), kWholeView},
    {"UINT1616", pixelsOf(4), kWholeView},
    {"YUV9_44_UV", semiplanar(1, 4, 2), kNoView},
    {"YUV9_44_VU", semiplanar(1, 4, 2), kNoView},
};
static_assert(std::size(kFormats) == RAV_FORMAT_COUNT);

}  // namespace format_table

constexpr bool isKnownFormat(ImageFormat format) { return format < RAV_FORMAT_COUNT; }

/// An unknown format reads as RAV_FORMAT_NONE: no planes and no views.
constexpr const FormatInfo& formatInfo(ImageFormat format) {
  return format_table::kFormats[isKnownFormat(format) ? format : 0];
}

constexpr const ImageFormatLayout& layoutOf(ImageFormat format) {
  return formatInfo(format).layout;
}

/// Whether the table gives every format of one sample type (sample_type.h) planes whose groups are
/// one or two whole samples.
constexpr bool holdsWholeSamples() {
  for (ImageFormat format = 0; format < RAV_FORMAT_COUNT; ++format) {
    const int bytes = sampleBytes(sampleTypeOf(format));
    if (bytes == 0) continue;
    for (const PlaneLayout plane : layoutOf(format).planes) {
      if (plane.groupBytes != 0 && plane.groupBytes != bytes && plane.groupBytes != 2 * bytes) {
        return false;
      }
    }
  }
  return true;
}
static_assert(holdsWholeSamples());

template <class... Formats>
constexpr bool isAnyOf(ImageFormat format, Formats... candidates) {
  return ((format == static_cast<ImageFormat>(candidates)) || ...);
}

/// Both ends belong to the range.
constexpr bool isBetween(ImageFormat format, ImageFormat first, ImageFormat last) {
  return format >= first && format <= last;
}

// 4:2:0 in either chroma order, of 8 and of 10 bits.

constexpr bool isSemiplanar8(ImageFormat format) {
  return isAnyOf(format, RAV_FORMAT_YUV420_SEMIPLANAR, RAV_FORMAT_YVU420_SEMIPLANAR);
}

constexpr bool isSemiplanar10(ImageFormat format) {
  return isAnyOf(format, RAV_FORMAT_YUV10B420_SEMIPLANAR, RAV_FORMAT_YVU10B420_SEMIPLANAR);
}

}  // namespace qf
