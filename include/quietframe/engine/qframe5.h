/** Qframe5, the engine that merges a burst. Its steps, in order:
 *
 *      construct_Qframe5, Qframe5_init, the setters (Qframe5_setOutput at least);
 *      Qframe5_setImage for each frame;
 *      Qframe5_evaluateSharpness, Qframe5_getRecommendedOrder, Qframe5_solve;
 *      Qframe5_merge, Qframe5_noiseReduction;
 *      Qframe5_clean for another burst, or destruct_Qframe5.
 *
 *  Frames and output have one size and one format: 4:2:0 semi-planar, of 8 or 10 bits. An engine
 *  belongs to one thread at a time. A null pointer gives RAV_INVALID_ARGUMENT. */
#ifndef QUIETFRAME_ENGINE_QFRAME5_H
#define QUIETFRAME_ENGINE_QFRAME5_H

#include "quietframe/guidedfilter/filter.h"
#include "quietframe/motion/tracker.h"
#include "quietframe/quietframe.h"

RAV_BEGIN_DECLS

enum {
  RAV_QFRAME5_MAX_IMAGES = 32,
  /** The tables have an entry for each share of the burst that a pixel can carry, 0 to 128. */
  RAV_QFRAME5_TABLE_SIZE = 129
};

/** Defaults are in brackets. L is the least level up to 4 for which the frame, halved L + 1 times,
 *  is below 640 wide and below 480 high. quietframe.h explains the fields that have a setter. */
typedef struct Qframe5Param {
  int32_t autoSorting; /**< [1] Not read: frames are always sorted. */
  int32_t autoScaling; /**< [0] */
  /** [0] Not 0: the output may share a frame's memory, and the frames may be overwritten. */
  int32_t allowOutputOverInput;
  int32_t sharpnessEvaluationMethod; /**< [RAV_SHARPNESS_OF_WHOLE_FRAME] */
  int32_t reductionLevel;            /**< [L] The reduced frames are halved this often. */
  double sharpnessSigma;             /**< [1] The scale of the detail that counts as sharp. */
  int32_t areaReductionLevel;        /**< [L] The tracker works on frames halved this often. */
  double validAreaPercent;           /**< [95] How much of the base frame a frame must cover. */
  int32_t workScale;                 /**< [2^L] The frame's size over that of the maps. */
  double objBlurDetectionLevel;      /**< [0.7] */
  /** [0] Not 0: a frame's weight falls with its sharpness, to 0 at `minimumSharpnessRatio`. */
  int32_t softWeighting;
  double minimumSharpnessRatio;          /**< [0.85] */
  int32_t texturePreservationLevel;      /**< [128] */
  int32_t chromaDenoiseCenterWeight;     /**< [3] 2 to 107. */
  int32_t chromaDenoiseThresholdOffset;  /**< [5] 0 to 255; added to the threshold map. */
  int32_t chromaNoiseReductionIteration; /**< [0] */
  int32_t saturationLevel;               /**< [1024] */
  /** [2] 0 to 127: this close to grey, saturation acts twice as strongly. */
  int32_t saturationClampRange;
  int32_t sharpnessEnhanceLevel;    /**< [900] */
  double sharpnessEnhanceScaleLow;  /**< [0.2] */
  double sharpnessEnhanceScaleHigh; /**< [0.6] */
  double sharpnessEnhanceThreshold; /**< [0] */
} Qframe5Param;

/** Fills all of `dst` from `src`. A status other than RAV_OK ends the calling step. */
typedef RavStatus (*Qframe5Callback)(Image* dst, const Image* src, void* user);

/** Steps of the host's own, each run on the calling thread; NULL for none. */
typedef struct Qframe5Callbacks {
  Qframe5Callback frameFilter; /**< On each frame, before it is merged. */
  Qframe5Callback postMerge;
  Qframe5Callback postLumaDenoise;
  Qframe5Callback postChromaDenoise;
  Qframe5Callback postSharpen;
} Qframe5Callbacks;

/** The owner may read the fields. */
typedef struct Qframe5 {
  Env* env;
  int32_t width;
  int32_t height;
  int32_t workWidth; /**< The working size: that of the maps and pyramids. */
  int32_t workHeight;
  int32_t numberOfLevels;
  int32_t numberOfImages;
  int32_t numberOfSetImages;
  int32_t numberOfImagesToMerge; /**< Those that are sharp enough. */
  int32_t mergeCount;            /**< What Qframe5_merge was given. */
  int32_t numberOfMergedImages;
  const Image* images[RAV_QFRAME5_MAX_IMAGES];
  Image* output;

  Image spareImage;     /**< Full size; allocated when a stage image needs it. */
  Image baseImage;      /**< The base frame as it enters the result. */
  Image ghostMap;       /**< How far the frame in hand differs from the base frame. */
  Image blendFactorMap; /**< The share that the result so far keeps against that frame, Q7. */
  Image weightSum;      /**< 128 for each frame that was merged at full weight. */
  Image reducedImages[RAV_QFRAME5_MAX_IMAGES];
  Image* framePyramidA; /**< Of the base frame. */
  Image* framePyramidB; /**< Of the frame in hand, aligned. */
  Image* ghostLevelsA;  /**< The difference on each level. */
  Image* ghostLevelsB;  /**< Blended with the coarser ones. */
  Image weightMap;      /**< The share of the burst in each pixel, Q7; then the epsilon map. */
  Image thresholdMap;   /**< For the chroma denoise. */

  /** Views of what each step writes, by the slots of Qframe5Plan. */
  Image stageImage0;
  Image stageImage1;
  Image stageImage2;
  const Image* stageImage3;
  Image stageImage4;
  Image stageImage5;
  Image stageImage6;
  Image stageImage7;
  Image stageImage8;
  Image stageImage9;
  int32_t needsFrameCopy;

  int32_t imageSet[RAV_QFRAME5_MAX_IMAGES];
  int32_t sharpness[RAV_QFRAME5_MAX_IMAGES];
  int32_t motionFailed[RAV_QFRAME5_MAX_IMAGES]; /**< The tracker's failure bits. */
  Mvec8Real matrices[RAV_QFRAME5_MAX_IMAGES];   /**< From the output to each frame. */
  int32_t excluded[RAV_QFRAME5_MAX_IMAGES];
  int32_t mergeStatus[RAV_QFRAME5_MAX_IMAGES];
  FaceRect faceRects[RAV_MAX_FACE_RECTS];
  int32_t numberOfFaceRects;
  Rect cropRect;        /**< The part of the base frame that becomes the output. */
  Mvec8Real zoomMatrix; /**< From the output to that part, with `autoScaling`. */
  double inverseWorkScale;

  uint8_t epsilonTable[RAV_QFRAME5_TABLE_SIZE];
  int32_t thresholdTable[RAV_QFRAME5_TABLE_SIZE];
  float epsilonScale; /**< The epsilon that a table entry of 32 stands for. */

  Tracker tracker;
  ImageProc2 imageProc;
  ParallelExecutor* parallelExecutor;
  Pel* pel;
  GuidedFilter guidedFilter;
  Qframe5Param param;
  GuidedFilterParam guidedFilterParam;
  Qframe5Callbacks callbacks;
  void* callbackUser;
} Qframe5;

/** The arena bytes for bursts of this size, with any number of workers and the finishing filters
 *  at their default scale. `param` may be NULL. -1 for an empty size, and from 2 GiB on. */
int32_t Qframe5_getBufferSize(int32_t width, int32_t height, int32_t numberOfImages,
                              ImageFormat format, const Qframe5Param* param)
    RAV_EXPORT(Qframe5_getBufferSize);

RavStatus construct_Qframe5(Qframe5* engine, Env* env) RAV_EXPORT(construct_Qframe5);

/** Allocates the maps and filters. `param` is copied; NULL takes the defaults. The Pel, the tables
 *  and the callbacks are set afterwards. RAV_INVALID_ARGUMENT for a count outside 1 to 32 and for a
 *  size that leaves nothing to work on, RAV_UNSUPPORTED for another format. What a failed call has
 *  allocated is released by the next init or recycle. */
RavStatus Qframe5_init(Qframe5* engine, int32_t width, int32_t height, int32_t numberOfImages,
                       ImageFormat format, const Qframe5Param* param) RAV_EXPORT(Qframe5_init);

/** Forgets the burst, and the face rectangles with it. Memory and all other settings stay. */
RavStatus Qframe5_clean(Qframe5* engine) RAV_EXPORT(Qframe5_clean);
RavStatus Qframe5_recycle(Qframe5* engine) RAV_EXPORT(Qframe5_recycle);
RavStatus destruct_Qframe5(Qframe5* engine) RAV_EXPORT(destruct_Qframe5);

/* Setters. Pointers to the output, the Pel and the executor are kept, and stay the caller's. */

RavStatus Qframe5_setOutput(Qframe5* engine, Image* output) RAV_EXPORT(Qframe5_setOutput);
/** With NULL the work runs on the calling thread. */
RavStatus Qframe5_setPel(Qframe5* engine, Pel* pel) RAV_EXPORT(Qframe5_setPel);
/** Stored only; may be NULL. */
RavStatus Qframe5_setParallelExecutor(Qframe5* engine, ParallelExecutor* executor)
    RAV_EXPORT(Qframe5_setParallelExecutor);
RavStatus Qframe5_setCallabck(Qframe5* engine, const Qframe5Callbacks* callbacks, void* user)
    RAV_EXPORT(Qframe5_setCallabck);
/** Copies up to five rectangles. */
RavStatus Qframe5_setFaceRects(Qframe5* engine, const FaceRect* rects, int32_t count)
    RAV_EXPORT(Qframe5_setFaceRects);

/** `values[k]`, for k from 1 to `count` (at most 32), is the luma filter's epsilon for pixels that
 *  carry k of `count` frames. None may be negative, NaN, or above about 1.33e36 (the
 *  largest float / 255), infinity included. */
RavStatus Qframe5_setEpsilonValues(Qframe5* engine, const float* values, int32_t count)
    RAV_EXPORT(Qframe5_setEpsilonValues);
/** Likewise the chroma denoise's thresholds, which are limited to the samples of `format`. */
RavStatus Qframe5_setUvnrThresholdValues(Qframe5* engine, const int32_t* values, int32_t count,
                                         ImageFormat format)
    RAV_EXPORT(Qframe5_setUvnrThresholdValues);

/* The steps of a burst. */

/** Makes the frame's reduced copy, and keeps the pointer until Qframe5_clean. RAV_INVALID_STATE for
 *  an index outside the burst. */
RavStatus Qframe5_setImage(Qframe5* engine, const Image* frame, int32_t index)
    RAV_EXPORT(Qframe5_setImage);

/** Scores the frames into `sharpness`. RAV_FAILED for an unknown method. RAV_UNSUPPORTED for 10-bit
 *  frames, unless the whole frame is scored, and when a frame is missing; only the method of the
 *  best block makes do with the frames that there are (RAV_INVALID_STATE for none). The face method
 *  gives RAV_INVALID_ARGUMENT without a rectangle, or for one too small. */
RavStatus Qframe5_evaluateSharpness(Qframe5* engine) RAV_EXPORT(Qframe5_evaluateSharpness);

/** Sorts the frames, the sharpest first, and counts those that are sharp enough. `order` and
 *  `sharpness` each take an entry per frame, or are NULL. A frame known to be unusable scores 0. */
RavStatus Qframe5_getRecommendedOrder(Qframe5* engine, int32_t* order, int32_t* sharpness)
    RAV_EXPORT(Qframe5_getRecommendedOrder);

/** Aligns every frame to frame `base`, and excludes those that cannot be aligned or cover too
 *  little of it. RAV_UNSUPPORTED when a frame is missing, RAV_FAILED when `autoScaling` finds no
 *  area that the frames have in common. */
RavStatus Qframe5_solve(Qframe5* engine, int32_t base) RAV_EXPORT(Qframe5_solve);

/** 1 when a frame with this motion covers `validAreaPercent` of the base frame, else 0. `rect`,
 *  unless NULL, receives the covered rectangle. */
int32_t Qframe5_getValidRect(const Qframe5* engine, Rect* rect, const Mvec8Real* motion)
    RAV_EXPORT(Qframe5_getValidRect);

/** Merges the frames `order[0]` to `order[count - 1]` of the array `frames` into `stageImage0`,
 *  once per burst. RAV_INVALID_ARGUMENT for an entry that is no frame, and, without
 *  `allowOutputOverInput`, before anything is written, when a byte of the output's planes lies in
 *  the planes of one of the `numberOfImages` frames (a plane spans from its first sample to the
 *  last of its last row). RAV_FAILED when no frame was fit to merge. */
RavStatus Qframe5_merge(Qframe5* engine, const Image* frames, const int32_t* order, int32_t count)
    RAV_EXPORT(Qframe5_merge);

/** A step of the merge: the difference of the two frame pyramids, as a UINT8 image of the working
 *  size. */
RavStatus Qframe5_makeGhostMap(Qframe5* engine, Image* dst) RAV_EXPORT(Qframe5_makeGhostMap);

/** Takes the merged image through the luma denoise, the chroma denoise, the sharpening and the
 *  callbacks between them, into the output. It denoises harder where fewer frames were merged. */
RavStatus Qframe5_noiseReduction(Qframe5* engine) RAV_EXPORT(Qframe5_noiseReduction);

/** A step of the noise reduction: `chromaNoiseReductionIteration` passes over the chroma, guided by
 *  the luma of `stageImage1` and by `thresholdMap`. They go back and forth between the two frames,
 *  so the result is in `dst` after an odd number of passes and in `src` after an even one.
 *  RAV_INVALID_ARGUMENT for a parameter out of its range. */
RavStatus Qframe5_denoiseC(Qframe5* engine, Image* dst, Image* src) RAV_EXPORT(Qframe5_denoiseC);

/** One of the RAV_FRAME_ values. */
RavStatus Qframe5_getMergeStatus(const Qframe5* engine, int32_t* status, int32_t index)
    RAV_EXPORT(Qframe5_getMergeStatus);

RAV_END_DECLS

#endif
