// What the vector conversions between 8-bit RGB and full-range BT.601 YUV have in common. Each of
// them rounds in its own way.
#pragma once

#include "image/weighted_sum.h"

namespace qf::pixels {

// RGB to YUV: Q15 weights of red, green and blue.

inline constexpr Weights kToLuma{9798, 19235, 3735};
inline constexpr Weights kToU{-5538, -10846, 16384};
inline constexpr Weights kToV{16384, -13730, -2654};

HWY_INLINE Chroma aroundGrey(Pairs u, Pairs v) {
  const Pairs grey = hn::Set(kPairs, kNeutralChroma);
  return {hn::Add(u, grey), hn::Add(v, grey)};
}

// YUV to RGB: Q15 weights of the centred U and V.

inline constexpr Weights kToRed{0, 45941};
inline constexpr Weights kToGreen{-11272, -23396};
inline constexpr Weights kToBlue{58065, 0};

HWY_INLINE Channels<Pairs> centred(const Chroma& chroma) {
  const Pairs grey = hn::Set(kPairs, kNeutralChroma);
  return {hn::Sub(chroma.u, grey), hn::Sub(chroma.v, grey), hn::Zero(kPairs)};
}

/// What chroma adds to the luma, for red, green and blue.
using Offsets = Channels<Pairs>;

/// A signed offset for each pixel as two bytes, one of them 0, so that the luma is never widened
/// and saturation does the clamping.
class Correction {
 public:
  HWY_INLINE Correction(Pairs left, Pairs right)
      : up_(joinPairs(positive(left), positive(right))),
        down_(joinPairs(positive(hn::Neg(left)), positive(hn::Neg(right)))) {}

  HWY_INLINE Bytes appliedTo(Bytes luma) const {
    return hn::SaturatedSub(hn::SaturatedAdd(luma, up_), down_);
  }

 private:
  static HWY_INLINE Pairs positive(Pairs v) { return hn::Max(v, hn::Zero(kPairs)); }

  Bytes up_;
  Bytes down_;
};

HWY_INLINE Channels<Correction> corrections(const Offsets& left, const Offsets& right) {
  return {{left.first, right.first}, {left.second, right.second}, {left.third, right.third}};
}

HWY_INLINE Channels<Bytes> colourOf(Bytes luma, const Channels<Correction>& c) {
  return {c.first.appliedTo(luma), c.second.appliedTo(luma), c.third.appliedTo(luma)};
}

}  // namespace qf::pixels
