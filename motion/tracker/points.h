// Positions of tracked points.
#pragma once

#include "foundation/math/arm_semantics.h"
#include "foundation/math/integer.h"
#include "motion/tracker/block.h"
#include "quietframe/foundation/raw_double.h"
#include "quietframe/motion/tracker_list.h"

namespace qf {

struct RealPoint {
  double x;
  double y;
};

struct Q15Point {
  int32_t x;
  int32_t y;

  static Q15Point truncating(RealPoint p) {
    return {toInt32(p.x * kQ15One), toInt32(p.y * kQ15One)};
  }

  /// On a level that is `levels` finer.
  Q15Point magnified(int levels) const { return {x << levels, y << levels}; }

  Q15Point movedBy(const Mvec8Real& motion) const {
    Q15Point moved{};
    Mvec8Real_trans2DF32(&motion, &moved.x, &moved.y, x, y);
    return moved;
  }

  /// Whether a block around it lies in the image.
  bool isInside(Size size) const {
    return x >> 15 >= kBlockRadius && x >> 15 < size.width - kBlockRadius &&
           y >> 15 >= kBlockRadius && y >> 15 < size.height - kBlockRadius;
  }
};

/// A squared distance of one pixel. Distances are taken in 1/32 pixel.
constexpr int kSquarePixel = 32 * 32;

inline int64_t squaredResidual(Q15Point tracked, Q15Point expected) {
  const int64_t dx = (int64_t{tracked.x} - expected.x) >> 10;
  const int64_t dy = (int64_t{tracked.y} - expected.y) >> 10;
  return dx * dx + dy * dy;
}

inline bool isTracked(const TrackerFPList& list, int i) { return list.trackedX[i] >= 0; }

inline Q15Point basePoint(const TrackerFPList& list, int i) {
  return {list.baseX[i] << 15, list.baseY[i] << 15};
}

inline Q15Point trackedPoint(const TrackerFPList& list, int i) {
  return {list.trackedX[i], list.trackedY[i]};
}

/// Calls `body(i)` from the last tracked point to the first. A solver's sums depend on that order.
template <class Body>
void forEachTracked(const TrackerFPList& list, Body body) {
  for (int i = list.count - 1; i >= 0; --i) {
    if (isTracked(list, i)) body(i);
  }
}

/// The caller's lens model, for images of one size.
class Lens {
 public:
  Lens(const TrackerCoordConvFunc& conversion, Size size) : conversion_(conversion), size_(size) {
    if (inUse()) inverseHalfDiagonal_ = 1 / (RawDouble_hypot(size.width, size.height) * 0.5);
  }

  bool inUse() const { return conversion_.forward && conversion_.inverse; }

  RealPoint forward(int x, int y) const { return apply(conversion_.forward, {1.0 * x, 1.0 * y}); }
  RealPoint inverse(RealPoint point) const { return apply(conversion_.inverse, point); }

 private:
  RealPoint apply(TrackerCoordFunction function, RealPoint point) const {
    function(conversion_.context, &point.x, &point.y, point.x, point.y, size_.width, size_.height,
             inverseHalfDiagonal_);
    return point;
  }

  TrackerCoordConvFunc conversion_;
  Size size_;
  double inverseHalfDiagonal_ = 0;
};

}  // namespace qf
