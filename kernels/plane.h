// A typed view of one plane: what row functions and kernels see of an image.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "quietframe/image/record.h"

namespace qf {

/// Owns nothing. `width` counts pixels, which may be of several samples each.
template <class Sample>
struct Plane {
  Sample* data = nullptr;
  int width = 0;
  int height = 0;
  ptrdiff_t pitch = 0;  ///< In bytes.

  Sample* row(int y) const {
    using Byte = std::conditional_t<std::is_const_v<Sample>, const uint8_t, uint8_t>;
    return reinterpret_cast<Sample*>(reinterpret_cast<Byte*>(data) + y * pitch);
  }

  /// Rows beyond the top and the bottom repeat the edge.
  Sample* clampedRow(int y) const { return row(std::clamp(y, 0, height - 1)); }

  bool empty() const { return width < 1 || height < 1; }

  /// A rectangle of a plane with `channels` samples to the pixel.
  Plane crop(int x, int y, int cropWidth, int cropHeight, int channels = 1) const {
    return {row(y) + x * channels, cropWidth, cropHeight, pitch};
  }

  operator Plane<const Sample>() const requires(!std::is_const_v<Sample>) {
    return {data, width, height, pitch};
  }
};

/// Plane `index` of an image, which the caller knows to be `width` by `height`.
template <class Sample>
Plane<Sample> planeOf(const Image& image, int index, int width, int height) {
  return {reinterpret_cast<Sample*>(image.plane[index]), width, height, image.pitch[index]};
}

/// Plane 0: the luma, or all there is.
template <class Sample>
Plane<Sample> planeOf(const Image& image) {
  return planeOf<Sample>(image, 0, image.width, image.height);
}

/// Row `y` of plane `index`.
template <class Sample>
Sample* rowOf(const Image& image, int index, int y) {
  return reinterpret_cast<Sample*>(image.plane[index] + ptrdiff_t{y} * image.pitch[index]);
}

/// The chroma pairs of a 4:2:0 semi-planar image. Unlike Image_initSubImageUV, this includes the
/// last column and row of an odd size.
template <class Sample>
Plane<Sample> chroma420Of(const Image& image) {
  return planeOf<Sample>(image, 1, (image.width + 1) / 2, (image.height + 1) / 2);
}

/// Scratch memory as a plane without padding.
template <class Sample>
Plane<Sample> packedPlane(Sample* data, int width, int height, int channels = 1) {
  return {data, width, height, static_cast<ptrdiff_t>(sizeof(Sample)) * width * channels};
}

/// Copies the size of `src`. The planes must not overlap. Planes whose rows follow each other
/// without a gap go in one call, which the C library can make with stores that bypass the cache,
/// sparing the reads of the destination that a copy row by row makes.
template <class Sample>
void copyPlane(Plane<Sample> dst, std::type_identity_t<Plane<const Sample>> src, int channels = 1) {
  if (src.empty()) return;
  const ptrdiff_t bytes = static_cast<ptrdiff_t>(sizeof(Sample)) * src.width * channels;
  if (src.pitch == bytes && dst.pitch == bytes) {
    std::memcpy(dst.data, src.data, bytes * src.height);
    return;
  }
  for (int y = 0; y < src.height; ++y) std::memcpy(dst.row(y), src.row(y), bytes);
}

}  // namespace qf
