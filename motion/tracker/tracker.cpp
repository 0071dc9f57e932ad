// A tracker's life, its base frame and its results.
#include "quietframe/motion/tracker.h"

#include "foundation/memory/allocate.h"
#include "foundation/scope_exit.h"
#include "image/image_util.h"
#include "motion/mvec/matrix3.h"
#include "motion/tracker/stages.h"
#include "quietframe/motion/tracker_util.h"

namespace qf {
namespace {

// Statuses are combined with `|`, so the test masks out the code and compares all of its bits; a
// status that shares only some of them does not count.
bool ranOutOfMemory(Status status) { return (status & RAV_OUT_OF_MEMORY) == RAV_OUT_OF_MEMORY; }

// The single list of the arrays with one entry per level. Allocation and release both walk it, so
// an array named here is covered by both. The element types differ, which is why `body` has to be
// generic.
template <class Body>
void forEachLevelArray(Tracker& tracker, Body body) {
  body(tracker.baseLevels);
  body(tracker.currentLevels);
  body(tracker.levelLists);
  body(tracker.levelSolvers);
  body(tracker.predictedMotions);
  body(tracker.solvedMotions);
  body(tracker.levelStatistics);
}

// Failures are gathered rather than returned at once, so that every object of the level is
// constructed whatever happened before it. Tracker_memClear relies on that, since it destructs all
// of them for each level below levelCount.
Status initLevel(Tracker& tracker, int level, Size size) {
  Status status = RAV_OK;
  for (Image* image : {&tracker.baseLevels[level], &tracker.currentLevels[level]}) {
    construct_Image(image, tracker.env);
    status |= Image_init(image, size.width, size.height, nullptr, RAV_FORMAT_UINT8);
  }
  construct_TrackerFPList(&tracker.levelLists[level], tracker.env);
  construct_MILsm(&tracker.levelSolvers[level], tracker.env);
  Mvec8Real_setIdentity(&tracker.predictedMotions[level]);
  Mvec8Real_setIdentity(&tracker.solvedMotions[level]);
  return status | initSolver(tracker, tracker.levelSolvers[level], tracker.solverType, size);
}

/// After RAV_OUT_OF_MEMORY the tracker is only fit for Tracker_memClear.
Status allocateLevels(Tracker& tracker, int count, Size size) {
  bool complete = true;
  // All arrays are tried even after one was refused. levelCount is still 0 then, so
  // Tracker_memClear destructs no level and just releases the arrays.
  forEachLevelArray(tracker, [&]<class T>(T*& array) {
    array = allocateZeroed<T>(tracker.env, count);
    complete = complete && array;
  });
  if (!complete) return RAV_OUT_OF_MEMORY;

  tracker.levelCount = count;
  Status status = RAV_OK;
  for (int level = 0; level < count; ++level) {
    // `size` is carried from level to level and leaves the loop as the coarsest one, which
    // previousCoarsest needs below.
    if (level > 0) size = coarserSize(size);
    status |= initLevel(tracker, level, size);
  }
  Image& previous = tracker.previousCoarsest;
  status |= Image_init(&previous, size.width, size.height, nullptr, RAV_FORMAT_UINT8);
  // The plane is null when Image_init found no memory, hence the check.
  if (previous.plane[0]) std::fill_n(previous.plane[0], previous.pitch[0] * previous.height, 0);
  return status;
}

// Replays the size steps of allocateLevels without allocating. A count below 1 is refused too, so
// allocateLevels gets at least one level.
bool leavesPixels(Size size, int levelCount) {
  for (int level = 1; level < levelCount; ++level) size = coarserSize(size);
  return levelCount > 0 && size.width > 0 && size.height > 0;
}

/// The points of level 0, at the centres of the frame's blocks that they stand for.
Status setRefinementPoints(Tracker& tracker, FeatPntList& points, const Image* frame) {
  const int ratio = tracker.shrinkRatio;
  for (FeatPnt& point : std::span(points.entries, points.count)) {
    point.x = ratio / 2 + point.x * ratio;
    point.y = ratio / 2 + point.y * ratio;
    point.score = -1;
  }
  return TrackerFPList_set(&tracker.refineList, &points, frame, tracker.blockType);
}

Status pickPoints(Tracker& tracker, const Image* frame) {
  constexpr int kWindow = 7, kScoreScale = kQ15One / 2, kFewPoints = 50;
  FeatPntList points{};
  Status status = construct_FeatPntList(&points, tracker.pointsPerLevel, tracker.env);
  // Declared right after the construction, so the list is released on any way out.
  const ScopeExit releasePoints([&] { destruct_FeatPntList(&points); });

  // With both settings on, the coarsest level gets no points: of four levels, only 0 to 2 are
  // visited.
  const bool coarsestIsForSearch = tracker.globalSearch != 0 && tracker.bandPassCoarsest;
  for (int level = 0; level < tracker.levelCount - (coarsestIsForSearch ? 1 : 0); ++level) {
    const Image& image = tracker.baseLevels[level];
    status |= TrackerFeatPntList_calc(&points, &image, tracker.pointsPerLevel, kWindow, 0,
                                      kScoreScale, RAV_FEATURE_HARRIS, tracker.executor);
    // 49 points on a finer level set the flag, 50 do not. The coarsest level is exempt. The flag
    // is only a report, and the loop goes on with the points there are.
    if (points.count < kFewPoints && level != coarsestLevel(tracker)) {
      tracker.failureCode |= RAV_TRACKER_FEW_POINTS;
    }
    status |= TrackerFPList_set(&tracker.levelLists[level], &points, &image, tracker.blockType);
    if (level > 0 || !tracker.refine) continue;
    // Cleared first, so that a base without points leaves an empty list and not the points of the
    // base before it.
    TrackerFPList_clear(&tracker.refineList);
    // Has to follow the TrackerFPList_set above, because it rewrites `points` in place.
    if (points.count > 0) status |= setRefinementPoints(tracker, points, frame);
  }
  return status;
}

// Packs the pixels at the top left, top middle, left middle and centre into one number, the first
// in the highest byte: 1, 2, 3, 4 give 0x01020304. The seed depends on the image alone, so the
// same base gives the same random sequence.
int32_t seedFrom(Plane<const uint8_t> image) {
  const int x = image.width / 2, y = image.height / 2;
  return image.row(0)[0] << 24 | image.row(0)[x] << 16 | image.row(y)[0] << 8 | image.row(y)[x];
}

}  // namespace

// `size` is that of the images the solver gets its points from: the level's own for a level
// solver, the whole frame for refineSolver.
Status initSolver(const Tracker& tracker, MILsm& solver, int32_t type, Size size) {
  RETURN_IF_FAILED(MILsm_init(&solver, type, 2));
  return MILsm_setCameraParam(&solver, size.width, size.height, tracker.angleOfView);
}

Status carryToFrame(const Tracker& tracker, Mvec8Real& dst, const Mvec8Real& src, bool back) {
  // Level 0 shows the tracker's rect shrunk by shrinkRatio, so the corner of the rect and that
  // ratio are all that the change of coordinates needs.
  const int32_t origin[] = {tracker.rect.x0, tracker.rect.y0};
  return TrackerUtil_similarTransform(&dst, &src, origin, tracker.shrinkRatio, back);
}

}  // namespace qf

using namespace qf;

// Overwrites the struct without releasing anything, so it must not run on a tracker that owns
// memory. The rect and shrinkRatio stay zero, which Tracker_init takes as a request to choose them
// itself.
RavStatus construct_Tracker(Tracker* tracker, Env* env) {
  if (!tracker) return RAV_INVALID_ARGUMENT;
  *tracker = {};
  tracker->env = env;
  tracker->pixelTarget = 320 * 240;
  tracker->minCoarsestPixels = 600;
  tracker->pointsPerLevel = 256;
  tracker->globalSearch = 1;
  tracker->blockType = RAV_BLOCK_HYBRID_WITH_REL;
  tracker->frameToFrameSearch = 1;
  tracker->searchRadiusFactor = kQ15One / 4;
  tracker->blockRadii[0] = tracker->blockRadii[1] = 3;
  tracker->angleOfView = 61;
  tracker->shiftCostLimit = 0x40000000;
  tracker->reportFailures = 1;
  tracker->failureCode = RAV_TRACKER_NEVER_INITIALISED;
  tracker->refineSolverType = RAV_MILSM_ROTATION;
  tracker->refineRadii[0] = 3;
  tracker->refineRadii[1] = 1;
  tracker->normalize = 1;
  tracker->usedShareFactor = 1;
  tracker->residualLimit = 3;
  return construct_Image(&tracker->previousCoarsest, env) |
         construct_TrackerFPList(&tracker->refineList, env) |
         construct_MILsm(&tracker->refineSolver, env);
}

RavStatus destruct_Tracker(Tracker* tracker) {
  if (!tracker) return RAV_INVALID_ARGUMENT;
  // Must come before the struct is zeroed, as it needs levelCount, the arrays and the env. It
  // leaves refineSolver alone, so that one is destructed separately.
  const Status status = Tracker_memClear(tracker);
  destruct_MILsm(&tracker->refineSolver);
  *tracker = {};
  return status;
}

// The objects inside the arrays go first, then the arrays that hold them. levelCount drops to 0,
// so a second call destructs no level again.
RavStatus Tracker_memClear(Tracker* tracker) {
  if (!tracker) return RAV_INVALID_ARGUMENT;
  for (int level = 0; level < tracker->levelCount; ++level) {
    destruct_Image(&tracker->baseLevels[level]);
    destruct_Image(&tracker->currentLevels[level]);
    destruct_TrackerFPList(&tracker->levelLists[level]);
    destruct_MILsm(&tracker->levelSolvers[level]);
  }
  tracker->levelCount = 0;
  forEachLevelArray(*tracker, [&](auto*& array) { release(tracker->env, array); });
  TrackerFPList_clear(&tracker->refineList);
  return Image_init(&tracker->previousCoarsest, 0, 0, nullptr, RAV_FORMAT_NONE);
}

RavStatus Tracker_init(Tracker* tracker, int32_t width, int32_t height) {
  if (!tracker) return RAV_INVALID_ARGUMENT;
  // Tracker_memClear does not touch refineSolver, so a full release takes both calls.
  const auto releaseAll = [&] {
    Tracker_memClear(tracker);
    MILsm_memClear(&tracker->refineSolver);
  };
  releaseAll();
  // Set back before any check can fail: after a refused size or a lack of memory the tracker
  // counts as merely constructed, and checkReached turns later calls away.
  tracker->state = RAV_TRACKER_CONSTRUCTED;
  tracker->width = width;
  tracker->height = height;
  if (width < 1 || height < 1) return RAV_INVALID_ARGUMENT;

  Rect& rect = tracker->rect;
  // An empty rect, or one that reaches outside the frame, becomes the whole frame. The choice is
  // stored in the tracker, so the next init starts from it and keeps it if it still fits.
  if (rect.x0 < 0 || rect.x0 >= rect.x1 || rect.x1 > width || rect.y0 < 0 || rect.y0 >= rect.y1 ||
      rect.y1 > height) {
    rect = {0, 0, width, height};
  }
  Size size{rect.x1 - rect.x0, rect.y1 - rect.y0};
  int32_t& ratio = tracker->shrinkRatio;
  Status status = RAV_OK;
  // The ratio is a reference into the tracker. Once worked out it is at least 1, and a later init
  // takes it as given.
  if (ratio < 1) {
    status |= TrackerUtil_calcShrinkRatio(&ratio, tracker->pixelTarget, size.width, size.height);
  }
  // Rounds down: at a ratio of 2, a width of 641 gives 320.
  size = {size.width / ratio, size.height / ratio};
  int32_t count = 0;
  status |= TrackerUtil_calcResoNum(&count, tracker->minCoarsestPixels, size.width, size.height);
  if (!leavesPixels(size, count)) return RAV_INVALID_ARGUMENT;

  status |= allocateLevels(*tracker, count, size);
  if (tracker->refine) {
    status |=
        initSolver(*tracker, tracker->refineSolver, tracker->refineSolverType, {width, height});
  }
  // Only a lack of memory undoes the init. Any other failure is returned, but the tracker still
  // keeps its levels and becomes initialised.
  if (ranOutOfMemory(status)) {
    releaseAll();
    return status;
  }
  Mvec8Real_setIdentity(&tracker->motion);
  tracker->refined = 0;
  tracker->randomState = 12345678;
  tracker->failureCode = 0;
  tracker->state = RAV_TRACKER_INITIALISED;
  return status;
}

// Without a frame, the base is built from the pixels that level 0 already holds if level0InPlace
// is set; otherwise the levels are taken as they stand.
RavStatus Tracker_setBaseImage(Tracker* tracker, const Image* frame) {
  if (tracker) tracker->failureCode = 0;
  RETURN_IF_FAILED(checkReached(tracker, RAV_TRACKER_INITIALISED));
  const std::span levels(tracker->baseLevels, tracker->levelCount);
  Status status = RAV_OK;
  if (frame) {
    // The shrink ratio is passed as a number with 15 fractional bits: 2 becomes 65536.
    status |= TrackerUtil_shrinkImage(levels.data(), frame, &tracker->rect,
                                      tracker->shrinkRatio << 15, tracker->executor);
  }
  if (frame || tracker->level0InPlace) status |= Tracker_createMultiResoImages(*tracker, levels);
  // Has to stand before the steps below, which read the pixels of the levels.
  if (!havePixels(*tracker, levels.data())) return status | RAV_INVALID_STATE;

  status |= pickPoints(*tracker, frame);
  Mvec8Real_setIdentity(&tracker->motion);
  tracker->refined = 0;
  // Until another image replaces it, the base itself counts as the previous one.
  status |= Image_copy(&tracker->previousCoarsest, &levels.back());
  tracker->randomState = seedFrom(planeOf<const uint8_t>(levels.front()));
  tracker->state = RAV_TRACKER_HAS_BASE;
  return status;
}

// With reportFailures off the caller reads 0, while failureCode itself is kept.
RavStatus Tracker_getFailureCode(const Tracker* tracker, int32_t* code) {
  if (!tracker || !code) return RAV_INVALID_ARGUMENT;
  *code = tracker->reportFailures ? tracker->failureCode : 0;
  return RAV_OK;
}

RavStatus Tracker_outputMvecReal(const Tracker* tracker, Mvec8Real* motion) {
  if (!tracker || !motion) return RAV_INVALID_ARGUMENT;
  if (tracker->state == RAV_TRACKER_CONSTRUCTED) return RAV_INVALID_STATE;
  // refinedMotion is handed out as it is, without carryToFrame; only the unrefined motion is in
  // level 0's coordinates.
  if (tracker->refined) {
    *motion = tracker->refinedMotion;
    return RAV_OK;
  }
  const Status status = carryToFrame(*tracker, *motion, tracker->motion);
  // For the rotation solvers the tracker's own angles replace whatever carryToFrame left in
  // `motion`.
  if (tracker->solverType == RAV_MILSM_ROTATION ||
      tracker->solverType == RAV_MILSM_ROTATION_FIXED_POINT) {
    std::ranges::copy(tracker->motion.angle, motion->angle);
  }
  return status;
}

// Needs a base frame, whereas Tracker_outputMvecReal is content with an initialised tracker.
// Rounding comes last, after the motion has been scaled up to the frame, so the rounding error is
// not scaled with it.
RavStatus Tracker_outputMvec(const Tracker* tracker, Mvec8F32* motion) {
  if (!tracker || !motion) return RAV_INVALID_ARGUMENT;
  if (tracker->state != RAV_TRACKER_HAS_BASE) return RAV_INVALID_STATE;
  Mvec8Real real{};
  const Status status = carryToFrame(*tracker, real, tracker->motion);
  *motion = roundToQ15(real);
  return status;
}

RavStatus Tracker_setState(Tracker* tracker, const Image* previousCoarsest,
                           const Mvec8Real* motion) {
  if (!tracker || !motion) return RAV_INVALID_ARGUMENT;
  if (tracker->state == RAV_TRACKER_CONSTRUCTED) return RAV_INVALID_STATE;
  // A refined motion from before would otherwise hide the one set here from
  // Tracker_outputMvecReal.
  tracker->refined = 0;
  const Status copied =
      previousCoarsest ? Image_copy(&tracker->previousCoarsest, previousCoarsest) : RAV_OK;
  // `motion` comes in frame coordinates and is stored in those of level 0, the reverse of what the
  // output functions do. This happens even if the copy failed; a null previousCoarsest keeps the
  // present image.
  return copied | carryToFrame(*tracker, tracker->motion, *motion, true);
}
