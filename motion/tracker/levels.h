// What the pyramids of Tracker and MvecDetect have in common.
#pragma once

#include "kernels/size.h"
#include "quietframe/image/record.h"

namespace qf {

inline Size sizeOf(const Image& image) { return {image.width, image.height}; }

/// Of the next coarser level, whose pixels each need a whole 4x4 window of this one.
constexpr Size coarserSize(Size size) { return {(size.width - 2) >> 1, (size.height - 2) >> 1}; }

/// Whether the image has every pixel within `reach` of (x, y).
inline bool hasSquareAround(const Image& image, int x, int y, int64_t reach) {
  return image.plane[0] && x >= reach && y >= reach && x + reach < image.width &&
         y + reach < image.height;
}

}  // namespace qf
