#include "quietframe/image/convert.h"

#include <span>

#include "image/image_util.h"
#include "quietframe/image.h"

using namespace qf;

namespace {

/// One format, or a family of neighbouring ones.
struct Formats {
  ImageFormat first;
  ImageFormat last;

  constexpr Formats(ImageFormat only) : first(only), last(only) {}
  constexpr Formats(ImageFormat from, ImageFormat to) : first(from), last(to) {}
};

struct Route {
  Formats sources;
  Status (*converter)(Image* dst, const Image* src, Rect* rect);
};

// What a converter is told of the caller's rectangle.

template <auto kConverter>
Status withRect(Image* dst, const Image* src, Rect* rect) {
  return kConverter(dst, src, rect);
}

template <auto kConverter>
Status withoutRect(Image* dst, const Image* src, Rect* /*rect*/) {
  return kConverter(dst, src, nullptr);
}

template <auto kConverter>
Status whole(Image* dst, const Image* src, Rect* /*rect*/) {
  return kConverter(dst, src);
}

Status convert(Image* dst, const Image* src, Rect* rect, bool dstIsTarget,
               std::span<const Route> routes) {
  if (!dstIsTarget) return RAV_INVALID_ARGUMENT;
  if (src->format == dst->format) return RAV_OK;
  for (const auto& [sources, converter] : routes) {
    if (isBetween(src->format, sources.first, sources.last)) return converter(dst, src, rect);
  }
  return RAV_UNSUPPORTED;
}

}  // namespace

RavStatus Image_conv_toYuv420Semiplanar(Image* dst, const Image* src) {
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_YUV10B420_SEMIPLANAR, whole<ImageYuv10b420Semiplanar_toYuv420Semiplanar>},
      {RAV_FORMAT_YUV10B_PACKED_LE_420S, whole<ImageYuv10bPacked420Semiplanar_toYuv420Semiplanar>},
  };
  return convert(dst, src, nullptr, dst->format == RAV_FORMAT_YUV420_SEMIPLANAR, kRoutes);
}

RavStatus Image_conv_toYvu420Semiplanar(Image* dst, const Image* src) {
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_YVU10B420_SEMIPLANAR, whole<ImageYuv10b420Semiplanar_toYuv420Semiplanar>},
  };
  return convert(dst, src, nullptr, dst->format == RAV_FORMAT_YVU420_SEMIPLANAR, kRoutes);
}

RavStatus Image_conv_toYuv10bPacked420Semiplanar(Image* dst, const Image* src) {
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
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_YVU420_SEMIPLANAR, whole<ImageYuv420Semiplanar_toYuv10b420Semiplanar>},
  };
  return convert(dst, src, nullptr, dst->format == RAV_FORMAT_YVU10B420_SEMIPLANAR, kRoutes);
}

RavStatus Image_conv_toYuv16b420Semiplanar(Image* dst, const Image* src) {
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_YUV420_SEMIPLANAR, whole<ImageYuv420Semiplanar_toYuv16b420Semiplanar>},
  };
  return convert(dst, src, nullptr, dst->format == RAV_FORMAT_YUV16B420_SEMIPLANAR, kRoutes);
}

RavStatus Image_conv_toYvu16b420Semiplanar(Image* dst, const Image* src) {
  static constexpr Route kRoutes[] = {
      {RAV_FORMAT_YVU420_SEMIPLANAR, whole<ImageYuv420Semiplanar_toYuv16b420Semiplanar>},
  };
  return convert(dst, src, nullptr, dst->format == RAV_FORMAT_YVU16B420_SEMIPLANAR, kRoutes);
}

RavStatus Image_conv_toUint8(Image* dst, const Image* src) {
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
