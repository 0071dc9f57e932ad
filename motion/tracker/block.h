// The block around a feature point, which every alignment method works on.
#pragma once

#include "kernels/plane.h"
#include "motion/tracker/levels.h"
#include "quietframe/motion/tracker_block.h"

namespace qf {

constexpr int kBlockRadius = 3;
constexpr int kBlockSide = 2 * kBlockRadius + 1;
constexpr int kBlockArea = kBlockSide * kBlockSide;

inline Plane<const uint8_t> squareAround(const Image& image, int x, int y, int reach) {
  return planeOf<const uint8_t>(image).crop(x - reach, y - reach, 2 * reach + 1, 2 * reach + 1);
}

}  // namespace qf
