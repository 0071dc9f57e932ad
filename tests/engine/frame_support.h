// Frames of either depth behind one interface, for the tests of the engine's pixel operations.
#pragma once

#include <algorithm>

#include "tests/support/test_image.h"

namespace qf::test {

constexpr ImageFormat kFrame8 = RAV_FORMAT_YVU420_SEMIPLANAR;
constexpr ImageFormat kFrame10 = RAV_FORMAT_YUV10B420_SEMIPLANAR;

inline bool isDeep(ImageFormat format) {
  return Image_isYuv10b420Semiplanar(format) || format == RAV_FORMAT_UINT16;
}
inline int maxSampleOf(ImageFormat format) { return isDeep(format) ? 1023 : 255; }

inline int get(const TestImage& image, int x, int y, int plane = 0) {
  return isDeep(image.format) ? image.at<uint16_t>(x, y, plane) : image.at(x, y, plane);
}

inline int getClamped(const TestImage& image, int x, int y) {
  return get(image, std::clamp(x, 0, image.width - 1), std::clamp(y, 0, image.height - 1));
}

inline void put(TestImage& image, int x, int y, int plane, int value) {
  if (isDeep(image.format)) {
    image.at<uint16_t>(x, y, plane) = static_cast<uint16_t>(value);
  } else {
    image.at(x, y, plane) = static_cast<uint8_t>(value);
  }
}

/// Sets every sample of every plane to `next()`.
template <class Next>
TestImage imageOf(int width, int height, ImageFormat format, Next next) {
  TestImage image(width, height, format);
  for (int plane = 0; plane < image.planeCount(); ++plane) {
    for (int y = 0; y < image.rows(plane); ++y) {
      for (int x = 0; x < image.rowBytes(plane) >> isDeep(format); ++x) {
        put(image, x, y, plane, next());
      }
    }
  }
  return image;
}

/// Noise in which black and white are common, since they are what makes lanes overflow.
inline TestImage harshImage(int width, int height, ImageFormat format, Random& random) {
  const int max = maxSampleOf(format);
  return imageOf(width, height, format,
                 [&] { return std::clamp(random.between(-max / 2, max * 3 / 2), 0, max); });
}

/// Noise of a few steps around grey.
inline TestImage mildImage(int width, int height, ImageFormat format, Random& random) {
  const int max = maxSampleOf(format);
  return imageOf(width, height, format,
                 [&] { return max / 2 + random.between(-max / 25, max / 25); });
}

}  // namespace qf::test
