#pragma once

#include "quietframe/motion/tracker.h"

namespace qf::test {

/// What the engine sets for reduced frames of this size.
inline void useBurstSettings(Tracker& tracker, int width, int height) {
  tracker.pixelTarget = width * height;
  tracker.minCoarsestPixels = 8640;
  tracker.pointsPerLevel = 96;
  tracker.solverType = RAV_MILSM_RESTRAINED;
  tracker.solveMode = RAV_SOLVE_TWO_PASS;
  tracker.searchRadiusFactor = 0;
  tracker.normalize = 0;
}

}  // namespace qf::test
