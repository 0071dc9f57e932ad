// Registering a further frame, from the coarsest level to the finest.
#include "motion/tracker/stages.h"
#include "quietframe/motion/tracker_util.h"

using namespace qf;

namespace {

constexpr int kMinTrackedPoints = 16;
constexpr double kMinMeanScore = 3;
constexpr double kMinUsedShare = 0.2;

// Ratios have 15 fractional bits. A frame of another size than the tracker's gets its ratio from
// the widths: with a tracker width of 1920 and a shrinkRatio of 4, level 0 spans 480 pixels, so a
// frame 960 wide gives 960 * 32768 / 480 = 65536, a ratio of 2.
Status shrinkToLevel0(Tracker& tracker, const Image& frame) {
  Image& level0 = tracker.currentLevels[0];
  int32_t ratio = tracker.shrinkRatio << 15;
  Rect rect = tracker.rect;
  if (frame.width != tracker.width || frame.height != tracker.height) {
    ratio = saturate<int32_t>((int64_t{frame.width} << 15) / (tracker.width / tracker.shrinkRatio));
    // A whole ratio sizes its destination from the rectangle.
    const int64_t factor = ratio >> 15;
    rect.x1 = saturate<int32_t>(rect.x0 + factor * level0.width);
    rect.y1 = saturate<int32_t>(rect.y0 + factor * level0.height);
  }
  return TrackerUtil_shrinkImage(&level0, &frame, &rect, ratio, tracker.executor);
}

Status carryBetweenLevels(const Tracker& tracker, Mvec8Real& motion, int from, int to) {
  const Size src = sizeOf(tracker.currentLevels[from]), dst = sizeOf(tracker.currentLevels[to]);
  return TrackerUtil_scaleMvec(&motion, &motion, src.width, src.height, from, dst.width, dst.height,
                               to, tracker.angleOfView, tracker.solverType);
}

// Without frameToFrameSearch the base is searched from the predicted motion. Otherwise the search
// runs from identity against the previous image, and its step is multiplied onto the motion.
Status searchCoarsest(Tracker& tracker, Mvec8Real& motion) {
  const int level = coarsestLevel(tracker);
  const Image& current = tracker.currentLevels[level];
  if (!tracker.frameToFrameSearch) {
    return Tracker_searchGlobalShift(tracker, motion, tracker.baseLevels[level], current);
  }
  Mvec8Real step;
  Mvec8Real_setIdentity(&step);
  Status status = Tracker_searchGlobalShift(tracker, step, tracker.previousCoarsest, current);
  // The copy must follow the search, which still needs the previous image; it serves the next
  // call.
  status |= Image_copy(&tracker.previousCoarsest, &current);
  return status | Mvec8Real_mult(&motion, &motion, &step);
}

Status followPoints(const Tracker& tracker, TrackerFPList& list, const Image& image,
                    const Mvec8Real& motion, const int32_t* radii) {
  if (tracker.toneMapping) {
    return TrackerFPList_updatePos2(&list, &image, &motion, radii, tracker.toneMean,
                                    tracker.toneDeviation, tracker.toneTable);
  }
  return TrackerFPList_updatePos(&list, &image, &motion, radii, tracker.executor);
}

// Counts the state of the list at the moment of construction. trackLevel takes one before solving,
// for the scores, and another afterwards, because solving sets the `used` flags.
struct Tally {
  int attempted = 0;
  int tracked = 0;
  int used = 0;
  int64_t scores = 0;

  explicit Tally(const TrackerFPList& list) {
    for (int i = 0; i < list.count; ++i) {
      attempted += list.trackedX[i] != RAV_POINT_LOST;
      used += list.used[i] != 0;
      if (!isTracked(list, i)) continue;
      ++tracked;
      scores += list.score[i];
    }
  }
};

// 3 of 4 with 15 fractional bits is 98304 / 4 = 24576. A divisor of 0 counts as 1, so an empty
// list gives 0 instead of a division by zero.
int32_t quotient(int64_t value, int fractionBits, int divisor) {
  return saturate<int32_t>((value << fractionBits) / std::max(divisor, 1));
}

/// Tracks and solves one level, and judges the outcome.
Status trackLevel(Tracker& tracker, int level, Mvec8Real& motion) {
  TrackerFPList& list = tracker.levelLists[level];
  const Image& image = tracker.currentLevels[level];
  if (!tracker.toneMapping) list.conversion = tracker.conversion;
  Status status = followPoints(tracker, list, image, motion, tracker.blockRadii);

  constexpr int64_t kMaxScoreSum = 1 << 22;
  const Tally tally(list);
  TrackerLevelStatistics& statistics = tracker.levelStatistics[level];
  // Until the level is solved, usedShare is the tracked share of the attempted points, and it
  // stays so if the level ends early. With the score sum capped at 2^22, 7 more bits reach 2^29 at
  // most, within int32_t.
  statistics = {.trackedShare = quotient(tally.tracked, 15, list.count),
                .usedShare = quotient(tally.tracked, 15, tally.attempted),
                .meanScore = quotient(std::min(tally.scores, kMaxScoreSum), 7, tally.tracked)};
  if (tally.tracked < kMinTrackedPoints) {
    tracker.failureCode |= RAV_TRACKER_FEW_POINTS;
    return status;
  }

  // The second pointer is an end, so the coarsest level's own list is not in the span: at level 0
  // with coarsest level 3 it holds lists 0, 1 and 2.
  const std::span upToCoarsest(&list, &tracker.levelLists[coarsestLevel(tracker)]);
  status |= Tracker_solveMvec(tracker, motion, {list, upToCoarsest, sizeOf(image)},
                              tracker.levelSolvers[level]);
  const int used = Tally(list).used;
  statistics.usedShare = quotient(used, 15, tally.attempted);
  if (static_cast<double>(tally.scores) / tally.tracked < kMinMeanScore ||
      static_cast<double>(used) / tally.attempted < kMinUsedShare * tracker.usedShareFactor) {
    tracker.failureCode |= RAV_TRACKER_FEW_POINTS;
  }
  // The mean has 7 fractional bits here, so minMeanScore is on that scale too: a mean of 3 is 384.
  if (statistics.meanScore < tracker.minMeanScore) tracker.failureCode |= RAV_TRACKER_LOW_SCORE;
  return status;
}

// The motion left by the last frame is the prediction, in level 0 coordinates. It is carried to
// the coarsest level, and each solution then becomes the prediction of the next finer level, which
// ends in level 0 coordinates again.
Status trackPyramid(Tracker& tracker) {
  Mvec8Real& motion = tracker.motion;
  if (tracker.resetPrediction) Mvec8Real_setIdentity(&motion);
  const int coarsest = coarsestLevel(tracker);
  Status status = carryBetweenLevels(tracker, motion, 0, coarsest);
  tracker.predictedMotions[coarsest] = motion;
  // Positive searches for a shift, negative tracks points; with 0 the coarsest level keeps its
  // prediction.
  if (tracker.globalSearch > 0) status |= searchCoarsest(tracker, motion);
  if (tracker.globalSearch < 0) status |= trackLevel(tracker, coarsest, motion);
  tracker.solvedMotions[coarsest] = motion;

  for (int level = coarsest - 1; level >= 0; --level) {
    status |= carryBetweenLevels(tracker, motion, level + 1, level);
    tracker.predictedMotions[level] = motion;
    status |= trackLevel(tracker, level, motion);
    tracker.solvedMotions[level] = motion;
  }
  return status;
}

// Works on the full frame and writes to refinedMotion, so tracker.motion stays in level 0
// coordinates for the next prediction. The angles are estimated last, from the solved motion.
Status refine(Tracker& tracker, const Image& frame) {
  Mvec8Real& motion = tracker.refinedMotion;
  const Size level0 = sizeOf(tracker.currentLevels[0]);
  Status status =
      TrackerUtil_scaleMvec(&motion, &tracker.motion, level0.width, level0.height, -1, frame.width,
                            frame.height, -1, tracker.angleOfView, tracker.refineSolverType);
  TrackerFPList& list = tracker.refineList;
  status |= followPoints(tracker, list, frame, motion, tracker.refineRadii);
  status |=
      Tracker_solveMvec(tracker, motion, {list, {&list, 1}, sizeOf(frame)}, tracker.refineSolver);
  Mvec8Real_estimateRotationAngle(&motion.angle[0], &motion.angle[1], &motion.angle[2], &motion,
                                  frame.width, frame.height, tracker.angleOfView);
  tracker.refined = 1;
  return status;
}

}  // namespace

RavStatus Tracker_addImage(Tracker* tracker, const Image* frame) {
  RETURN_IF_FAILED(checkReached(tracker, RAV_TRACKER_HAS_BASE));
  // Cleared first, since the later steps add their bits to it.
  tracker->failureCode = 0;
  tracker->refined = 0;
  Status status = RAV_OK;
  // Without a frame the pixels already in currentLevels are tracked, and refine, which needs the
  // frame itself, is left out.
  if (frame) {
    status |= shrinkToLevel0(*tracker, *frame);
    status |= Tracker_createMultiResoImages(*tracker,
                                            std::span(tracker->currentLevels, tracker->levelCount));
  }
  if (!havePixels(*tracker, tracker->currentLevels)) return status | RAV_INVALID_STATE;

  status |= trackPyramid(*tracker);
  if (frame && tracker->refine) status |= refine(*tracker, *frame);
  return status;
}
