/*
 * Estimates the motions between several frames at once, each frame being held in a slot. The first
 * slots keep keyframes and the others form a ring of recent frames. Adding a frame builds its
 * pyramid in the current slot, tracks it from all other slots and hands the agreeing points to one
 * joint solver, which solve then runs. Motions are read out by age, and only then should the
 * update calls move the ring on or turn the newest frame into a keyframe. Slots refer to trackers
 * and solver images through tables, so frames change slots without being copied.
 */
#include "quietframe/motion/detect_multi.h"

#include "foundation/memory/allocate.h"
#include "foundation/scope_exit.h"
#include "kernels/bands.h"
#include "motion/tracker/points.h"

using namespace qf;

namespace {

// Init allocates and releaseAll frees through this one list, so an array added here gets both.
template <class Body>
void forEachSlotArray(MvecDetectMulti& detector, Body body) {
  body(detector.slotTrackers);
  body(detector.trackers);
  body(detector.slotImages);
  body(detector.trackerMotions);
  body(detector.startMotions);
}

// Must run while slotCount is still the number the arrays were allocated for. After an init that
// stopped halfway, it also meets trackers that were never constructed and are still all zero.
void releaseAll(MvecDetectMulti& detector) {
  for (int slot = 0; detector.trackers && slot < detector.slotCount; ++slot) {
    destruct_Tracker(&detector.trackers[slot]);
  }
  forEachSlotArray(detector, [&](auto*& array) { release(detector.env, array); });
  MILsm_memClear(&detector.solver);
}

/// More keyframe slots than init was told of would leave the current slot outside the ring.
Status checkInitialised(const MvecDetectMulti* detector) {
  if (!detector) return RAV_INVALID_ARGUMENT;
  return detector->trackers && detector->currentSlot >= detector->baseCount ? RAV_OK
                                                                            : RAV_INVALID_STATE;
}

int32_t solverTypeOf(const MvecDetectMulti& detector) {
  return detector.mode == RAV_MULTI_RIGID ? RAV_MILSM_RIGID : RAV_MILSM_RESTRAINED;
}

Status initTracker(const MvecDetectMulti& detector, Tracker& tracker) {
  construct_Tracker(&tracker, detector.env);
  tracker.solverType = solverTypeOf(detector);
  tracker.solveMode = detector.solveMode;
  // Without a target of its own, a tracker gets a quarter of the frame's pixels: 518400 at
  // 1920x1080.
  tracker.pixelTarget = detector.pixelTarget > 0
                            ? detector.pixelTarget
                            : saturate<int32_t>(int64_t{detector.width} * detector.height / 4);
  tracker.pointsPerLevel = detector.pointsPerLevel;
  std::ranges::copy(detector.blockRadii, tracker.blockRadii);
  tracker.rect = detector.rect;
  tracker.normalize = 0;
  tracker.executor = detector.executor;
  RETURN_IF_FAILED(Tracker_init(&tracker, detector.width, detector.height));

  const int rigidLevels = detector.mode == RAV_MULTI_HOMOGRAPHY_FROM_TRACKERS ? 2 : 1;
  // The last one or two levels get a rigid solver whatever the detector's mode. The lower bound
  // matters when two are wanted and the tracker has a single level.
  for (int level : Rows{std::max(tracker.levelCount - rigidLevels, 0), tracker.levelCount}) {
    RETURN_IF_FAILED(MILsm_init(&tracker.levelSolvers[level], RAV_MILSM_RIGID, 2));
  }
  return RAV_OK;
}

/// Tracks the newest frame on the pyramid that the current slot's tracker built of it.
Status MvecDetectMulti_addImage_worker(const MvecDetectMulti& detector, int slot) {
  Tracker& tracker = *detector.slotTrackers[slot];
  // The pyramid is borrowed, so the frame is not built again for each tracker. It must be complete
  // before the workers start, since they all share it. The tracker's own levels are put back
  // before the status is looked at, so that they return after a failure too.
  Image* const ownLevels =
      std::exchange(tracker.currentLevels, detector.slotTrackers[detector.currentSlot]->baseLevels);
  const Status status = Tracker_addImage(&tracker, nullptr);
  tracker.currentLevels = ownLevels;
  return status | Tracker_outputMvecReal(&tracker, &detector.trackerMotions[slot]);
}

/// One task for each tracker; a single tracker gets the executor for its own points instead.
Status trackFromOtherSlots(const MvecDetectMulti& detector) {
  const int others = detector.slotCount - 1;
  const auto track = [&](int index) {
    // Skips the current slot: with 6 slots and slot 3 current, the indices 0 to 4 become the slots
    // 0, 1, 2, 4 and 5.
    return MvecDetectMulti_addImage_worker(detector, index + (index >= detector.currentSlot));
  };
  if (others == 1) return track(0);

  const std::span trackers(detector.trackers, detector.slotCount);
  // Inside the tasks each tracker works alone, so that it does not hand its points to the executor
  // that is already running it.
  for (Tracker& tracker : trackers) tracker.executor = nullptr;
  const Status status = forEachTask(detector.executor, others, track);
  for (Tracker& tracker : trackers) tracker.executor = detector.executor;
  return status;
}

int32_t weightOf(const MvecDetectMulti& detector, int slot, int x, int y, int32_t score) {
  if (detector.mode != RAV_MULTI_HOMOGRAPHY) return score;
  const int offCentre =
      std::max(std::abs(x - detector.width / 2), std::abs(y - detector.height / 2));
  // At the side edge of a 1920x1080 frame this is a quarter of the factor, so a factor of 8
  // doubles the weight there. Up to a factor of 4 the gain never exceeds 1 and the score stays as
  // it is.
  const double gain =
      detector.centreWeightFactor * offCentre / std::max(detector.width, detector.height) * 0.5;
  const int32_t weight = toInt32(0.5 + std::max(1.0, gain) * score);
  return slot < detector.baseCount ? toInt32(0.5 + detector.baseWeightFactor * weight) : weight;
}

/// Adds the points of level 0 that agree with their tracker's motion, and returns their number.
int addAgreeingPoints(MvecDetectMulti& detector, int slot, Status& status) {
  const Tracker& tracker = *detector.slotTrackers[slot];
  const TrackerFPList& list = tracker.levelLists[0];
  const int ratio = tracker.shrinkRatio;
  int accepted = 0;
  for (int i = 0; i < list.count; ++i) {
    if (!isTracked(list, i) || list.trackedY[i] < 0 || !list.used[i]) continue;
    // List positions are in pixels of level 0 and are brought to frame pixels here. Tracked
    // positions are also in Q15: 3276800 at ratio 2 is 100 * 2 = 200. The leading 1.0 keeps the
    // product out of 32-bit integers.
    const int x = list.baseX[i] * ratio, y = list.baseY[i] * ratio;
    const RealPoint tracked{1.0 * list.trackedX[i] * ratio / kQ15One,
                            1.0 * list.trackedY[i] * ratio / kQ15One};
    RealPoint expected{};
    Mvec8Real_trans2DReal(&detector.trackerMotions[slot], &expected.x, &expected.y, x, y);
    const double dx = expected.x - tracked.x, dy = expected.y - tracked.y;
    // The limit is a squared distance in pixels of level 0. The default of 4 allows less than 2
    // such pixels, which at ratio 2 is less than 4 frame pixels.
    if (dx * dx + dy * dy < detector.outlierLimit * (1.0 * ratio * ratio)) {
      status |= MILsm_addReal(&detector.solver, detector.slotImages[slot], x, y,
                              detector.slotImages[detector.currentSlot], tracked.x, tracked.y,
                              weightOf(detector, slot, x, y, list.score[i]));
      ++accepted;
    }
  }
  return accepted;
}

void resetStatistics(MvecDetectMulti& detector, double lowestRatio) {
  detector.accepted = detector.rejected = detector.meanScore = 0;
  detector.lowestRatio = lowestRatio;
  detector.nextBaseRatio = 0;
}

Status feedSolver(MvecDetectMulti& detector) {
  resetStatistics(detector, 1);
  Status status = RAV_OK;
  int64_t meanScores = 0;
  for (int slot = 0; slot < detector.slotCount; ++slot) {
    if (slot == detector.currentSlot) continue;
    // startMotions is indexed by solver image, not by slot, and holds motions tracked from image
    // 0, the one image to which solve gives no start motion.
    if (detector.slotImages[slot] == 0) {
      detector.startMotions[detector.slotImages[detector.currentSlot]] =
          detector.trackerMotions[slot];
    }
    const Tracker& tracker = *detector.slotTrackers[slot];
    meanScores += tracker.levelStatistics[0].meanScore;
    int32_t failure = 0;
    Tracker_getFailureCode(&tracker, &failure);
    detector.failureCode |= failure;

    // A tracker that failed adds nothing to the solver and counts as neither accepted nor
    // rejected, though its mean score is still part of the average.
    const int points = failure ? 0 : tracker.levelLists[0].count;
    const int accepted = failure ? 0 : addAgreeingPoints(detector, slot, status);
    detector.accepted += accepted;
    detector.rejected += points - accepted;
    // A slot without points has no ratio. NaN fails the comparison below and so leaves the lowest
    // ratio alone, but nextBaseRatio can become NaN.
    const double ratio =
        points > 0 ? 1.0 * accepted / points : std::numeric_limits<double>::quiet_NaN();
    if (ratio < detector.lowestRatio) detector.lowestRatio = ratio;
    if (slot == detector.nextBaseSlot) detector.nextBaseRatio = ratio;
  }
  detector.meanScore = static_cast<int32_t>(meanScores / std::max(detector.slotCount - 1, 1));
  return status;
}

int slotOfAge(const MvecDetectMulti& detector, int age) {
  const int keyframes = detector.baseCount, ring = detector.slotCount - keyframes;
  // Age 0 is the current slot, and higher ages walk back through the ring. With 6 slots, 2 of them
  // keyframes, and slot 3 current, the ages 0 to 3 are the slots 3, 2, 5 and 4.
  if (age < ring) return keyframes + (ring + detector.currentSlot - keyframes - age) % ring;
  // The highest age is always nextBaseSlot, the keyframe to be replaced next. Without keyframes
  // the ring covers every age, so the division by zero is not reached.
  return (detector.nextBaseSlot + detector.slotCount - 1 - age) % keyframes;
}

}  // namespace

int32_t MvecDetectMulti_getBufferSize(int32_t width, int32_t height, int32_t slotCount) {
  if (width < 0 || height < 0 || slotCount < 0) return -1;
  // Each product is cut to 32 bits before the next multiplication, which therefore fits in 64. For
  // 1920x1080 and 6 slots the result is 12441600 * 3 / 4 = 9331200.
  const int64_t pixels = saturate<uint32_t>(int64_t{width} * height);
  return bufferSizeOrRefusal(int64_t{saturate<uint32_t>(pixels * slotCount)} * 3 / 4);
}

// Clears the whole detector without freeing anything, so one that has been initialised must be
// destructed first.
RavStatus construct_MvecDetectMulti(MvecDetectMulti* detector, Env* env) {
  if (!detector) return RAV_INVALID_ARGUMENT;
  *detector = {};
  detector->env = env;
  detector->slotCount = 6;
  detector->solveMode = RAV_SOLVE_TWO_PASS;
  detector->pixelTarget = -1;
  detector->pointsPerLevel = 256;
  detector->blockRadii[0] = 3;
  detector->blockRadii[1] = 1;
  detector->outlierLimit = 4;
  detector->centreWeightFactor = detector->baseWeightFactor = 1;
  return construct_MILsm(&detector->solver, env);
}

RavStatus destruct_MvecDetectMulti(MvecDetectMulti* detector) {
  if (!detector) return RAV_INVALID_ARGUMENT;
  releaseAll(*detector);
  return RAV_OK;
}

// Call this before init, which checks the number against the slot count and sets up the ring
// behind the keyframes.
RavStatus MvecDetectMulti_setBaseNum(MvecDetectMulti* detector, int32_t baseCount) {
  if (!detector || baseCount < 0) return RAV_INVALID_ARGUMENT;
  detector->baseCount = baseCount;
  return RAV_OK;
}

RavStatus MvecDetectMulti_init(MvecDetectMulti* detector, int32_t width, int32_t height,
                               int32_t slotCount) {
  // At least one slot must be left for the ring, as the current slot lies there.
  if (!detector || slotCount < 2 || detector->baseCount >= slotCount ||
      detector->mode < RAV_MULTI_HOMOGRAPHY || detector->mode > RAV_MULTI_RIGID) {
    return RAV_INVALID_ARGUMENT;
  }
  releaseAll(*detector);
  // Any early return from here on frees whatever was already set up; only a complete init
  // dismisses this.
  ScopeExit undo([&] { releaseAll(*detector); });
  detector->width = width;
  detector->height = height;
  detector->slotCount = slotCount;
  bool complete = true;
  forEachSlotArray(*detector, [&]<class T>(T*& array) {
    array = allocateZeroed<T>(detector->env, slotCount);
    complete = complete && array;
  });
  if (!complete) return RAV_OUT_OF_MEMORY;

  for (int slot = 0; slot < slotCount; ++slot) {
    detector->slotTrackers[slot] = &detector->trackers[slot];
    detector->slotImages[slot] = slot;
    Mvec8Real_setIdentity(&detector->trackerMotions[slot]);
    Mvec8Real_setIdentity(&detector->startMotions[slot]);
    RETURN_IF_FAILED(initTracker(*detector, detector->trackers[slot]));
  }
  RETURN_IF_FAILED(MILsm_init(&detector->solver, solverTypeOf(*detector), slotCount));
  undo.dismiss();

  resetStatistics(*detector, 0);
  // With several keyframes, slot 0 is the last to be replaced in the first round.
  detector->nextBaseSlot = detector->baseCount > 1 ? 1 : 0;
  detector->currentSlot = detector->baseCount;
  detector->firstFramePending = 1;
  return RAV_OK;
}

RavStatus MvecDetectMulti_addImage(MvecDetectMulti* detector, const Image* frame) {
  if (!frame) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(checkInitialised(detector));
  detector->failureCode = 0;
  const int newest = detector->slotImages[detector->currentSlot];
  Status status = RAV_OK;
  for (int slot = 0; slot < detector->slotCount; ++slot) {
    // The first frame goes into every slot, so that each tracker has a base to track from before
    // its slot gets a frame of its own.
    if (slot == detector->currentSlot || detector->firstFramePending) {
      status |= Tracker_setBaseImage(detector->slotTrackers[slot], frame);
    }
    // The frame that the current slot held is gone, and its points with it.
    if (slot != detector->currentSlot) {
      MILsm_clearBlock(&detector->solver, newest, detector->slotImages[slot]);
    }
  }
  detector->firstFramePending = 0;
  // The order matters: tracking reads the pyramid just built, and feedSolver reads the motions
  // just tracked. Errors are collected and do not stop the later steps.
  status |= trackFromOtherSlots(*detector);
  return status | feedSolver(*detector);
}

RavStatus MvecDetectMulti_solve(MvecDetectMulti* detector) {
  RETURN_IF_FAILED(checkInitialised(detector));
  MILsm* const solver = &detector->solver;
  Mvec8Real identity;
  Mvec8Real_setIdentity(&identity);
  Status status = RAV_OK;
  for (int image = 1; image < detector->slotCount; ++image) {
    Mvec8Real start = identity;
    // This mode starts from the motions that feedSolver recorded from the trackers, not from an
    // earlier solution.
    if (detector->mode == RAV_MULTI_HOMOGRAPHY_FROM_TRACKERS) {
      start = detector->startMotions[image];
    } else if (image != detector->currentSlot) {
      status |= MILsm_outputMvecReal(solver, &start, image);
    }
    status |= MILsm_setInitialMvecReal(solver, &start, image);
  }

  // From here the code tells of the solver alone, so a caller who wants the trackers' failures
  // must read it between addImage and solve.
  detector->failureCode = 0;
  status |= MILsm_solve(solver);
  status |= MILsm_getFailureCode(solver, &detector->failureCode);
  // After a failed solve, all images but 0 get the identity as their start motion. If the code is
  // 0, the loop does not run.
  for (int image = 1; detector->failureCode != 0 && image < detector->slotCount; ++image) {
    status |= MILsm_setInitialMvecReal(solver, &identity, image);
  }
  return status;
}

RavStatus MvecDetectMulti_getFailureCode(const MvecDetectMulti* detector, int32_t* code) {
  if (!detector || !code) return RAV_INVALID_ARGUMENT;
  *code = detector->failureCode;
  return RAV_OK;
}

RavStatus MvecDetectMulti_outputMvecReal(const MvecDetectMulti* detector, Mvec8Real* motion,
                                         int32_t toAge, int32_t fromAge) {
  if (!motion) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(checkInitialised(detector));
  if (std::min(toAge, fromAge) < 0 || std::max(toAge, fromAge) >= detector->slotCount) {
    return RAV_INVALID_ARGUMENT;
  }
  const auto output = [&](Mvec8Real& solved, int age) {
    return MILsm_outputMvecReal(&detector->solver, &solved,
                                detector->slotImages[slotOfAge(*detector, age)]);
  };
  Mvec8Real to{}, from{};
  Status status = output(to, toAge) | output(from, fromAge);
  // Both solved motions share one reference, which cancels when one is multiplied by the inverse
  // of the other. Equal ages give the identity, up to rounding.
  status |= Mvec8Real_inv(&from, &from);
  return status | Mvec8Real_mult(motion, &to, &from);
}

RavStatus MvecDetectMulti_updateIntermediateImage(MvecDetectMulti* detector) {
  RETURN_IF_FAILED(checkInitialised(detector));
  // A ring of one slot has nowhere to move on to.
  if (detector->baseCount >= detector->slotCount - 1) return RAV_INVALID_ARGUMENT;
  // Wraps past the keyframes: with 6 slots and 2 keyframes, slot 5 is followed by slot 2. The next
  // frame then replaces the oldest one in the ring.
  if (++detector->currentSlot == detector->slotCount) detector->currentSlot = detector->baseCount;
  return RAV_OK;
}

RavStatus MvecDetectMulti_updateBaseImage(MvecDetectMulti* detector) {
  RETURN_IF_FAILED(checkInitialised(detector));
  if (detector->baseCount < 1) return RAV_INVALID_ARGUMENT;
  const int current = detector->currentSlot, next = detector->nextBaseSlot;
  // The newest frame becomes a keyframe by trading places, with its pyramid left where it is. The
  // retired keyframe lands in the current slot. Tracker and solver image must move together, or
  // the solver's points would be credited to the wrong frame.
  std::swap(detector->slotTrackers[current], detector->slotTrackers[next]);
  std::swap(detector->slotImages[current], detector->slotImages[next]);
  detector->nextBaseSlot = next + 1 < detector->baseCount ? next + 1 : 0;
  return RAV_OK;
}
