// What the sources of MvecDetect share.
#pragma once

#include <span>

#include "foundation/math/integer.h"
#include "foundation/status.h"
#include "kernels/plane.h"
#include "motion/tracker/levels.h"
#include "quietframe/motion/detect.h"

namespace qf::detect {

using GreyPlane = Plane<const uint8_t>;

struct Pixel {
  int32_t x = 0;
  int32_t y = 0;
};

/// A copy of a motion record, of whichever kind the detector works with.
class Motion {
 public:
  /// The identity.
  explicit Motion(const MvecDetect& detector) : rolls_(detector.begunType == RAV_MOTION_ROLLING) {
    Mvec6F32_setIdentity(&affine);
    MvecRolling_setIdentity(&rolling);
  }

  Motion(const MvecDetect& detector, const void* record) : Motion(detector) {
    if (rolls_) {
      rolling = *static_cast<const MvecRolling*>(record);
    } else {
      affine = *static_cast<const Mvec6F32*>(record);
    }
  }

  void storeIn(void* record) const {
    rolls_ ? MvecRolling_copy(static_cast<MvecRolling*>(record), &rolling)
           : Mvec6F32_copy(static_cast<Mvec6F32*>(record), &affine);
  }

  Pixel operator()(Pixel p) const {
    rolls_ ? MvecRolling_trans(&rolling, &p.x, &p.y, p.x, p.y)
           : Mvec6F32_trans(&affine, &p.x, &p.y, p.x, p.y);
    return p;
  }

  /// In whole pixels.
  Pixel translation() const {
    if (rolls_) return {DoubleToInt32(rolling.c[2]), DoubleToInt32(rolling.c[5])};
    return {affine.m[2] >> 15, affine.m[5] >> 15};
  }

  void shift(Pixel by) {
    rolls_ ? MvecRolling_shift(&rolling, by.x, by.y) : Mvec6F32_shift(&affine, by.x, by.y);
  }

  void changeOrigin(int32_t x, int32_t y) {
    rolls_ ? MvecRolling_changeOrigin(&rolling, x, y) : Mvec6F32_changeOrigin(&affine, x, y);
  }

  /// By Q15 factors.
  void scale(int32_t x, int32_t y) {
    rolls_ ? MvecRolling_scale(&rolling, x, y) : Mvec6F32_scale(&affine, x, y);
  }

  // The one of the other kind stays the identity.
  Mvec6F32 affine{};
  MvecRolling rolling{};

 private:
  bool rolls_;
};

/// One level of the pyramids.
struct Level {
  const MvecDetect& detector;
  const Image& base;
  const Image& target;
  const Image& auxiliary;
  std::span<FeatPnt> basePoints;
  std::span<FeatPnt> auxiliaryPoints;  ///< Empty without an auxiliary motion.
  Motion auxiliaryToBase;
  int32_t radius;
};

inline std::span<FeatPnt> pointsOf(const FeatPntList& list) {
  return {list.entries, static_cast<size_t>(list.count)};
}

/// Whether the block at `centre`, moved by up to `radius`, stays `size` / 2 away from the borders.
inline bool windowFits(const Image& image, Pixel centre, int32_t radius, int32_t size) {
  return hasSquareAround(image, centre.x, centre.y, int64_t{radius} + (size >> 1));
}

bool isKnownMotionType(int32_t type);

// Three ways to improve a predicted motion.

/// Compares the whole images at every shift near the predicted one.
void searchShift(const Level& level, Motion& motion);

/// Matches the points, fits the model, and fits it again without the points that stray from it.
void fitPoints(const Level& level, Motion& motion);

/// Adds the one shift that suits all points best. For points too close together to fit more.
Status voteForShift(const Level& level, Motion& motion);

}  // namespace qf::detect
