// The slices of rows or points that the tracker's work is cut into.
#pragma once

#include "kernels/bands.h"

namespace qf {

/// Runs `body(Band)` over slices of `count` rows or points: as many as the executor holds tasks,
/// up to 16, or one without an executor.
template <class Body>
Status forEachSlice(ParallelExecutor* executor, int count, const Body& body) {
  constexpr int kMaxSlices = 16;
  const int slices = std::min(ParallelExecutor_getTaskCapacity(executor), kMaxSlices);
  return forEachBand(executor, Bands{count, slices}, body);
}

}  // namespace qf
