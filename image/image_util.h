// Image records inside the library: temporaries, views and the checks that operations share.
#pragma once

#include <algorithm>
#include <cstdint>

#include "foundation/status.h"
#include "image/formats.h"
#include "quietframe/image/record.h"

namespace qf {

/// An image that is destructed when its scope ends.
struct ScopedImage : Image {
  /// Without an arena it can only be a view.
  explicit ScopedImage(Env* arena = nullptr) : Image{} { env = arena; }
  ScopedImage(const ScopedImage&) = delete;
  ScopedImage& operator=(const ScopedImage&) = delete;
  ~ScopedImage() { destruct_Image(this); }

  [[nodiscard]] Status init(int newWidth, int newHeight, ImageFormat newFormat) {
    return Image_init(this, newWidth, newHeight, nullptr, newFormat);
  }

  [[nodiscard]] Status initLike(const Image& other) {
    return init(other.width, other.height, other.format);
  }
};

/// Image_initWithPitch for a format of any number of planes; those that it lacks are ignored.
inline Status initOverPlanes(Image& image, int width, int height, const ImagePlanes3& planes,
                             ImageFormat format) {
  const ImagePlanes1 one{{planes.plane[0]}, {planes.pitch[0]}};
  const ImagePlanes2 two{{planes.plane[0], planes.plane[1]}, {planes.pitch[0], planes.pitch[1]}};
  const void* const lists[] = {&one, &one, &two, &planes};
  return Image_initWithPitch(&image, width, height, lists[layoutOf(format).planeCount()], format);
}

// Views of a whole image. They own nothing, so a zeroed `Image view{}` will do as the destination.

inline Status viewLuma(Image& view, const Image& image) {
  return Image_initSubImageY(&view, &image, 0, 0, image.width, image.height);
}

inline Status viewU(Image& view, const Image& image) {
  return Image_initSubImageU(&view, &image, 0, 0, image.width, image.height);
}

inline Status viewV(Image& view, const Image& image) {
  return Image_initSubImageV(&view, &image, 0, 0, image.width, image.height);
}

inline Status viewChromaPairs(Image& view, const Image& image) {
  return Image_initSubImageUV(&view, &image, 0, 0, image.width, image.height);
}

inline bool isEmpty(const Image& image) { return image.width < 1 || image.height < 1; }

inline bool haveSameSize(const Image& a, const Image& b) {
  return a.width == b.width && a.height == b.height;
}

/// Whether plane `index` exists and holds `rows` rows of `rowBytes` bytes of the image's own
/// samples. Any image holds an empty area.
inline bool planeHolds(const Image& image, int index, int64_t rowBytes, int rows) {
  if (rowBytes < 1 || rows < 1) return true;
  const PlaneLayout layout = layoutOf(image.format).planes[index];
  return image.plane[index] && layout.rowBytes(image.width) >= rowBytes &&
         layout.rows(image.height) >= rows;
}

/// The addresses that plane `index` spans, from its first sample to the last of its last row; an
/// absent plane, or one without samples, spans nothing.
struct PlaneSpan {
  uint64_t begin = 0;
  uint64_t end = 0;
};

inline PlaneSpan planeSpan(const Image& image, int index) {
  const PlaneLayout layout = layoutOf(image.format).planes[index];
  const int64_t rowBytes = layout.rowBytes(image.width);
  const int rows = layout.rows(image.height);
  if (!image.plane[index] || rowBytes < 1 || rows < 1) return {};
  const int64_t lastRow = int64_t{image.pitch[index]} * (rows - 1);
  const uint64_t first = reinterpret_cast<uintptr_t>(image.plane[index]);
  return {first + std::min<int64_t>(lastRow, 0), first + std::max<int64_t>(lastRow, 0) + rowBytes};
}

inline bool overlap(PlaneSpan x, PlaneSpan y) { return x.begin < y.end && y.begin < x.end; }

/// Whether plane `i` of `a` and plane `k` of `b` span a common byte, padding between rows included.
inline bool planesShareBytes(const Image& a, int i, const Image& b, int k) {
  return overlap(planeSpan(a, i), planeSpan(b, k));
}

/// Whether a plane of `image` spans a byte of `bytes`.
inline bool spansAnyOf(const Image& image, PlaneSpan bytes) {
  for (int i = 0; i < layoutOf(image.format).planeCount(); ++i) {
    if (overlap(planeSpan(image, i), bytes)) return true;
  }
  return false;
}

/// Whether a plane of `a` and one of `b` span a common byte.
inline bool shareBytes(const Image& a, const Image& b) {
  for (int k = 0; k < layoutOf(b.format).planeCount(); ++k) {
    if (spansAnyOf(a, planeSpan(b, k))) return true;
  }
  return false;
}

/// Names a pair of formats, for a `switch` over what an operation accepts.
constexpr uint32_t formatPair(ImageFormat dst, ImageFormat src) { return dst << 8 | src; }

}  // namespace qf
