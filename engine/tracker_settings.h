// The feature tracker's settings for the frames of a burst.
#pragma once

#include "quietframe/motion/tracker.h"

namespace qf {

/// Frames of a burst lie close together, so few points and no search for a coarse shift will do.
inline void configureTrackerForBursts(Tracker& tracker, int32_t pixels) {
  tracker.pixelTarget = pixels;
  tracker.minCoarsestPixels = 8640;
  tracker.pointsPerLevel = 96;
  tracker.solverType = RAV_MILSM_RESTRAINED;
  tracker.solveMode = RAV_SOLVE_TWO_PASS;
  tracker.searchRadiusFactor = 0;
  tracker.normalize = 0;
  tracker.executor = nullptr;
}

}  // namespace qf
