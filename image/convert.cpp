/*
 * Picks the converter for a pair of formats at run time. Each public function describes one kind
 * of destination: a check of the destination's format and a table of routes from source formats to
 * converters. A shared dispatcher makes the check, searches the table and calls the converter
 * through a small adapter, which decides whether the caller's rectangle is passed on. Functions
 * that take no rectangle either supply one that covers the source or, where no converter in the
 * table uses it, pass null. Adding a conversion means adding a row to the table of its
 * destination.
 */
#include "quietframe/image/convert.h"

#include <span>

#include "image/areas.h"
#include "image/image_util.h"
#include "quietframe/image.h"

using namespace qf;

namespace {

/// One format, or a family of neighbouring ones.
struct Formats {
  // Both ends belong to the family, so a single format has the same value twice.
  ImageFormat first;
  ImageFormat last;

  // Deliberately implicit, so that a bare format can stand as the source of a route.
  constexpr Formats(ImageFormat only) : first(only), last(only) {}
  constexpr Formats(ImageFormat from, ImageFormat to) : first(from), last(to) {}
};

// The families rest on the numbering of the formats: each one's members must stay contiguous, with
// the two named here at the ends.
constexpr Formats kUint8888{RAV_FORMAT_BGRA8888, RAV_FORMAT_ARGB8888};
constexpr Formats kYuv422Interleaved{RAV_FORMAT_YUV422_YUYV, RAV_FORMAT_YUV422_UVYY};
constexpr Formats kPacked422{RAV_FORMAT_YUV10B_PACKED_LE_422_YUYV,
                             RAV_FORMAT_YUV10B_PACKED_LE_422_UVYY};
constexpr Formats kBayer8{RAV_FORMAT_BAYER8_RGGB, RAV_FORMAT_BAYER8_BGGR};
constexpr Formats kBayer16{RAV_FORMAT_BAYER16_RGGB, RAV_FORMAT_BAYER16_BGGR};

// The adapters below give all converters this one signature, so that a table can hold them side by
// side.
struct Route {
  Formats sources;
  Status (*converter)(Image* dst, const Image* src, Rect* rect);
};

// What a converter is told of the caller's rectangle.

template <auto kConverter>
Status withRect(Image* dst, const Image* src, Rect* rect) {
  // The caller's own pointer is handed on, so a converter that adjusts the rectangle in place does
  // so for the caller too.
  return kConverter(dst, src, rect);
}

template <auto kConverter>
Status withoutRect(Image* dst, const Image* src, Rect* /*rect*/) {
  // For converters that have a rectangle parameter but are not to receive the caller's: they get
  // null in its place.
  return kConverter(dst, src, nullptr);
}

template <auto kConverter>
Status whole(Image* dst, const Image* src, Rect* /*rect*/) {
  // For converters with only two parameters. The caller's rectangle has no effect on them, even if
  // it covers just a part of the image.
  return kConverter(dst, src);
}

Status convert(Image* dst, const Image* src, Rect* rect, bool dstIsTarget,
               std::span<const Route> routes) {
  // The destination is judged first, so a wrong one is reported as an invalid argument even if the
  // source has the same format.
  if (!dstIsTarget) return RAV_INVALID_ARGUMENT;
  // Equal formats count as success without any work: no pixel is copied, and the destination keeps
  // what it holds. A caller that needs the pixels there has to copy them.
  if (src->format == dst->format) return RAV_OK;
  for (const auto& [sources, converter] : routes) {
    // The first match wins, so if families overlapped, the order of the rows would matter.
    if (isBetween(src->format, sources.first, sources.last)) return converter(dst, src, rect);
  }
  // This is also the answer for two members of one family, such as YUYV to UVYY, unless the table
  // has a row for them.
  return RAV_UNSUPPORTED;
}

}  // namespace

RavStatus Image_conv_toBayer8(Image* dst, const Image* src) {
  // The only source is RGB888; BGR888 finds no route, although the converter itself knows both
  // orders.
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_RGB888, whole<ImageRgb888_toBayer8>},
  };
  return convert(dst, src, nullptr, Image_isBayer8(dst->format), kRoutes);
}

RavStatus Image_conv_toBayer16(Image* dst, const Image* src) {
  // This converter leaves the samples at 0 to 255. `Image_conv_Rgb888ToBayer16` is the one that
  // scales them to 16 bits.
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_RGB888, whole<ImageRgb888_toBayer16>},
  };
  // A null rectangle is fine as long as each row uses `whole`, which drops it. A row with
  // `withRect` would hand the null on to its converter.
  return convert(dst, src, nullptr, Image_isBayerUnpacked(dst->format), kRoutes);
}

RavStatus Image_conv_toUint8888_withRect(Image* dst, const Image* src, Rect* rect) {
  // Only the route from RGB888 heeds the rectangle; the others convert the entire image.
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_RGB565, whole<ImageRgb565_toUint8888>},
      {RAV_FORMAT_RGB888, withRect<ImageRgb888_toUint8888_withRect>},
      {kYuv422Interleaved, whole<ImageYuv422Interleaved_toUint8888>},
      {RAV_FORMAT_YUV422_PLANAR, whole<ImageYuv422Planar_toUint8888>},
      {RAV_FORMAT_YUV422_SEMIPLANAR, whole<ImageYuv422Semiplanar_toUint8888>},
      {RAV_FORMAT_YUV420_PLANAR, whole<ImageYuv420Planar_toUint8888>},
      {RAV_FORMAT_YUV420_SEMIPLANAR, whole<ImageYuv420Semiplanar_toUint8888>},
      {RAV_FORMAT_YVU422_SEMIPLANAR, whole<ImageYvu422Semiplanar_toUint8888>},
      {RAV_FORMAT_YVU420_SEMIPLANAR, whole<ImageYvu420Semiplanar_toUint8888>},
  };
  return convert(dst, src, rect, Image_isUint8888(dst->format), kRoutes);
}

RavStatus Image_conv_toUint8888(Image* dst, const Image* src) {
  // The rectangle is measured on the source, which is therefore read before any format is checked.
  return onWholeImage(Image_conv_toUint8888_withRect, dst, src);
}

RavStatus Image_conv_toRgb565_withRect(Image* dst, const Image* src, Rect* rect) {
  // The two rows treat the rectangle differently: RGB888 is converted within it, the four-byte
  // formats as a whole.
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_RGB888, withRect<ImageRgb888_toRgb565_withRect>},
      {kUint8888, whole<ImageUint8888_toRgb565>},
  };
  return convert(dst, src, rect, dst->format == RAV_FORMAT_RGB565, kRoutes);
}

RavStatus Image_conv_toRgb565(Image* dst, const Image* src) {
  return onWholeImage(Image_conv_toRgb565_withRect, dst, src);
}

RavStatus Image_conv_toRgb888_withRect(Image* dst, const Image* src, Rect* rect) {
  // The rectangle counts for the 4:2:0 sources alone. The 4:2:2, 4:4:4, RGB and Bayer sources are
  // converted as a whole. The Bayer converters add a condition of their own and reject images
  // smaller than 2 x 2.
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_RGB565, whole<ImageRgb565_toRgb888>},
      {kUint8888, whole<ImageUint8888_toRgb888>},
      {RAV_FORMAT_RGB10B_PACKED_LE_XBGR, whole<ImageRgb10bPackedXbgr_toRgb888>},
      {kYuv422Interleaved, whole<ImageYuv422Interleaved_toRgb888>},
      {RAV_FORMAT_YUV422_PLANAR, whole<ImageYuv422Planar_toRgb888>},
      {RAV_FORMAT_YUV422_SEMIPLANAR, whole<ImageYuv422Semiplanar_toRgb888>},
      {RAV_FORMAT_YUV420_PLANAR, withRect<ImageYuv420Planar_toRgb888_withRect>},
      {RAV_FORMAT_YUV420_SEMIPLANAR, withRect<ImageYuv420Semiplanar_toRgb888_withRect>},
      {RAV_FORMAT_YVU422_SEMIPLANAR, whole<ImageYvu422Semiplanar_toRgb888>},
      {RAV_FORMAT_YVU420_SEMIPLANAR, withRect<ImageYvu420Semiplanar_toRgb888_withRect>},
      {RAV_FORMAT_YUV444_YUV, whole<ImageYuv444Interleaved_toRgb888>},
      {RAV_FORMAT_YUV444_PLANAR, whole<ImageYuv444Planar_toRgb888>},
      {kBayer8, whole<ImageBayer8_toRgb888>},
      {kBayer16, whole<ImageBayer16_toRgb888>},
      {RAV_FORMAT_RGB161616, whole<ImageRgb161616_toRgb888>},
  };
  return convert(dst, src, rect, dst->format == RAV_FORMAT_RGB888, kRoutes);
}

RavStatus Image_conv_toRgb888(Image* dst, const Image* src) {
  return onWholeImage(Image_conv_toRgb888_withRect, dst, src);
}

RavStatus Image_conv_toRgb10bPackedXbgr(Image* dst, const Image* src) {
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_RGB888, whole<ImageRgb888_toRgb10bPackedXbgr>},
      {RAV_FORMAT_YUV16B422_PLANAR, whole<ImageYuv16b422planar_toRgb10bPackedXbgr>},
      {RAV_FORMAT_YUV16B444_PLANAR, whole<ImageYuv16b444Planar_toRgb10bPackedXbgr>},
  };
  return convert(dst, src, nullptr, dst->format == RAV_FORMAT_RGB10B_PACKED_LE_XBGR, kRoutes);
}

RavStatus Image_conv_toYuv422Interleaved_withRect(Image* dst, const Image* src, Rect* rect) {
  // All three adapters meet here: RGB888 gets the rectangle, RGB565 and the four-byte formats get
  // null in its place, and the semiplanar converter has no such parameter.
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_RGB565, withoutRect<ImageRgb565_toYuv422Interleaved>},
      {RAV_FORMAT_RGB888, withRect<ImageRgb888_toYuv422Interleaved_withRect>},
      {kUint8888, withoutRect<ImageUint8888_toYuv422Interleaved>},
      {RAV_FORMAT_YUV420_SEMIPLANAR, whole<ImageYuv420Semiplanar_toYuv422Interleaved>},
  };
  // Any interleaved 4:2:2 order will do as the destination, so the converters have to take the
  // order from `dst->format`.
  return convert(dst, src, rect, Image_isYuv422Interleaved(dst->format), kRoutes);
}

RavStatus Image_conv_toYuv422Interleaved(Image* dst, const Image* src) {
  return onWholeImage(Image_conv_toYuv422Interleaved_withRect, dst, src);
}

RavStatus Image_conv_toYuv422Planar_withRect(Image* dst, const Image* src, Rect* rect) {
  // Besides the RGB sources there is a way down from 16-bit planes of the same subsampling.
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_RGB888, withRect<ImageRgb888_toYuv422Planar_withRect>},
      {kUint8888, whole<ImageUint8888_toYuv422Planar>},
      {RAV_FORMAT_YUV16B422_PLANAR, whole<ImageYuv16b422planar_toYuv422Planar>},
  };
  return convert(dst, src, rect, dst->format == RAV_FORMAT_YUV422_PLANAR, kRoutes);
}

RavStatus Image_conv_toYuv422Planar(Image* dst, const Image* src) {
  return onWholeImage(Image_conv_toYuv422Planar_withRect, dst, src);
}

RavStatus Image_conv_toYuv422Semiplanar_withRect(Image* dst, const Image* src, Rect* rect) {
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_RGB888, withRect<ImageRgb888_toYuv422Semiplanar_withRect>},
      {kUint8888, whole<ImageUint8888_toYuv422Semiplanar>},
  };
  return convert(dst, src, rect, dst->format == RAV_FORMAT_YUV422_SEMIPLANAR, kRoutes);
}

RavStatus Image_conv_toYuv422Semiplanar(Image* dst, const Image* src) {
  return onWholeImage(Image_conv_toYuv422Semiplanar_withRect, dst, src);
}

RavStatus Image_conv_toYuv420Planar_withRect(Image* dst, const Image* src, Rect* rect) {
  // No YUV source is listed, so planar 4:2:0 can be reached from RGB only.
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_RGB888, withRect<ImageRgb888_toYuv420Planar_withRect>},
      {kUint8888, whole<ImageUint8888_toYuv420Planar>},
  };
  return convert(dst, src, rect, dst->format == RAV_FORMAT_YUV420_PLANAR, kRoutes);
}

RavStatus Image_conv_toYuv420Planar(Image* dst, const Image* src) {
  return onWholeImage(Image_conv_toYuv420Planar_withRect, dst, src);
}

RavStatus Image_conv_toYuv420Semiplanar_withRect(Image* dst, const Image* src, Rect* rect) {
  // Of the interleaved 4:2:2 orders only YUYV is accepted here, not the whole family. The two
  // 10-bit sources are the plain and the packed form of the same planes.
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_RGB888, withRect<ImageRgb888_toYuv420Semiplanar_withRect>},
      {kUint8888, whole<ImageUint8888_toYuv420Semiplanar>},
      {RAV_FORMAT_YUV422_YUYV, whole<ImageYuv422Interleaved_toYuv420Semiplanar>},
      {RAV_FORMAT_YUV10B420_SEMIPLANAR, whole<ImageYuv10b420Semiplanar_toYuv420Semiplanar>},
      {RAV_FORMAT_YUV10B_PACKED_LE_420S, whole<ImageYuv10bPacked420Semiplanar_toYuv420Semiplanar>},
  };
  return convert(dst, src, rect, dst->format == RAV_FORMAT_YUV420_SEMIPLANAR, kRoutes);
}

RavStatus Image_conv_toYuv420Semiplanar(Image* dst, const Image* src) {
  return onWholeImage(Image_conv_toYuv420Semiplanar_withRect, dst, src);
}

RavStatus Image_conv_toYvu422Semiplanar_withRect(Image* dst, const Image* src, Rect* rect) {
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_RGB888, withRect<ImageRgb888_toYvu422Semiplanar_withRect>},
      {kUint8888, whole<ImageUint8888_toYvu422Semiplanar>},
  };
  return convert(dst, src, rect, dst->format == RAV_FORMAT_YVU422_SEMIPLANAR, kRoutes);
}

RavStatus Image_conv_toYvu422Semiplanar(Image* dst, const Image* src) {
  return onWholeImage(Image_conv_toYvu422Semiplanar_withRect, dst, src);
}

RavStatus Image_conv_toYvu420Semiplanar_withRect(Image* dst, const Image* src, Rect* rect) {
  // The 10-bit row uses the converter that also serves the YUV order. That works because source
  // and destination both have V before U, so the pairs need no swap.
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_RGB888, withRect<ImageRgb888_toYvu420Semiplanar_withRect>},
      {kUint8888, whole<ImageUint8888_toYvu420Semiplanar>},
      {RAV_FORMAT_YVU10B420_SEMIPLANAR, whole<ImageYuv10b420Semiplanar_toYuv420Semiplanar>},
  };
  return convert(dst, src, rect, dst->format == RAV_FORMAT_YVU420_SEMIPLANAR, kRoutes);
}

RavStatus Image_conv_toYvu420Semiplanar(Image* dst, const Image* src) {
  return onWholeImage(Image_conv_toYvu420Semiplanar_withRect, dst, src);
}

RavStatus Image_conv_toYuv444Planar(Image* dst, const Image* src) {
  // Interleaved 4:4:4 is not among the sources; only RGB888 and 16-bit planes lead here.
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_RGB888, whole<ImageRgb888_toYuv444Planar>},
      {RAV_FORMAT_YUV16B444_PLANAR, whole<ImageYuv16b444Planar_toYuv444Planar>},
  };
  return convert(dst, src, nullptr, dst->format == RAV_FORMAT_YUV444_PLANAR, kRoutes);
}

RavStatus Image_conv_toYuv10b422Planar(Image* dst, const Image* src) {
  // 8-bit planes have no direct route. They can go by way of 16 bits:
  // `Image_conv_toYuv16b422Planar` accepts them, and its result is accepted here.
  static constexpr Route kRoutes[] = {
      {kPacked422, whole<ImageYuv10bPacked422Interleaved_toYuv10b422Planar>},
      {RAV_FORMAT_YUV16B422_PLANAR, whole<ImageYuv16b422Planar_toYuv10b422planar>},
  };
  return convert(dst, src, nullptr, dst->format == RAV_FORMAT_YUV10B422_PLANAR, kRoutes);
}

RavStatus Image_conv_toYuv10bPacked422Interleaved(Image* dst, const Image* src) {
  // Both sources are planar with the same subsampling, and the destination may have any of the
  // packed orders.
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_YUV10B422_PLANAR, whole<ImageYuv10b422planar_toYuv10bPakced422Interleaved>},
      {RAV_FORMAT_YUV16B422_PLANAR, whole<ImageYuv16b422planar_toYuv10bPakced422Interleaved>},
  };
  return convert(dst, src, nullptr, Image_isYuv10bPacked422Interleaved(dst->format), kRoutes);
}

RavStatus Image_conv_toYuv10bPacked420Semiplanar(Image* dst, const Image* src) {
  // The sources are the 8-bit and the 10-bit semiplanar forms, both with U before V.
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_YUV420_SEMIPLANAR, whole<ImageYuv420Semiplanar_toYuv10bPacked420Semiplanar>},
      {RAV_FORMAT_YUV10B420_SEMIPLANAR,
       whole<ImageYuv10b420Semiplanar_toYuv10bPacked420Semiplanar>},
  };
  return convert(dst, src, nullptr, dst->format == RAV_FORMAT_YUV10B_PACKED_LE_420S, kRoutes);
}

RavStatus Image_conv_toYuv10b420Semiplanar(Image* dst, const Image* src) {
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_YUV420_SEMIPLANAR, whole<ImageYuv420Semiplanar_toYuv10b420Semiplanar>},
      {RAV_FORMAT_YUV10B_PACKED_LE_420S,
       whole<ImageYuv10bPacked420Semiplanar_toYuv10b420Semiplanar>},
  };
  return convert(dst, src, nullptr, dst->format == RAV_FORMAT_YUV10B420_SEMIPLANAR, kRoutes);
}

RavStatus Image_conv_toYvu10b420Semiplanar(Image* dst, const Image* src) {
  // As with the 8-bit destination, the converter is shared with the YUV order, since V comes first
  // on both sides.
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_YVU420_SEMIPLANAR, whole<ImageYuv420Semiplanar_toYuv10b420Semiplanar>},
  };
  return convert(dst, src, nullptr, dst->format == RAV_FORMAT_YVU10B420_SEMIPLANAR, kRoutes);
}

RavStatus Image_conv_toYuv16b422Planar(Image* dst, const Image* src) {
  // RGB888 is not accepted directly, but `Image_conv_toRgb10bPackedXbgr` turns it into the first
  // of these sources.
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_RGB10B_PACKED_LE_XBGR, whole<ImageRgb10bPackedXbgr_toYuv16b422Planar>},
      {RAV_FORMAT_YUV422_PLANAR, whole<ImageYuv422Planar_toYuv16b422planar>},
      {RAV_FORMAT_YUV10B422_PLANAR, whole<ImageYuv10b422Planar_toYuv16b422planar>},
      {kPacked422, whole<ImageYuv10bPacked422Interleaved_toYuv16b422Planar>},
  };
  return convert(dst, src, nullptr, dst->format == RAV_FORMAT_YUV16B422_PLANAR, kRoutes);
}

RavStatus Image_conv_toYuv16b444Planar(Image* dst, const Image* src) {
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_RGB10B_PACKED_LE_XBGR, whole<ImageRgb10bPackedXbgr_toYuv16b444Planar>},
      {RAV_FORMAT_YUV444_PLANAR, whole<ImageYuv444Planar_toYuv16b444Planar>},
  };
  return convert(dst, src, nullptr, dst->format == RAV_FORMAT_YUV16B444_PLANAR, kRoutes);
}

RavStatus Image_conv_toYuv16b420Semiplanar(Image* dst, const Image* src) {
  // This leads one way only: no table here lists a 16-bit semiplanar format as a source.
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_YUV420_SEMIPLANAR, whole<ImageYuv420Semiplanar_toYuv16b420Semiplanar>},
  };
  return convert(dst, src, nullptr, dst->format == RAV_FORMAT_YUV16B420_SEMIPLANAR, kRoutes);
}

RavStatus Image_conv_toYvu16b420Semiplanar(Image* dst, const Image* src) {
  // Same converter as for the YUV order, again with the chroma order equal on both sides.
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_YVU420_SEMIPLANAR, whole<ImageYuv420Semiplanar_toYuv16b420Semiplanar>},
  };
  return convert(dst, src, nullptr, dst->format == RAV_FORMAT_YVU16B420_SEMIPLANAR, kRoutes);
}

RavStatus Image_conv_toUint8(Image* dst, const Image* src) {
  // The counterpart of the single route in `Image_conv_toUint16`.
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_UINT16, whole<ImageUint16_toUint8>},
  };
  return convert(dst, src, nullptr, dst->format == RAV_FORMAT_UINT8, kRoutes);
}

RavStatus Image_conv_toUint16(Image* dst, const Image* src) {
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_UINT8, whole<ImageUint8_toUint16>},
  };
  return convert(dst, src, nullptr, dst->format == RAV_FORMAT_UINT16, kRoutes);
}

RavStatus Image_conv_toRgb161616(Image* dst, const Image* src) {
  // The way back is the last row of the table in `Image_conv_toRgb888_withRect`.
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_RGB888, whole<ImageRgb888_toRgb161616>},
  };
  return convert(dst, src, nullptr, dst->format == RAV_FORMAT_RGB161616, kRoutes);
}
