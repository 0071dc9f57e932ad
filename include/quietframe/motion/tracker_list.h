/** The feature points of one image of the base frame, with all it takes to find them again.
 *
 *  A null argument gives RAV_INVALID_ARGUMENT. An operation that builds a list starts by clearing
 *  it, and leaves it empty when it fails. */
#ifndef QUIETFRAME_MOTION_TRACKER_LIST_H
#define QUIETFRAME_MOTION_TRACKER_LIST_H

#include "quietframe/motion/feature_points.h"
#include "quietframe/motion/homography.h"
#include "quietframe/motion/tracker_block.h"

RAV_BEGIN_DECLS

/** Maps the pixel (x, y) of an image of the given size to (*outX, *outY), which start out as x and
 *  y. It may be called from several threads, and more than once for a point. */
typedef void (*TrackerCoordFunction)(void* context, double* outX, double* outY, double x, double y,
                                     double width, double height, double inverseHalfDiagonal);

/** A lens model: motions hold between the coordinates that `forward` gives, and `inverse` leads
 *  back to pixels. It is in use when both are set. */
typedef struct TrackerCoordConvFunc {
  void* context;
  TrackerCoordFunction forward;
  TrackerCoordFunction inverse;
} TrackerCoordConvFunc;

typedef struct TrackerPointStatistics {
  int32_t squaredResiduals; /**< Their sum, in 1/32 square pixel. */
  int32_t frames;
} TrackerPointStatistics;

/** Every array has an entry for each point. */
typedef struct TrackerFPList {
  int32_t count;
  int32_t blockType;
  int32_t* baseX; /**< Whole pixels. */
  int32_t* baseY;
  int32_t* trackedX; /**< Q15; negative for RAV_POINT_NOT_FOUND and RAV_POINT_LOST. */
  int32_t* trackedY;
  int32_t* score;      /**< The corner's, until matching with reliability replaces it. */
  int32_t* used;       /**< 1 when the last solve used the point. */
  int32_t updateCount; /**< The calls of TrackerFPList_updateSt. */
  TrackerPointStatistics* statistics;
  TrackerBlockFuncTbl blockTable;
  TrackerBlockHybrid* blockStates; /**< Each slot starts with a state of the list's block type. */
  Env* env;
  TrackerCoordConvFunc conversion;
} TrackerFPList;

RavStatus construct_TrackerFPList(TrackerFPList* list, Env* env)
    RAV_EXPORT(construct_TrackerFPList);
/** Both release the points. */
RavStatus destruct_TrackerFPList(TrackerFPList* list) RAV_EXPORT(destruct_TrackerFPList);
RavStatus TrackerFPList_clear(TrackerFPList* list) RAV_EXPORT(TrackerFPList_clear);

/** Takes those of `points` that lie at least 4 pixels inside the 8-bit `image` and whose block the
 *  method accepts. */
RavStatus TrackerFPList_set(TrackerFPList* list, const FeatPntList* points, const Image* image,
                            int32_t blockType) RAV_EXPORT(TrackerFPList_set);

/** Predicts every point into the 8-bit `image` by `motion` and aligns it there within the two
 *  `radii`. A prediction less than 3 pixels inside the image is lost. Clears the used flags. */
RavStatus TrackerFPList_updatePos(TrackerFPList* list, const Image* image, const Mvec8Real* motion,
                                  const int32_t* radii, ParallelExecutor* executor)
    RAV_EXPORT(TrackerFPList_updatePos);

/** The same without the lens model, each point on a patch of the image that went through the 256
 *  entries of `toneTable`; a point whose patch leaves the image is lost. `toneMean` and
 *  `toneDeviation` are not used. */
RavStatus TrackerFPList_updatePos2(TrackerFPList* list, const Image* image, const Mvec8Real* motion,
                                   const int32_t* radii, int32_t toneMean, int32_t toneDeviation,
                                   const int32_t* toneTable) RAV_EXPORT(TrackerFPList_updatePos2);

/** Adds the residual against `motion` of each tracked point to its statistics. */
RavStatus TrackerFPList_updateSt(TrackerFPList* list, const Mvec8Real* motion)
    RAV_EXPORT(TrackerFPList_updateSt);

/** Copies the points and their block type. `dst` keeps its update count and lens model. */
RavStatus TrackerFPList_copy(TrackerFPList* dst, const TrackerFPList* src)
    RAV_EXPORT(TrackerFPList_copy);

/** A packed list is the points' packed records, back to back; its owner keeps their number and
 *  block type. Loaded points are not tracked yet. Loading with a null list or source does nothing
 *  and gives RAV_OK. */
RavStatus TrackerFPList_getDumpSize(const TrackerFPList* list, int32_t* size)
    RAV_EXPORT(TrackerFPList_getDumpSize);
RavStatus TrackerFPList_dumpPacked(TrackerFPList* list, void* dst)
    RAV_EXPORT(TrackerFPList_dumpPacked);
RavStatus TrackerFPList_loadPacked(TrackerFPList* list, int32_t count, const void* src,
                                   int32_t blockType) RAV_EXPORT(TrackerFPList_loadPacked);

RAV_END_DECLS

#endif
