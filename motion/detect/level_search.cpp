// How MvecDetect improves a motion on one level.
#include <cstdlib>
#include <tuple>

#include "foundation/memory/allocate.h"
#include "motion/detect/detector.h"
#include "motion/tracker/differences.h"
#include "quietframe/motion/lsm.h"

namespace qf::detect {
namespace {

constexpr int32_t kMaxWeight = 32;

/// The shifts within `radius` of `centre` at which two sides overlap, as the first and the last.
std::pair<int32_t, int32_t> shiftsAround(int64_t centre, int32_t radius, int base, int target) {
  // Between sides of 40 pixels the shifts that overlap run from -39 to 39. A centre far outside
  // gives a first shift beyond the last, and so an empty range.
  return {saturate<int32_t>(std::max<int64_t>(centre - radius, 1 - base)),
          saturate<int32_t>(std::min<int64_t>(centre + radius, target - 1))};
}

/// Calls `visit(point, its place in the base, whether it is an auxiliary one)`.
template <class Visit>
void forEachPoint(const Level& level, Visit visit) {
  for (FeatPnt& point : level.basePoints) visit(point, Pixel{point.x, point.y}, false);
  for (FeatPnt& point : level.auxiliaryPoints) {
    // Auxiliary points lie in an image of their own. The auxiliary motion takes them to base
    // coordinates, so that both kinds can feed one model.
    visit(point, level.auxiliaryToBase({point.x, point.y}), true);
  }
}

/// Fits a model to the points that have a weight, unless they are too few.
template <class Solver, auto kInit, auto kAdd, auto kSolve, auto kResult = &Motion::affine>
bool fitWith(const Level& level, Motion& motion) {
  Solver solver;
  kInit(&solver);
  int count = 0;
  forEachPoint(level, [&](const FeatPnt& point, Pixel inBase, bool /*auxiliary*/) {
    if (point.weight == 0) return;
    kAdd(&solver, inBase.x, inBase.y, point.weight, point.matchedX, point.matchedY);
    ++count;
  });
  // Needs more than minPoints, so at least 5 with the default of 4. Otherwise `motion` stays
  // untouched, which fitPoints relies on.
  if (count <= level.detector.minPoints) return false;
  kSolve(&solver, &(motion.*kResult));
  return true;
}

using Fit = bool (*)(const Level&, Motion&);

// Also the list of known types: isKnownMotionType asks here, and MvecDetect_begin refuses the
// rest, so fitPoints can call the result without a check.
Fit fitOfType(int32_t type) {
  switch (type) {
    case RAV_MOTION_SCALE:
      return fitWith<Lsm3S, Lsm3S_init, Lsm3S_add, Lsm3S_solve>;
    case RAV_MOTION_NONE:
      return fitWith<Lsm0, Lsm0_init, Lsm0_add, Lsm0_solve>;
    case RAV_MOTION_SHIFT:
      return fitWith<Lsm2, Lsm2_init, Lsm2_add, Lsm2_solve>;
    case RAV_MOTION_RIGID:
      return fitWith<Lsm3R, Lsm3R_init, Lsm3R_add, Lsm3R_solve>;
    case RAV_MOTION_SIMILARITY:
      return fitWith<Lsm4, Lsm4_init, Lsm4_add, Lsm4_solve>;
    case RAV_MOTION_AFFINE:
      return fitWith<Lsm6, Lsm6_init, Lsm6_add, Lsm6_solve>;
    case RAV_MOTION_ROLLING:
      return fitWith<LsmRolling, LsmRolling_init, LsmRolling_add, LsmRolling_solve,
                     &Motion::rolling>;
    default:
      return nullptr;
  }
}

void matchPoints(const Level& level, const Motion& motion) {
  forEachPoint(level, [&](FeatPnt& point, Pixel inBase, bool auxiliary) {
    const Pixel predicted = motion(inBase);
    // The search reads the prediction from these fields and replaces it with the match.
    point.matchedX = predicted.x;
    point.matchedY = predicted.y;
    int32_t cost = 0;
    MvecDetect_searchBlock(&point.matchedX, &point.matchedY, &cost,
                           auxiliary ? &level.auxiliary : &level.base, &level.target, point.x,
                           point.y, point.blockMean, level.radius, level.detector.blockSize);
    // A score of 100 at a cost of 16 gives 400 / 20 = 20; at a cost of 6 it would be 40, cut to
    // 32. That 20 becomes 40 for an auxiliary point and 10 for one of the base, so the former
    // count four times as much.
    const int32_t quality = std::min(point.score * 4 / (cost + 4), kMaxWeight);
    point.weight = auxiliary ? quality * 2 : quality >> 1;
  });
}

/// A point loses a quarter of its weight for each squared pixel that it lies off the motion.
void weakenStrays(const Level& level, const Motion& motion) {
  // A miss of 2 already takes the whole weight, so larger ones are not squared and cannot
  // overflow.
  const auto squared = [](int64_t miss) { return std::abs(miss) < 2 ? miss * miss : 4; };
  forEachPoint(level, [&](FeatPnt& point, Pixel inBase, bool /*auxiliary*/) {
    const Pixel fitted = motion(inBase);
    // One pixel off on both axes leaves 2 quarters: a weight of 20 becomes 10. Points that drop to
    // 0 are left out of the next fit.
    const int64_t quarters = 4 - squared(int64_t{fitted.x} - point.matchedX) -
                             squared(int64_t{fitted.y} - point.matchedY);
    point.weight = static_cast<int32_t>(std::max<int64_t>(quarters, 0) * point.weight / 4);
  });
}

/// Calls `visit(shift, its place in scan order)`.
template <class Visit>
void forEachShift(int32_t radius, Visit visit) {
  int index = 0;
  for (int32_t dy = -radius; dy <= radius; ++dy) {
    for (int32_t dx = -radius; dx <= radius; ++dx) visit(Pixel{dx, dy}, index++);
  }
}

}  // namespace

bool isKnownMotionType(int32_t type) { return fitOfType(type) != nullptr; }

void searchShift(const Level& level, Motion& motion) {
  const GreyPlane base = planeOf<const uint8_t>(level.base);
  const GreyPlane target = planeOf<const uint8_t>(level.target);
  // Nothing but the shift of the prediction is used; the result is an identity with the best
  // shift.
  const Pixel centre = motion.translation();
  const auto [left, right] = shiftsAround(centre.x, level.radius, base.width, target.width);
  const auto [top, bottom] = shiftsAround(centre.y, level.radius, base.height, target.height);

  // Mean differences are compared as cross products, scaled down to make room for them.
  constexpr uint64_t kMaxScaledArea = 2896;
  uint32_t bestArea = static_cast<uint32_t>(base.width) * base.height;
  // Stands for a mean difference of 256, more than 8-bit samples can reach.
  uint32_t bestSum = bestArea * 256;
  // Scaled areas stay within 2896 and scaled sums within 256 times that, so a product is at most
  // 2147024896 and fits 32 bits.
  int scale = 0;
  while (bestArea > kMaxScaledArea << scale) ++scale;

  Pixel best;
  for (int32_t dy = top; dy <= bottom; ++dy) {
    for (int32_t dx = left; dx <= right; ++dx) {
      // The part of the base that lands inside the target. With sides of 40 and a dx of -3,
      // columns 3 to 39 of the base meet columns 0 to 36 of the target.
      const int x = std::max(-dx, 0), columns = std::min(base.width, target.width - dx) - x;
      const int y = std::max(-dy, 0), rows = std::min(base.height, target.height - dy) - y;
      if (columns < 1 || rows < 1) continue;
      const uint32_t area = static_cast<uint32_t>(columns) * rows;
      const auto sum = static_cast<uint32_t>(sumOfDifferences(
          base.crop(x, y, columns, rows), target.crop(x + dx, y + dy, columns, rows)));
      // Compares sum / area with bestSum / bestArea without dividing. On a tie the earlier shift
      // stays, and an overlap whose scaled area is 0 cannot win.
      if ((sum >> scale) * (bestArea >> scale) < (area >> scale) * (bestSum >> scale)) {
        best = {dx, dy};
        bestSum = sum;
        bestArea = area;
      }
    }
  }
  motion = Motion(level.detector);
  motion.shift(best);
}

void fitPoints(const Level& level, Motion& motion) {
  const Fit fit = fitOfType(level.detector.begunType);
  // A copy, so that the prediction survives if too few points are left for the second fit.
  Motion fitted = motion;
  matchPoints(level, fitted);
  // If this fit finds too few points, `fitted` is still the prediction, and the strays are
  // measured against that.
  fit(level, fitted);
  weakenStrays(level, fitted);
  if (fit(level, fitted)) motion = fitted;
}

Status voteForShift(const Level& level, Motion& motion) {
  const int32_t radius = std::max(level.radius, 0), size = level.detector.blockSize;
  // One slot for each shift: a radius of 7 gives 15 x 15.
  const auto side = int64_t{saturate<int32_t>(2 * int64_t{radius} + 1)};
  ScopedBuffer<int32_t> costs(level.detector.env);
  RETURN_IF_FAILED(costs.allocateZeroed(side * side));

  for (FeatPnt& point : level.basePoints) {
    const Pixel at = motion({point.x, point.y});
    point.matchedX = at.x;
    point.matchedY = at.y;
    point.weight = 0;
    // A point takes part only if its block stays inside at every shift. Each slot thus sums over
    // the same points, and the sums can be compared.
    if (!windowFits(level.base, at, radius, size) || !windowFits(level.target, at, radius, size)) {
      continue;
    }
    point.weight = std::min(point.score / 4, kMaxWeight);
    forEachShift(radius, [&](Pixel shift, int i) {
      const int32_t cost =
          MvecDetect_calcBlockDiff(&level.base, point.x, point.y, point.blockMean, &level.target,
                                   at.x + shift.x, at.y + shift.y, RAV_DETECT_NO_MATCH, size);
      costs[i] = saturate<int32_t>(int64_t{costs[i]} + cost);
    });
  }

  Pixel best;
  // Equal costs go to the shorter shift. If no point took part, all slots are 0 and the shift of 0
  // wins, which leaves the prediction as it was.
  std::pair lowest{INT32_MAX, INT32_MAX};
  forEachShift(radius, [&](Pixel shift, int i) {
    const std::pair rank{costs[i], std::abs(shift.x) + std::abs(shift.y)};
    if (rank < lowest) std::tie(lowest, best) = std::pair{rank, shift};
  });
  motion.shift(best);
  return RAV_OK;
}

}  // namespace qf::detect
