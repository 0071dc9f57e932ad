// Operations work plane by plane, on views that have a format of one plane.
#pragma once

#include <type_traits>

#include "image/image_util.h"
#include "kernels/bands.h"
#include "kernels/plane.h"
#include "kernels/sample_type.h"
#include "quietframe/imageproc2.h"

namespace qf {

/// One or two channels of 8 or 16 bits.
constexpr bool isUnsignedPlane(ImageFormat format) {
  return isAnyOf(format, RAV_FORMAT_UINT8, RAV_FORMAT_UINT16, RAV_FORMAT_UINT88,
                 RAV_FORMAT_UINT1616);
}

/// The format of the view of a plane, for planar and semi-planar YUV. Others are their own plane.
constexpr ImageFormat planeFormat(ImageFormat format, int index) {
  const ImageFormatLayout& layout = layoutOf(format);
  if (layout.planeCount() < 2) return format;
  const bool deep = layout.planes[0].groupBytes == 2;
  if (index > 0 && layout.planeCount() == 2) return deep ? RAV_FORMAT_UINT1616 : RAV_FORMAT_UINT88;
  return deep ? RAV_FORMAT_UINT16 : RAV_FORMAT_UINT8;
}

/// Plane `index` as an image of its own. Chroma rounds its size down, and may be empty.
inline Image planeView(const Image& image, int index) {
  const PlaneLayout layout = layoutOf(image.format).planes[index];
  return {image.width / layout.groupPixels,
          image.height >> layout.rowShift,
          planeFormat(image.format, index),
          1,
          {image.plane[index]},
          {image.pitch[index]},
          nullptr};
}

inline bool hasPixels(const Image& view) { return isEmpty(view) || view.plane[0]; }

/// Calls `body(dstView, srcView, index)` for the planes of `dst`, until one fails.
template <class Body>
Status forEachPlane(const Image& dst, const Image& src, const Body& body) {
  const int count = layoutOf(dst.format).planeCount();
  for (int index = 0; index < count; ++index) {
    if (!hasPixels(planeView(dst, index)) || !hasPixels(planeView(src, index))) {
      return RAV_INVALID_ARGUMENT;
    }
  }
  for (int index = 0; index < count; ++index) {
    Image dstView = planeView(dst, index);
    RETURN_IF_FAILED(body(dstView, planeView(src, index), index));
  }
  return RAV_OK;
}

template <int kChannels>
using ChannelCount = std::integral_constant<int, kChannels>;

/// Calls `body(Plane<Sample>, Plane<const Sample>, ChannelCount<n>)` with the types of two views of
/// the same format, which is one of isUnsignedPlane or, when asked for, INT32.
template <bool kWithInt32 = false, class Body>
Status withTypedPlanes(const Image& dst, const Image& src, const Body& body) {
  const bool pairs = isAnyOf(dst.format, RAV_FORMAT_UINT88, RAV_FORMAT_UINT1616);
  const auto call = [&]<class Sample>(Sample) {
    const auto typed = [&](auto channels) {
      return body(planeOf<Sample>(dst), planeOf<const Sample>(src), channels);
    };
    if constexpr (std::is_same_v<Sample, int32_t>) {
      return typed(ChannelCount<1>());
    } else {
      return pairs ? typed(ChannelCount<2>()) : typed(ChannelCount<1>());
    }
  };
  if (isUnsignedPlane(dst.format)) return withSampleOf<uint8_t, uint16_t>(dst.format, call);
  if constexpr (kWithInt32) {
    if (dst.format == RAV_FORMAT_INT32) return withSampleOf<int32_t>(dst.format, call);
  }
  return RAV_UNSUPPORTED;
}

}  // namespace qf
