// The stages of a Tracker, which its operations share.
#pragma once

#include <span>

#include "foundation/status.h"
#include "motion/tracker/points.h"
#include "quietframe/motion/tracker.h"

namespace qf {

inline int coarsestLevel(const Tracker& tracker) { return tracker.levelCount - 1; }

/// RAV_OK for a tracker that has its levels and has come at least as far as `state`.
inline Status checkReached(const Tracker* tracker, int32_t state) {
  if (!tracker) return RAV_INVALID_ARGUMENT;
  return tracker->state >= state && tracker->levelCount > 0 ? RAV_OK : RAV_INVALID_STATE;
}

/// A level loses its pixels when the arena runs out while it changes format.
inline bool havePixels(const Tracker& tracker, const Image* levels) {
  return std::all_of(levels, levels + tracker.levelCount,
                     [](const Image& level) { return level.plane[0] != nullptr; });
}

/// For the base frame and one other, in images of this size.
Status initSolver(const Tracker& tracker, MILsm& solver, int32_t type, Size size);

/// Carries a motion from level 0 to frame coordinates, or back.
Status carryToFrame(const Tracker& tracker, Mvec8Real& dst, const Mvec8Real& src,
                    bool back = false);

/// Prepares level 0 of the base or the current pyramid, and builds the others from it.
Status Tracker_createMultiResoImages(Tracker& tracker, std::span<Image> levels);

/// Corrects `motion` by the shift that brings `reference` closest to `image`.
Status Tracker_searchGlobalShift(Tracker& tracker, Mvec8Real& motion, const Image& reference,
                                 const Image& image);

/// The tracked points of one image.
struct SolveInput {
  TrackerFPList& list;
  /// For RAV_SOLVE_ALL_LEVELS: the lists of this level and of the ever coarser ones that it uses.
  std::span<TrackerFPList> levels;
  Size size;
};

/// Replaces the predicted `motion` by the solution of the tracker's solve mode.
Status Tracker_solveMvec(Tracker& tracker, Mvec8Real& motion, const SolveInput& input,
                         MILsm& solver);

}  // namespace qf
