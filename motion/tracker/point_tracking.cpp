// Following the points of a TrackerFPList into a frame.
#include "image/image_util.h"
#include "motion/tracker/contrast.h"
#include "motion/tracker/points.h"
#include "motion/tracker/slices.h"

using namespace qf;

namespace {

constexpr Q15Point kLost = {RAV_POINT_LOST, RAV_POINT_LOST};

// With a lens model the base point goes through its forward function, is moved there, and comes
// back through the inverse one. Both functions must be set for that; otherwise the motion applies
// directly to Q15 pixels.
Q15Point predict(const TrackerFPList& list, int i, const Mvec8Real& motion, const Lens& lens) {
  if (!lens.inUse()) return basePoint(list, i).movedBy(motion);
  RealPoint point = lens.forward(list.baseX[i], list.baseY[i]);
  Mvec8Real_trans2DReal(&motion, &point.x, &point.y, point.x, point.y);
  return Q15Point::truncating(lens.inverse(point));
}

// `point` is the predicted position on entry and is passed for the result too. The score is handed
// over by address, which the const list allows because only its pointers are const.
Status align(const TrackerFPList& list, int i, const Image& image, Q15Point& point,
             const int32_t* radii) {
  return list.blockTable.alignment(&list.blockStates[i], &image, &point.x, &point.y, radii,
                                   &list.score[i]);
}

// A new position also clears the point's `used` mark, so a mark from an earlier frame does not
// carry over.
void record(const TrackerFPList& list, int i, Q15Point point) {
  list.trackedX[i] = point.x;
  list.trackedY[i] = point.y;
  list.used[i] = 0;
}

bool canTrack(const TrackerFPList* list, const Image* image, const Mvec8Real* motion,
              const int32_t* radii) {
  // An image without samples is accepted for an empty list, as nothing would be read.
  return list && image && motion && radii && (image->plane[0] || list->count == 0);
}

}  // namespace

RavStatus TrackerFPList_updatePos(TrackerFPList* list, const Image* image, const Mvec8Real* motion,
                                  const int32_t* radii, ParallelExecutor* executor) {
  if (!canTrack(list, image, motion, radii)) return RAV_INVALID_ARGUMENT;
  const Lens lens(list->conversion, sizeOf(*image));
  const int mostPointsInline = lens.inUse() ? 32 : 64;
  // Short lists are handled without the executor. A lens costs two more calls per point, so the
  // limit is half as high.
  if (list->count <= mostPointsInline) executor = nullptr;
  return forEachSlice(executor, list->count, [&](Rows points) {
    Status status = RAV_OK;
    for (int i : points) {
      Q15Point point = predict(*list, i, *motion, lens);
      // Only a prediction whose block lies in the image is aligned. The others are still recorded,
      // as lost, so that no position from an earlier frame remains.
      if (point.isInside(sizeOf(*image))) {
        status |= align(*list, i, *image, point, radii);
      } else {
        point = kLost;
      }
      record(*list, i, point);
    }
    return status;
  });
}

RavStatus TrackerFPList_updatePos2(TrackerFPList* list, const Image* image, const Mvec8Real* motion,
                                   const int32_t* radii, int32_t /*toneMean*/,
                                   int32_t /*toneDeviation*/, const int32_t* toneTable) {
  if (!canTrack(list, image, motion, radii) || !toneTable) return RAV_INVALID_ARGUMENT;
  const bool hybrid =
      list->blockType == RAV_BLOCK_HYBRID || list->blockType == RAV_BLOCK_HYBRID_WITH_REL;
  // Hybrid blocks take two radii, and the patch must suit the larger. The sum is formed in 64 bits
  // and saturated, so a huge radius cannot wrap around.
  const int64_t radius = hybrid ? std::max(radii[0], radii[1]) : radii[0];
  const auto side = saturate<int32_t>(kBlockSide + 2 * radius);
  ScopedImage patch(list->env);
  RETURN_IF_FAILED(patch.init(side, side, RAV_FORMAT_UINT8));

  const int reach = side / 2;
  Status status = RAV_OK;
  for (int i = 0; i < list->count; ++i) {
    const Q15Point predicted = basePoint(*list, i).movedBy(*motion);
    const int x = predicted.x >> 15, y = predicted.y >> 15;
    // The whole patch must lie in the image here, not just the block, so points near the edge are
    // lost sooner than in TrackerFPList_updatePos. No lens model is applied either.
    if (!predicted.isInside(sizeOf(*image)) || !hasSquareAround(*image, x, y, reach)) {
      record(*list, i, kLost);
      continue;
    }
    // Only the samples around the point are converted, into a patch that is reused for each point.
    applyToneTable(planeOf<uint8_t>(patch), squareAround(*image, x, y, reach), toneTable);
    // Alignment works in patch coordinates. With x = 100 and a reach of 20 the origin is 80, so a
    // prediction of 100.25 becomes 20.25, and a result of 20.75 is recorded as 100.75.
    const Q15Point origin{(x - reach) << 15, (y - reach) << 15};
    Q15Point point{predicted.x - origin.x, predicted.y - origin.y};
    status |= align(*list, i, patch, point, radii);
    // A point that was not found keeps its marker, which would pass for a position once moved.
    record(*list, i,
           point.x == RAV_POINT_NOT_FOUND
               ? point
               : Q15Point{wrappingAdd(point.x, origin.x), wrappingAdd(point.y, origin.y)});
  }
  return status;
}

RavStatus TrackerFPList_updateSt(TrackerFPList* list, const Mvec8Real* motion) {
  if (!list || !motion) return RAV_INVALID_ARGUMENT;
  // Counts every call, while `frames` below counts only those in which the point was tracked.
  ++list->updateCount;
  forEachTracked(*list, [&](int i) {
    const int64_t squared =
        squaredResidual(trackedPoint(*list, i), basePoint(*list, i).movedBy(*motion));
    TrackerPointStatistics& statistics = list->statistics[i];
    // Residuals are in 1/32 pixel, so an error of one pixel squares to 1024 and adds 32. Squares
    // below 32 add nothing, and the sum stops at the largest value instead of wrapping.
    statistics.squaredResiduals = saturate<int32_t>(statistics.squaredResiduals + (squared >> 5));
    ++statistics.frames;
  });
  return RAV_OK;
}
