// The sum of absolute differences, which both searches for a shift of a whole level minimise.
#pragma once

#include <cstdlib>

#include "kernels/plane.h"
#include "kernels/simd.h"

namespace qf {

/// Of two planes of one size.
inline int64_t sumOfDifferences(Plane<const uint8_t> a, Plane<const uint8_t> b) {
  const Full<uint8_t> d;
  const Full<uint64_t> wide;
  auto sums = hn::Zero(wide);
  for (int y = 0; y < a.height; ++y) {
    const uint8_t *const rowA = a.row(y), *const rowB = b.row(y);
    forEachVector(d, a.width, [&](int x, auto step) QF_INLINE_LAMBDA {
      sums = hn::Add(sums, hn::SumsOf8(absDiff(step.load(d, rowA + x), step.load(d, rowB + x))));
    });
  }
  return static_cast<int64_t>(hn::GetLane(hn::SumOfLanes(wide, sums)));
}

inline int64_t sumOfDifferences(Plane<const int32_t> a, Plane<const int32_t> b) {
  int64_t sum = 0;
  for (int y = 0; y < a.height; ++y) {
    const int32_t *const rowA = a.row(y), *const rowB = b.row(y);
    for (int x = 0; x < a.width; ++x) sum += std::abs(int64_t{rowA[x]} - rowB[x]);
  }
  return sum;
}

}  // namespace qf
