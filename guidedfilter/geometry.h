// The sizes, sample depths and views that the filter and its coefficients share.
#pragma once

#include "foundation/math/arm_semantics.h"
#include "image/image_util.h"
#include "image/sample_depth.h"
#include "quietframe/guidedfilter/filter.h"

namespace qf {

constexpr int kMaxShrink = 2;

constexpr int shrinkOf(const GuidedFilterParam& param) { return param.numShrink & 0xFF; }
constexpr int shrinkOf(const GuidedFilterCoeff& coeff) { return coeff.numShrink & 0xFF; }

/// The size of the samples in a format that the filter can be initialised for; else 0.
constexpr int filteredSampleBytes(ImageFormat format) {
  if (format == RAV_FORMAT_UINT16) return 2;
  return isAnyOf(format, RAV_FORMAT_UINT8, RAV_FORMAT_YUV420_PLANAR, RAV_FORMAT_YUV420_SEMIPLANAR,
                 RAV_FORMAT_YVU420_SEMIPLANAR);
}

/// A side of the shrunk images: rounded up to even.
constexpr int shrunkSide(int side, int shrink) {
  return (std::min(shiftRight(side, shrink), INT32_MAX - 1) + 1) & ~1;
}

/// For buffer sizes. It stops at 2^31, which no size admits, so that their sums cannot overflow.
constexpr int64_t pixelCount(int width, int height) {
  return std::min(int64_t{std::max(width, 0)} * std::max(height, 0), int64_t{1} << 31);
}

inline Status viewTopLeft(Image& view, const Image& image, int width, int height) {
  return Image_initSubImage(&view, &image, 0, 0, width, height);
}

inline Status releasePlanes(Image& image) {
  return Image_init(&image, 0, 0, nullptr, RAV_FORMAT_NONE);
}

}  // namespace qf
