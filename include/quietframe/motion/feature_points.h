/** Finding well-spread corners in an 8-bit image. A null argument gives RAV_INVALID_ARGUMENT. */
#ifndef QUIETFRAME_MOTION_FEATURE_POINTS_H
#define QUIETFRAME_MOTION_FEATURE_POINTS_H

#include "quietframe/foundation/parallel_executor.h"
#include "quietframe/image/record.h"

RAV_BEGIN_DECLS

/** The only `method` there is: the Harris measure of a 4x4 block, with k = 1/16. */
enum { RAV_FEATURE_HARRIS = 4 };

/** The search leaves the matched position, the block mean and the weight 0; MvecDetect uses
 *  them. */
typedef struct FeatPnt {
  Rect cell; /**< Where the point is the strongest. */
  int32_t x;
  int32_t y;
  int32_t matchedX;
  int32_t matchedY;
  int32_t score; /**< 0 to 255. */
  int32_t blockMean;
  int32_t weight;
} FeatPnt;

/** A list never grows beyond the capacity it was constructed with. */
typedef struct FeatPntList {
  FeatPnt* entries;
  int32_t count;
  int32_t capacity;
  Env* env;
} FeatPntList;

/** Takes room for `capacity` points from `env`. RAV_OUT_OF_MEMORY leaves a list of capacity 0. */
RavStatus construct_FeatPntList(FeatPntList* list, int32_t capacity, Env* env)
    RAV_EXPORT(construct_FeatPntList);
RavStatus destruct_FeatPntList(FeatPntList* list) RAV_EXPORT(destruct_FeatPntList);

/** Empties the list. */
RavStatus FeatPntList_init(FeatPntList* list) RAV_EXPORT(FeatPntList_init);

/** Appends a copy and returns the new count, or RAV_INVALID_STATE when the list is full. */
int32_t FeatPntList_add(FeatPntList* list, const FeatPnt* point) RAV_EXPORT(FeatPntList_add);

/** Appends the strongest response in `cell` (in pixels), the last of equals, and returns the new
 *  count. Its score is the fourth root of the response times `scoreScale` (Q15). RAV_INVALID_STATE
 *  for a flat cell, a full list or, with `strict`, a score below 6; RAV_INVALID_ARGUMENT for a cell
 *  that holds no sample of `responses` or reaches beyond them. */
int32_t FeatPntList_addFeatPnt(FeatPntList* list, const Rect* cell, const Image* responses,
                               int32_t step, int32_t strict, int32_t scoreScale)
    RAV_EXPORT(FeatPntList_addFeatPnt);

/** Sorts by falling score, equals keeping their order, and keeps the first `wanted` (at least 1).
 *  RAV_OUT_OF_MEMORY leaves the list as it was. */
RavStatus FeatPntList_strip(FeatPntList* list, int32_t wanted) RAV_EXPORT(FeatPntList_strip);

/** Strictly appends the quadrants of a point's cell, then moves the last point into its place.
 *  RAV_INVALID_STATE for a cell of less than two steps. */
RavStatus FeatPntList_div(FeatPntList* list, int32_t index, const Image* responses, int32_t step,
                          int32_t scoreScale) RAV_EXPORT(FeatPntList_div);

/** Initialises `responses` as INT32, with the corner response at every `step`-th pixel of the UINT8
 *  `image`; it is 0 within half a `window` (at least 2) of the border. The arithmetic is modulo
 *  2^32, which very strong corners exceed. */
RavStatus calcFeatImage(Image* responses, const Image* image, int32_t step, int32_t window,
                        int32_t method) RAV_EXPORT(calcFeatImage);

/** Cuts a UINT8 image into about `wanted` square cells and lists a point of each, row by row while
 *  there is room; then strips the list to `wanted`. With `subdivide`, weak points are left out and
 *  cells are quartered until there are enough. An image with a side below 24 has no points. */
RavStatus calcFeatPntList(FeatPntList* list, const Image* image, int32_t wanted, int32_t window,
                          int32_t subdivide, int32_t scoreScale, int32_t method)
    RAV_EXPORT(calcFeatPntList);

/** The same, with the responses computed on an executor. */
RavStatus TrackerFeatPntList_calc(FeatPntList* list, const Image* image, int32_t wanted,
                                  int32_t window, int32_t subdivide, int32_t scoreScale,
                                  int32_t method, ParallelExecutor* executor)
    RAV_EXPORT(TrackerFeatPntList_calc);

RAV_END_DECLS

#endif
