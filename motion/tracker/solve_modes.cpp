// The six ways from tracked points to a motion.
#include <optional>

#include "foundation/scope_exit.h"
#include "motion/tracker/stages.h"

namespace qf {
namespace {

struct PointPair {
  Q15Point base;
  Q15Point tracked;

  int64_t squaredResidualUnder(const Mvec8Real& motion) const {
    return squaredResidual(tracked, base.movedBy(motion));
  }
};

PointPair pairOf(const TrackerFPList& list, int i) {
  return {basePoint(list, i), trackedPoint(list, i)};
}

constexpr int kMaxWeight = 127;

/// Fits of the motion from image 0, the base, to image 1.
class Fitter {
 public:
  explicit Fitter(MILsm& solver) : solver_(&solver) {}

  /// Solves for the points that `addPoints` adds, from `start`. `result`, which may be `start`, is
  /// written whether or not that succeeds.
  template <class AddPoints>
  bool fit(Mvec8Real& result, const Mvec8Real& start, AddPoints addPoints) {
    // Tracker_solveMvecRansac fits many times with one solver, so the points of the last fit have
    // to go first.
    status_ |= MILsm_clear(solver_);
    addPoints();
    return solve(result, start);
  }

  // Base points are in whole pixels; tracked ones have 15 fractional bits, which are dropped here:
  // 10.75 is added as 10.
  void addWholePixels(const TrackerFPList& list, int i) {
    status_ |= MILsm_add(solver_, 0, list.baseX[i], list.baseY[i], 1, list.trackedX[i] >> 15,
                         list.trackedY[i] >> 15, 1);
  }

  void addScored(PointPair pair, int32_t score) {
    status_ |= MILsm_addF32(solver_, 0, pair.base.x, pair.base.y, 1, pair.tracked.x, pair.tracked.y,
                            std::clamp(score, -kMaxWeight, kMaxWeight) * 256);
  }

  /// To 1/32 pixel, and carried `levels` finer.
  void addReal(const TrackerFPList& list, int i, double weight, int levels = 0) {
    // Base and tracked points are scaled alike, which brings a coarser list into the coordinates
    // of the finest. 10.75 is stored as 352256, is shifted to 344, and divided by 32 gives 10.75
    // again; with `levels` at 1 it becomes 21.5.
    const double scale = 1 << levels;
    status_ |= MILsm_addReal(solver_, 0, list.baseX[i] * scale, list.baseY[i] * scale, 1,
                             (list.trackedX[i] >> 10) * scale / 32,
                             (list.trackedY[i] >> 10) * scale / 32, weight);
  }

  Status status() const { return status_; }

 private:
  bool solve(Mvec8Real& result, const Mvec8Real& start) {
    status_ |= MILsm_setInitialMvecReal(solver_, &start, 1);
    status_ |= MILsm_solve(solver_);
    status_ |= MILsm_outputMvecReal(solver_, &result, 1);
    // Starts as a failure, so that a query that writes nothing does not pass for a solution. This
    // code decides the result, not the status.
    int32_t failure = RAV_MILSM_NOT_SOLVED_YET;
    status_ |= MILsm_getFailureCode(solver_, &failure);
    return failure == RAV_MILSM_SOLVED;
  }

  MILsm* solver_;
  Status status_ = RAV_OK;
};

// Each mode tells whether it found a solution.

template <class AddPoint>
bool fitAllPoints(Fitter& fitter, Mvec8Real& motion, const TrackerFPList& list, AddPoint addPoint) {
  // The prediction in `motion` is both start and result, so a failed fit overwrites it too. The
  // `used` flags are set while adding, whatever the outcome.
  return fitter.fit(motion, motion, [&] {
    forEachTracked(list, [&](int i) {
      addPoint(i);
      list.used[i] = 1;
    });
  });
}

bool Tracker_solveMvecInt(Fitter& fitter, Mvec8Real& motion, const TrackerFPList& list) {
  return fitAllPoints(fitter, motion, list, [&](int i) { fitter.addWholePixels(list, i); });
}

bool Tracker_solveMvecF32(Fitter& fitter, Mvec8Real& motion, const TrackerFPList& list) {
  return fitAllPoints(fitter, motion, list, [&](int i) {
    // Negative scores become 0 here, as addScored itself lets them through down to -127.
    fitter.addScored(pairOf(list, i), std::max(list.score[i], 0));
  });
}

bool Tracker_solveMvecWeighted(Fitter& fitter, Mvec8Real& motion, const TrackerFPList& list) {
  return fitAllPoints(fitter, motion, list, [&](int i) {
    const auto [squaredResiduals, frames] = list.statistics[i];
    // 256 less the mean squared residual, but at least 1: a sum of 600 over 4 frames gives 256 -
    // 150 = 106. Without any frames the divisor is 1. Until updateCount exceeds 2 the points weigh
    // the same.
    const int trust = std::max(256 - squaredResiduals / std::max(frames, 1), 1);
    fitter.addReal(list, i, list.updateCount > 2 ? trust : 1);
  });
}

/// Adds randomly drawn tracked points. Fails when the generator keeps missing them: with an even
/// count it reaches only the odd ones.
bool addSample(Fitter& fitter, const TrackerFPList& list, int32_t& randomState) {
  constexpr int kSampleSize = 16, kMaxDrawsPerPoint = 64;
  // An empty list needs no draws, so the modulo by its count is not reached. A point may be drawn
  // more than once.
  int missing = std::min(list.count, kSampleSize);
  for (int draws = 0; missing > 0 && draws < kMaxDrawsPerPoint * list.count; ++draws) {
    const auto state = static_cast<uint32_t>(randomState);
    // Computed unsigned, where overflow is defined to wrap. The new state is odd, since state *
    // state + state is even.
    randomState = static_cast<int32_t>(state * state + state + 1);
    const auto i = static_cast<int>(state % list.count);
    if (!isTracked(list, i)) continue;
    fitter.addReal(list, i, 1);
    --missing;
  }
  return missing == 0;
}

bool isInlier(const TrackerFPList& list, int i, const Mvec8Real& motion) {
  int32_t x = 0, y = 0;
  Mvec8Real_trans2D(&motion, &x, &y, list.baseX[i], list.baseY[i]);
  // The motion yields whole pixels, which are widened to 64 bits for the shift and then saturated,
  // so a point thrown far off does not wrap round to a nearby position.
  const Q15Point expected{saturate<int32_t>(int64_t{x} << 15), saturate<int32_t>(int64_t{y} << 15)};
  return squaredResidual(trackedPoint(list, i), expected) < kSquarePixel;
}

bool Tracker_solveMvecRansac(Fitter& fitter, Mvec8Real& motion, const TrackerFPList& list,
                             int32_t& randomState) {
  constexpr int kTrials = 256;
  const Mvec8Real predicted = motion;
  int mostInliers = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    // Each trial starts from the prediction, not from the last candidate, so one bad sample does
    // not spoil the next.
    Mvec8Real candidate = predicted;
    bool drawn = false;
    const bool solved =
        fitter.fit(candidate, predicted, [&] { drawn = addSample(fitter, list, randomState); });
    if (!drawn || !solved) continue;
    int inliers = 0;
    forEachTracked(list, [&](int i) { inliers += isInlier(list, i, candidate); });
    if (inliers <= mostInliers) continue;
    mostInliers = inliers;
    motion = candidate;
  }
  if (mostInliers == 0) return false;
  // The motion is that of the best sample, without another fit to all its inliers. The flags are
  // set here because the trials have just counted.
  forEachTracked(list, [&](int i) { list.used[i] = isInlier(list, i, motion); });
  return true;
}

/// In the coordinates of the lens model, if there is one; nothing where they leave the image.
std::optional<PointPair> pairThrough(const Lens& lens, const SolveInput& input, int i) {
  const TrackerFPList& list = input.list;
  if (!lens.inUse()) return pairOf(list, i);
  const PointPair pair{
      Q15Point::truncating(lens.forward(list.baseX[i], list.baseY[i])),
      Q15Point::truncating(lens.forward(list.trackedX[i] >> 15, list.trackedY[i] >> 15))};
  if (!pair.base.isInside(input.size) || !pair.tracked.isInside(input.size)) return std::nullopt;
  return pair;
}

bool Tracker_solveMvecTwoPass(Fitter& fitter, Mvec8Real& motion, const SolveInput& input,
                              const Tracker& tracker) {
  const TrackerFPList& list = input.list;
  const Lens lens(tracker.conversion, input.size);
  Mvec8Real rough = motion;
  const auto addAll = [&](int i) {
    if (const auto pair = pairThrough(lens, input, i)) fitter.addScored(*pair, list.score[i]);
  };
  // The rough fit goes to a copy, so if it fails, `motion` and the flags stay as they were.
  if (!fitter.fit(rough, motion, [&] { forEachTracked(list, addAll); })) return false;

  // The lens model gets whole pixels, so its limit is wider.
  const int64_t limit = int64_t{lens.inUse() ? 6 : tracker.residualLimit} * kSquarePixel;
  const auto addAgreeing = [&](int i) {
    // The pair is computed again, as the first pass keeps none. Points without a pair are marked
    // unused, like those that miss the limit.
    const auto pair = pairThrough(lens, input, i);
    const bool agrees = pair && pair->squaredResidualUnder(rough) < limit;
    if (agrees) fitter.addScored(*pair, list.score[i]);
    list.used[i] = agrees;
  };
  return fitter.fit(motion, rough, [&] { forEachTracked(list, addAgreeing); });
}

// Lists run from the finest level to coarser ones, so `coarser` is the number of doublings that
// takes a list's points to the coordinates of the first.
bool Tracker_solveMvecAllLevels(Fitter& fitter, Mvec8Real& motion, std::span<TrackerFPList> lists) {
  const auto addPoints = [&](auto accepts) {
    for (int coarser = 0; const TrackerFPList& list : lists) {
      forEachTracked(list, [&](int i) {
        if (accepts(list, i, coarser)) fitter.addReal(list, i, list.score[i], coarser);
      });
      ++coarser;
    }
  };
  Mvec8Real rough = motion;
  const auto any = [](const TrackerFPList&, int, int) { return true; };
  if (!fitter.fit(rough, motion, [&] { addPoints(any); })) return false;

  const auto agrees = [&](const TrackerFPList& list, int i, int coarser) {
    // Measured at the scale of the first list: a point that is 1 pixel off two levels up counts as
    // 4 pixels off.
    const PointPair pair{basePoint(list, i).magnified(coarser),
                         trackedPoint(list, i).magnified(coarser)};
    if (pair.squaredResidualUnder(rough) >= 2 * kSquarePixel) return false;
    list.used[i] = 1;
    return true;
  };
  // The rough motion has served to choose the points; this fit starts from the prediction again.
  return fitter.fit(motion, motion, [&] { addPoints(agrees); });
}

}  // namespace

Status Tracker_solveMvec(Tracker& tracker, Mvec8Real& motion, const SolveInput& input,
                         MILsm& solver) {
  Fitter fitter(solver);
  // A missing solution goes into the failure code, errors of the solver's calls into the status.
  const auto outcome = [&](bool solved) {
    if (!solved) tracker.failureCode |= RAV_TRACKER_NO_SOLUTION;
    return fitter.status();
  };
  switch (tracker.solveMode) {
    case RAV_SOLVE_SUBPIXEL:
      return outcome(Tracker_solveMvecF32(fitter, motion, input.list));
    case RAV_SOLVE_RANSAC:
      return outcome(Tracker_solveMvecRansac(fitter, motion, input.list, tracker.randomState));
    case RAV_SOLVE_TWO_PASS:
      return outcome(Tracker_solveMvecTwoPass(fitter, motion, input, tracker));
    case RAV_SOLVE_WEIGHTED:
      return outcome(Tracker_solveMvecWeighted(fitter, motion, input.list));
    case RAV_SOLVE_ALL_LEVELS:
      return outcome(Tracker_solveMvecAllLevels(fitter, motion, input.levels));
    default:  // This mode reports through the failure code alone.
      outcome(Tracker_solveMvecInt(fitter, motion, input.list));
      return RAV_OK;
  }
}

}  // namespace qf

using namespace qf;

RavStatus Tracker_recalcMvec(Tracker* tracker, Mvec8Real* motion, int32_t solverType) {
  if (!motion) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(checkReached(tracker, RAV_TRACKER_INITIALISED));
  MILsm solver;
  construct_MILsm(&solver, tracker->env);
  // Set up before initSolver can fail, so that the solver is released on each way out.
  const ScopeExit releaseSolver([&] { destruct_MILsm(&solver); });
  RETURN_IF_FAILED(initSolver(*tracker, solver, solverType, sizeOf(tracker->baseLevels[0])));

  Fitter fitter(solver);
  const TrackerFPList& list = tracker->levelLists[0];
  // Fits again the points flagged as used on level 0, weighted by their scores.
  const auto addUsed = [&](int i) {
    if (list.used[i]) fitter.addScored(pairOf(list, i), list.score[i]);
  };
  // A copy, so tracker->motion stays as it is. If the fit fails, `*motion` is not written either.
  Mvec8Real solution = tracker->motion;
  if (!fitter.fit(solution, solution, [&] { forEachTracked(list, addUsed); })) {
    tracker->failureCode |= RAV_TRACKER_NO_SOLUTION;
    return fitter.status();
  }
  return fitter.status() | carryToFrame(*tracker, *motion, solution);
}
