// The search for a shift of the whole coarsest level, by the mean absolute difference.
#include "image/image_util.h"
#include "motion/tracker/differences.h"
#include "motion/tracker/spiral.h"
#include "motion/tracker/stages.h"
#include "quietframe/motion/tracker_util.h"

namespace qf {
namespace {

struct Shift {
  int x;
  int y;
};

struct Candidate {
  Shift offset;  ///< From where the search started.
  int64_t cost;  ///< The sum over the overlap.
  int64_t area;
};

/// Makes `start` + `offset` the best if its mean is lower, or equal and earlier on the spiral.
template <class Sample>
void Tracker_calcShiftCost(Plane<const Sample> a, Plane<const Sample> b, Shift start, Shift offset,
                           Candidate& best) {
  const int dx = start.x + offset.x, dy = start.y + offset.y;
  const int left = std::max(0, -dx), right = std::min(a.width, b.width - dx);
  const int top = std::max(0, -dy), bottom = std::min(a.height, b.height - dy);
  if (left >= right || top >= bottom) return;

  // The best mean over this area, as a whole part and a rest, which cannot overflow.
  const int64_t area = int64_t{right - left} * (bottom - top);
  const int64_t rest = best.cost % best.area * area;
  const int64_t limit = best.cost / best.area * area + rest / best.area;
  int64_t cost = 0;
  for (int y = top; y < bottom; ++y) {
    cost += sumOfDifferences(a.crop(left, y, right - left, 1),
                             b.crop(left + dx, y + dy, right - left, 1));
    if (cost > limit) return;
  }
  const bool tie = cost == limit && rest % best.area == 0;
  if (tie && spiralRank(offset.x, offset.y) >= spiralRank(best.offset.x, best.offset.y)) return;
  best = {offset, cost, area};
}

struct Found {
  Shift offset;
  int64_t meanCost;
};

template <class Sample>
Found search(const Image& reference, const Image& image, Shift start, int radius) {
  constexpr int kWorstMean = sizeof(Sample) == 1 ? 256 : 65536;
  constexpr int kMeanFractionBits = sizeof(Sample) == 1 ? 15 : 8;
  const auto a = planeOf<const Sample>(reference), b = planeOf<const Sample>(image);
  const int64_t area = int64_t{a.width} * a.height;
  Candidate best{{0, 0}, kWorstMean * area, area};
  // The start comes first: it is likely to be good, which cuts the others short.
  Tracker_calcShiftCost(a, b, start, {0, 0}, best);
  for (int dy = -radius; dy <= radius; ++dy) {
    for (int dx = -radius; dx <= radius; ++dx) {
      if (dx != 0 || dy != 0) Tracker_calcShiftCost(a, b, start, {dx, dy}, best);
    }
  }
  return {best.offset, (best.cost << kMeanFractionBits) / best.area};
}

}  // namespace

Status Tracker_searchGlobalShift(Tracker& tracker, Mvec8Real& motion, const Image& reference,
                                 const Image& image) {
  const int width = reference.width, height = reference.height;
  int32_t x = 0, y = 0;
  Mvec8Real_trans2D(&motion, &x, &y, width / 2, height / 2);
  if (!reference.plane[0] || x < 0 || x >= width || y < 0 || y >= height) return RAV_OK;

  const Shift start{x - width / 2, y - height / 2};
  const int64_t wanted = int64_t{std::min(width, height)} * tracker.searchRadiusFactor >> 15;
  const int beyondAnyOverlap = 2 * std::max({width, height, image.width, image.height});
  const auto radius = static_cast<int>(std::min<int64_t>(wanted, beyondAnyOverlap));
  Found found{};
  if (reference.format == image.format) {
    if (image.format == RAV_FORMAT_UINT8) found = search<uint8_t>(reference, image, start, radius);
    if (image.format == RAV_FORMAT_INT32) found = search<int32_t>(reference, image, start, radius);
  }

  const auto [dx, dy] = found.offset;
  tracker.globalShift[0] = dx;
  tracker.globalShift[1] = dy;
  if (found.meanCost >= tracker.shiftCostLimit) {
    tracker.failureCode |= RAV_TRACKER_NO_SHIFT;
  } else if (tracker.solverType == RAV_MILSM_ROTATION) {
    return TrackerUtil_shift8R(&motion, &motion, dx, dy, image.width, image.height,
                               tracker.angleOfView);
  } else {
    motion.m[2] += dx * motion.m[8];
    motion.m[5] += dy * motion.m[8];
  }
  return RAV_OK;
}

}  // namespace qf
