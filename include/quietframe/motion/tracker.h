/** The feature tracker, which registers frames against a base frame.
 *
 *  It shrinks each frame to 8-bit luma (level 0) and halves that into a pyramid, picks corners on
 *  every level of the base frame, and follows them into each further frame from coarse to fine,
 *  solving for the motion on every level:
 *
 *      construct_Tracker, write the settings, Tracker_init, Tracker_setBaseImage,
 *      then for each frame Tracker_addImage, Tracker_getFailureCode, Tracker_outputMvecReal.
 *
 *  Without a shift search, a frame may be off its prediction by the block radius on the coarsest
 *  level that is tracked. Farther off, chance matches can pass for a motion.
 *
 *  A frame that cannot be registered shows in the failure code, not in the status. A null argument
 *  gives RAV_INVALID_ARGUMENT, a call out of order RAV_INVALID_STATE. A tracker belongs to one
 *  thread at a time, and keeps no pointer to a frame. */
#ifndef QUIETFRAME_MOTION_TRACKER_H
#define QUIETFRAME_MOTION_TRACKER_H

#include "quietframe/motion/milsm.h"
#include "quietframe/motion/tracker_list.h"

RAV_BEGIN_DECLS

/** The solve modes: how tracked points become a motion. */
enum {
  /** Whole pixels and equal weights. Any unknown mode acts as this one. */
  RAV_SOLVE_WHOLE_PIXELS = 0,
  /** Sub-pixel positions, weighted by score. */
  RAV_SOLVE_SUBPIXEL = 1,
  /** The best of 256 random samples of 16 points. */
  RAV_SOLVE_RANSAC = 2,
  /** Like RAV_SOLVE_SUBPIXEL, then again without the points that disagree. */
  RAV_SOLVE_TWO_PASS = 3,
  /** Weighted by the statistics that the owner gathers with TrackerFPList_updateSt. */
  RAV_SOLVE_WEIGHTED = 4,
  /** Two passes over the points of this level and of the coarser ones but the coarsest. */
  RAV_SOLVE_ALL_LEVELS = 5
};

/** The bits of the failure code. */
enum {
  /** A level has too few points, too weak ones, or too few that agree with its motion. */
  RAV_TRACKER_FEW_POINTS = 0x1,
  /** A level's mean score is below `minMeanScore`. */
  RAV_TRACKER_LOW_SCORE = 0x2,
  RAV_TRACKER_NO_SOLUTION = 0x4,
  /** The shift search found nothing below `shiftCostLimit`. */
  RAV_TRACKER_NO_SHIFT = 0x8,
  RAV_TRACKER_NEVER_INITIALISED = 0x40000000
};

/** The states. */
enum { RAV_TRACKER_CONSTRUCTED = 0, RAV_TRACKER_INITIALISED = 1, RAV_TRACKER_HAS_BASE = 2 };

/** How the last frame went on one level. */
typedef struct TrackerLevelStatistics {
  int32_t trackedShare; /**< Of all points, Q15. */
  int32_t usedShare;    /**< Of those not lost, Q15. Without a solve, the tracked share of them. */
  int32_t meanScore;    /**< Of the tracked points, Q7. */
} TrackerLevelStatistics;

/** The owner writes the fields marked "Setting" before Tracker_init, and may read all. Defaults are
 *  in brackets. The arrays have an entry for each level, the finest first. */
typedef struct Tracker {
  int32_t width;
  int32_t height;
  /** Setting [0]: from `rect` to level 0. Below 1, Tracker_init sets it from `pixelTarget`. */
  int32_t shrinkRatio;
  int32_t levelCount;
  /** Setting [76800]: the least pixel count of level 0. */
  int32_t pixelTarget;
  /** Setting [600]: the least pixel count of the coarsest level. */
  int32_t minCoarsestPixels;
  /** Setting [256]. */
  int32_t pointsPerLevel;
  /** Setting [0]: the MILsm type, that is the motion model. */
  int32_t solverType;
  /** Setting [0]: predict the identity for every frame, not the motion of the one before. */
  int32_t resetPrediction;
  /** Setting [RAV_SOLVE_WHOLE_PIXELS]. */
  int32_t solveMode;
  /** Setting [1]: above 0 the coarsest level is searched for a shift of the whole image, at 0 it is
   *  left out, and below 0 it is tracked like the others. */
  int32_t globalSearch;
  /** Setting [RAV_BLOCK_HYBRID_WITH_REL]. */
  int32_t blockType;
  /** Setting [1]: search the shift against the frame before, not against the base frame. */
  int32_t frameToFrameSearch;
  /** Setting [empty]: the part of the frame to track. Tracker_init replaces one that is empty or
   *  not inside the frame by the whole frame. */
  Rect rect;
  /** Setting [8192]: the shift search's radius, in Q15 of the coarsest level's shorter side. */
  int32_t searchRadiusFactor;
  /** Setting [3, 3]: the radii of the block alignment. */
  int32_t blockRadii[2];
  Image* baseLevels;
  Image* currentLevels;
  /** The coarsest level of the frame before. */
  Image previousCoarsest;
  MILsm* levelSolvers;
  /** Setting [61]: diagonal, in degrees; for the rotation models. */
  double angleOfView;
  /** Setting [0x40000000]: a mean difference, in Q15 (in Q8 of a band-pass level). */
  int32_t shiftCostLimit;
  /** Setting [0]: Q7. */
  int32_t minMeanScore;
  int32_t state;
  /** Setting [1]: at 0, Tracker_getFailureCode always gives 0. */
  int32_t reportFailures;
  int32_t failureCode;
  TrackerLevelStatistics* levelStatistics;
  TrackerFPList* levelLists;
  /** Of RAV_SOLVE_RANSAC. */
  int32_t randomState;
  /** From the base frame to the last one, on level 0. */
  Mvec8Real motion;
  /** Setting [0]: refine the motion on the frame itself, whose plane 0 must be 8-bit luma. */
  int32_t refine;
  /** Setting [4]: the MILsm type of the refinement. */
  int32_t refineSolverType;
  /** 1 while `refinedMotion` is the last frame's. */
  int32_t refined;
  TrackerFPList refineList;
  MILsm refineSolver;
  Mvec8Real refinedMotion;
  /** Setting [3, 1]. */
  int32_t refineRadii[2];
  /** Setting [1]: normalise the contrast of level 0. */
  int32_t normalize;
  /** Setting [0]: instead, normalise only the coarsest level and the patches that are searched. */
  int32_t toneMapping;
  int32_t toneMean;
  int32_t toneDeviation;
  int32_t toneTable[256];
  /** Setting [0]: Tracker_setBaseImage without a frame builds the pyramid from `baseLevels[0]`. */
  int32_t level0InPlace;
  /** Setting [NULL]. */
  ParallelExecutor* executor;
  /** Before and after each level's solve. */
  Mvec8Real* predictedMotions;
  Mvec8Real* solvedMotions;
  /** What the last shift search added, x and y, in pixels of the coarsest level. */
  double globalShift[2];
  /** Setting [1]: a level fails unless 0.2 times this share of its points is used. */
  double usedShareFactor;
  /** Setting [0]: the coarsest of at least two levels is a band-pass INT32 image, without points.
   *  For use with the shift search. */
  int32_t bandPassCoarsest;
  /** Setting [3]: RAV_SOLVE_TWO_PASS drops points this many square pixels off, or more. */
  int32_t residualLimit;
  /** Setting [none]. */
  TrackerCoordConvFunc conversion;
  Env* env;
} Tracker;

/** Writes the defaults; allocates nothing. */
RavStatus construct_Tracker(Tracker* tracker, Env* env) RAV_EXPORT(construct_Tracker);
RavStatus destruct_Tracker(Tracker* tracker) RAV_EXPORT(destruct_Tracker);

/** Releases the levels and all points. The settings and the motion stay. */
RavStatus Tracker_memClear(Tracker* tracker) RAV_EXPORT(Tracker_memClear);

/** Lays out the pyramid for frames of this size, releasing an earlier one. RAV_OUT_OF_MEMORY, and
 *  RAV_INVALID_ARGUMENT for a frame too small for a pyramid, leave the tracker as constructed, with
 *  its settings. */
RavStatus Tracker_init(Tracker* tracker, int32_t width, int32_t height) RAV_EXPORT(Tracker_init);

/** Picks the points of a base frame, in a format of TrackerUtil_shrinkImage, or with NULL those of
 *  `baseLevels` as they are. The motion becomes the identity. */
RavStatus Tracker_setBaseImage(Tracker* tracker, const Image* frame)
    RAV_EXPORT(Tracker_setBaseImage);

/** Registers a frame, or with NULL `currentLevels` as they are. A frame of another size is scaled
 *  by the ratio of the widths. */
RavStatus Tracker_addImage(Tracker* tracker, const Image* frame) RAV_EXPORT(Tracker_addImage);

/** The RAV_TRACKER_ failure bits of the last frame, base or further. */
RavStatus Tracker_getFailureCode(const Tracker* tracker, int32_t* code)
    RAV_EXPORT(Tracker_getFailureCode);

/** The motion from the base frame to the last one, in frame coordinates and normalised; or the
 *  refined motion as it was solved. */
RavStatus Tracker_outputMvecReal(const Tracker* tracker, Mvec8Real* motion)
    RAV_EXPORT(Tracker_outputMvecReal);

/** The unrefined motion in Q15. Needs a base frame. */
RavStatus Tracker_outputMvec(const Tracker* tracker, Mvec8F32* motion)
    RAV_EXPORT(Tracker_outputMvec);

/** Sets what the next frame is predicted from: a motion in frame coordinates and, unless NULL, the
 *  coarsest level of the frame before. */
RavStatus Tracker_setState(Tracker* tracker, const Image* previousCoarsest, const Mvec8Real* motion)
    RAV_EXPORT(Tracker_setState);

/** Solves the points that level 0 used last with another MILsm type. Without a solution it sets
 *  RAV_TRACKER_NO_SOLUTION and leaves `motion` alone. */
RavStatus Tracker_recalcMvec(Tracker* tracker, Mvec8Real* motion, int32_t solverType)
    RAV_EXPORT(Tracker_recalcMvec);

/** The mean squared difference between a level of the base frame and of the last frame under
 *  `motion`, which is in that level's coordinates, once each square cell's mean difference is taken
 *  out; 0x40000000 when nothing overlaps. `cellSize` must be 2 ^ `log2CellSize`. */
RavStatus Tracker_calcYDiff(const Tracker* tracker, int32_t* difference, const Mvec8Real* motion,
                            int32_t level, int32_t cellSize, int32_t log2CellSize)
    RAV_EXPORT(Tracker_calcYDiff);

/* Feature data saves the base frame's points, for a tracker with the same level sizes and block
 * type, on any processor. It is little-endian 32-bit words and packed lists, without gaps:
 *
 *     the level count; for each level the point count and the packed list;
 *     `refine`; unless it is 0, the point count and the packed list of the refinement;
 *     `withImage`; unless it is 0, the samples of the coarsest level.
 *
 * The shift search needs that image; one of a band-pass level gives RAV_UNSUPPORTED. */

RavStatus Tracker_getFeatDataSize(const Tracker* tracker, int32_t* size, int32_t withImage)
    RAV_EXPORT(Tracker_getFeatDataSize);
RavStatus Tracker_dumpFeatData(Tracker* tracker, void* dst, int32_t withImage)
    RAV_EXPORT(Tracker_dumpFeatData);
/** Takes the place of Tracker_setBaseImage, and sets `refine` as the data does. The data carries no
 *  length, so it must be whole. Data that fails part way leaves the tracker without a base frame.
 */
RavStatus Tracker_loadFeatData(Tracker* tracker, const void* src) RAV_EXPORT(Tracker_loadFeatData);

RAV_END_DECLS

#endif
