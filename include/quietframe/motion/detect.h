/** The motion between a base image and a target, both UINT8, from coarse to fine: an exhaustive
 *  search for a shift on the coarsest level of a pyramid, then block matching and a least-squares
 *  fit on each finer one.
 *
 *  Construct a detector, change its settings if need be, and call setInputImageParam, setResoParam
 *  and begin. Then, for each frame, fill `targetImages[0]` with the crop, shrunk to the working
 *  size, and call detectMvec. One thread at a time may use a detector.
 *
 *  A null pointer gives RAV_INVALID_ARGUMENT, and a call that needs begin before it
 *  RAV_INVALID_STATE. */
#ifndef QUIETFRAME_MOTION_DETECT_H
#define QUIETFRAME_MOTION_DETECT_H

#include "quietframe/motion/affine.h"
#include "quietframe/motion/feature_points.h"

RAV_BEGIN_DECLS

/** Motion types. The rolling one's motions are MvecRolling records, all others' Mvec6F32. */
enum {
  RAV_MOTION_SCALE = -3,
  RAV_MOTION_NONE = 0,
  RAV_MOTION_SHIFT = 2,
  RAV_MOTION_RIGID = 3,
  RAV_MOTION_SIMILARITY = 4,
  RAV_MOTION_AFFINE = 6,
  RAV_MOTION_ROLLING = 7
};

/** Selects one of a detector's pyramids. */
enum { RAV_DETECT_TARGET = 0, RAV_DETECT_BASE = 1, RAV_DETECT_AUXILIARY = 2 };

enum {
  RAV_DETECT_MAX_LEVELS = 16,
  /** The cost of a block that was not compared, or not to the end. */
  RAV_DETECT_NO_MATCH = 0x40000000,
  /** A measure that cannot be given. */
  RAV_DETECT_UNAVAILABLE = 65535
};

typedef struct MvecDetect {
  /* Settings, with their defaults. */
  int32_t featureMethod;  /**< RAV_FEATURE_HARRIS. */
  int32_t blockSize;      /**< 15; or 4, 5 or 7. */
  int32_t motionType;     /**< RAV_MOTION_AFFINE. Read by begin. */
  int32_t minPoints;      /**< 4. A fit needs more than these. */
  int32_t normalize;      /**< 1: brightness and contrast are evened out, in place. */
  int32_t refineFeatures; /**< 1: cells are subdivided until there are enough points. */
  int32_t gain;           /**< 32768. Q15; scales the points' scores (if above 1.0) and calcDiff. */
  int32_t minShrink;      /**< 2. */

  /* Written by setInputImageParam and setResoParam. */
  int32_t workingWidth;
  int32_t workingHeight;
  Rect crop;
  int32_t levels;
  int32_t points[RAV_DETECT_MAX_LEVELS]; /**< A level without any is searched for a shift. */
  int32_t radius[RAV_DETECT_MAX_LEVELS];

  /** A setting, 0. Base points whose spread is below it only vote for a shift. */
  int32_t spreadThreshold;

  /** The result, for every type but the rolling one. */
  Mvec6F32 outputMotion;
  /** The result, in the caller's coordinates. */
  void* currentMotion;
  /** The estimate, in the coordinates of the last level that was searched. */
  void* workingMotion;

  /* By level, from begin to end. The caller initialises and fills level 0 of the target and of the
   * auxiliary images. Base and target change places, so do not keep these pointers. */
  Image* baseImages;
  FeatPntList* baseLists;
  Image* auxiliaryImages;
  FeatPntList* auxiliaryLists;
  Image* targetImages;

  /* Private. */
  int32_t spread;
  int32_t begunType;
  int32_t begunLevels;
  Env* env;
} MvecDetect;

RavStatus construct_MvecDetect(MvecDetect* detector, Env* env) RAV_EXPORT(construct_MvecDetect);

/** Chooses a centred crop and a whole shrink factor that leave no side above `maxSize`, and returns
 *  the factor; RAV_INVALID_ARGUMENT for a size below 1. */
int32_t MvecDetect_setInputImageParam(MvecDetect* detector, int32_t maxSize, int32_t width,
                                      int32_t height) RAV_EXPORT(MvecDetect_setInputImageParam);

/** Adds levels until a side is at most `minSize`. Level 0 gets `points` feature points and each
 *  further one half as many, but at least `minPoints`. They are searched within `radius` pixels,
 *  the coarsest level within `coarsestPercent` of its size. Returns -1 without a working size. */
RavStatus MvecDetect_setResoParam(MvecDetect* detector, int32_t minSize, int32_t points,
                                  int32_t minPoints, int32_t radius, int32_t coarsestPercent)
    RAV_EXPORT(MvecDetect_setResoParam);

/** Allocates the motions and the per-level records, all or none. RAV_INVALID_STATE when already
 *  begun, or without a size and levels; RAV_OUT_OF_MEMORY, for an unknown motion type too. */
RavStatus MvecDetect_begin(MvecDetect* detector) RAV_EXPORT(MvecDetect_begin);

/** Releases everything, at any time. The detector can begin again. */
RavStatus MvecDetect_end(MvecDetect* detector) RAV_EXPORT(MvecDetect_end);

/** Finds the motion from the base to the target; the first target only becomes the base. Both
 *  motions may be NULL, and are of the detector's type in the caller's coordinates. `initial` is a
 *  guess. `auxiliary` maps the auxiliary image to the base, and has that image's points join in. */
RavStatus MvecDetect_detectMvec(MvecDetect* detector, const void* initial, const void* auxiliary)
    RAV_EXPORT(MvecDetect_detectMvec);

/** Makes the last target the base. */
RavStatus MvecDetect_setBaseImage(MvecDetect* detector) RAV_EXPORT(MvecDetect_setBaseImage);

/* The steps of a detection. */

/** Builds a pyramid from its level 0. */
RavStatus MvecDetect_createMultiResoImages(MvecDetect* detector, int32_t selector)
    RAV_EXPORT(MvecDetect_createMultiResoImages);

/** Finds the feature points of the base or the auxiliary pyramid. */
RavStatus MvecDetect_createFeatPntList(MvecDetect* detector, int32_t selector)
    RAV_EXPORT(MvecDetect_createFeatPntList);

/** Refines `initial` or, without one, the working motion of the next coarser level. With too few
 *  good points that prediction stays. */
RavStatus MvecDetect_detectMvecAtEachResolution(MvecDetect* detector, int32_t level,
                                                const void* initial, const void* auxiliary)
    RAV_EXPORT(MvecDetect_detectMvecAtEachResolution);

/** Carries the working motion from level 0 to the results. */
RavStatus MvecDetect_outputMvec(MvecDetect* detector) RAV_EXPORT(MvecDetect_outputMvec);

/* Measures of the last detection, taken on level 0. */

/** How far apart and how strong the base's points are; RAV_DETECT_UNAVAILABLE unless base and
 *  target have one size. */
int32_t MvecDetect_calcFeatSum(const MvecDetect* detector) RAV_EXPORT(MvecDetect_calcFeatSum);

/** The total weight of the base's points; RAV_DETECT_UNAVAILABLE before begin. */
int32_t MvecDetect_calcFeatRelSum(const MvecDetect* detector) RAV_EXPORT(MvecDetect_calcFeatRelSum);

/** The largest difference that the motion leaves in a 4x4 block of `area`, times the gain. */
int32_t MvecDetect_calcDiff(const MvecDetect* detector, const Rect* area)
    RAV_EXPORT(MvecDetect_calcDiff);

/** The base's detail in its strongest direction over that in its weakest, in Q8; 0 without a
 *  base. */
int32_t MvecDetect_calcHighFreq(const MvecDetect* detector) RAV_EXPORT(MvecDetect_calcHighFreq);

/** Half the differences that the motion leaves, in Q8: their mean, their largest mean over 12x12
 *  pixels, and 0. RAV_INVALID_STATE unless base and target have one size of at least 2x2. */
RavStatus MvecDetect_calcYDiff(const MvecDetect* detector, int32_t results[3])
    RAV_EXPORT(MvecDetect_calcYDiff);

/* Blocks of UINT8 images. The block at (x, y) starts at (x - size / 2, y - size / 2). A size other
 * than 4, 5, 7 or 15 gives a mean and a cost of 0. */

/** The mean, which for the odd sizes may come out one low; 0 for a block that leaves the image. */
int32_t MvecDetect_calcBlockSum(const Image* image, int32_t x, int32_t y, int32_t size)
    RAV_EXPORT(MvecDetect_calcBlockSum);

/** The sum of absolute differences, each block less its mean. RAV_DETECT_NO_MATCH for a block that
 *  leaves its image and, with size 15, for a sum above `limit`. */
int32_t MvecDetect_calcBlockDiff(const Image* base, int32_t x, int32_t y, int32_t baseMean,
                                 const Image* target, int32_t targetX, int32_t targetY,
                                 int32_t limit, int32_t size) RAV_EXPORT(MvecDetect_calcBlockDiff);

/** Moves (targetX, targetY) to the best match within `radius`, the nearest of equals, and gives its
 *  cost per pixel. When the search does not fit the size of `base`, or finds no block in `target`,
 *  the position stays and the cost is RAV_DETECT_NO_MATCH. */
void MvecDetect_searchBlock(int32_t* targetX, int32_t* targetY, int32_t* cost, const Image* base,
                            const Image* target, int32_t x, int32_t y, int32_t baseMean,
                            int32_t radius, int32_t size) RAV_EXPORT(MvecDetect_searchBlock);

/** Maps a UINT8 image that is not empty to mean 128 and deviation 64. `dst` is initialised unless
 *  it is `src`, whose arena lends 1 KiB. */
RavStatus ImageUint8_normForMvecDetect(Image* dst, const Image* src)
    RAV_EXPORT(ImageUint8_normForMvecDetect);

/** TrackerUtil_shrink2ForMvecDetect on the calling thread. */
RavStatus ImageUint8_shrink2ForMvecDetect(Image* dst, const Image* src)
    RAV_EXPORT(ImageUint8_shrink2ForMvecDetect);

RAV_END_DECLS

#endif
