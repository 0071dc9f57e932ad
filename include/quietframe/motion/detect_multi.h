/** MvecDetectMulti registers a stream of frames jointly.
 *
 *  Each of its slots keeps an earlier frame as the base of a Tracker. A new frame is tracked
 *  against all of them, and one solver finds the motions that agree best with every pair. The first
 *  `baseCount` slots hold keyframes, which the caller promotes; the others are a ring.
 *
 *      construct, write the settings, init; then for each frame addImage, solve, getFailureCode,
 *      outputMvecReal, and updateIntermediateImage or updateBaseImage.
 *
 *  A null argument gives RAV_INVALID_ARGUMENT, a per-frame call before init RAV_INVALID_STATE. */
#ifndef QUIETFRAME_MOTION_DETECT_MULTI_H
#define QUIETFRAME_MOTION_DETECT_MULTI_H

#include "quietframe/motion/tracker.h"

RAV_BEGIN_DECLS

/** The modes. */
enum {
  /** Homographies, solved from the last solution, with the two weight factors. */
  RAV_MULTI_HOMOGRAPHY = 0,
  /** Homographies, solved from the trackers' motions; their coarse levels stay rigid. */
  RAV_MULTI_HOMOGRAPHY_FROM_TRACKERS = 1,
  /** Rotation and translation only. */
  RAV_MULTI_RIGID = 2
};

/** The owner writes the fields marked "Setting" before init, and may read all. Defaults are in
 *  brackets. */
typedef struct MvecDetectMulti {
  Env* env;
  int32_t width;
  int32_t height;
  MILsm solver;
  int32_t slotCount;
  int32_t baseCount;
  /** Setting [RAV_MULTI_HOMOGRAPHY]. */
  int32_t mode;
  /** Settings for every tracker [RAV_SOLVE_TWO_PASS; -1: a quarter of the frame; 256; 3, 1;
   *  empty]. */
  int32_t solveMode;
  int32_t pixelTarget;
  int32_t pointsPerLevel;
  int32_t blockRadii[2];
  Rect rect;
  /** Setting [4]: points this many square pixels of level 0 off their tracker's motion are
   *  dropped. */
  double outlierLimit;
  /** Setting [1]: above 4, points weigh more the farther they are from the centre. */
  double centreWeightFactor;
  /** Setting [1]: multiplies the weight of the keyframes' points. */
  double baseWeightFactor;
  Tracker** slotTrackers;
  Tracker* trackers;
  /** For each slot, the solver's number of its frame. */
  int32_t* slotImages;
  int32_t nextBaseSlot;
  /** Takes the next frame. */
  int32_t currentSlot;
  /** For each slot, the motion from its frame to the newest. */
  Mvec8Real* trackerMotions;
  /** For each image of the solver. */
  Mvec8Real* startMotions;
  int32_t firstFramePending;
  int32_t failureCode;
  /** The last frame's points, over all trackers that did not fail. */
  int32_t accepted;
  int32_t rejected;
  /** The lowest accepted share of one tracker, and that of the next base slot (NaN if it
   *  failed). */
  double lowestRatio;
  double nextBaseRatio;
  /** On level 0, Q7. */
  int32_t meanScore;
  /** Setting [NULL]. */
  ParallelExecutor* executor;
} MvecDetectMulti;

/** A rough size of the pyramids, or -1 if out of range. The points, up to 500 bytes each on every
 *  level of every slot, come on top of it. */
int32_t MvecDetectMulti_getBufferSize(int32_t width, int32_t height, int32_t slotCount)
    RAV_EXPORT(MvecDetectMulti_getBufferSize);
RavStatus construct_MvecDetectMulti(MvecDetectMulti* detector, Env* env)
    RAV_EXPORT(construct_MvecDetectMulti);
RavStatus destruct_MvecDetectMulti(MvecDetectMulti* detector) RAV_EXPORT(destruct_MvecDetectMulti);

/** The number of keyframe slots [0], for the next init. */
RavStatus MvecDetectMulti_setBaseNum(MvecDetectMulti* detector, int32_t baseCount)
    RAV_EXPORT(MvecDetectMulti_setBaseNum);

/** Starts a stream. RAV_INVALID_ARGUMENT for an unknown mode, fewer than two slots, or none beside
 *  the keyframes. When a tracker or an allocation fails, everything is released. */
RavStatus MvecDetectMulti_init(MvecDetectMulti* detector, int32_t width, int32_t height,
                               int32_t slotCount) RAV_EXPORT(MvecDetectMulti_init);

/** Puts a frame into the current slot and tracks it from all others. The first frame fills every
 *  slot. */
RavStatus MvecDetectMulti_addImage(MvecDetectMulti* detector, const Image* frame)
    RAV_EXPORT(MvecDetectMulti_addImage);
RavStatus MvecDetectMulti_solve(MvecDetectMulti* detector) RAV_EXPORT(MvecDetectMulti_solve);

/** After addImage the trackers' failure bits; after solve the solver's failure code. */
RavStatus MvecDetectMulti_getFailureCode(const MvecDetectMulti* detector, int32_t* code)
    RAV_EXPORT(MvecDetectMulti_getFailureCode);

/** The motion from one kept frame to another. Age 0 is the newest; then come the older frames of
 *  the ring, then the keyframes, the last promoted first. */
RavStatus MvecDetectMulti_outputMvecReal(const MvecDetectMulti* detector, Mvec8Real* motion,
                                         int32_t toAge, int32_t fromAge)
    RAV_EXPORT(MvecDetectMulti_outputMvecReal);

/** Keeps the newest frame in the ring; RAV_INVALID_ARGUMENT when that has a single slot. */
RavStatus MvecDetectMulti_updateIntermediateImage(MvecDetectMulti* detector)
    RAV_EXPORT(MvecDetectMulti_updateIntermediateImage);

/** Keeps it in place of the oldest keyframe; RAV_INVALID_ARGUMENT without keyframe slots. */
RavStatus MvecDetectMulti_updateBaseImage(MvecDetectMulti* detector)
    RAV_EXPORT(MvecDetectMulti_updateBaseImage);

RAV_END_DECLS

#endif
