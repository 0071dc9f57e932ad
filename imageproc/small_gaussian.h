// The rows of the Gaussians of three, five and seven taps.
//
// Each pass has two forms, and which columns take which is part of the result: groups of eight add
// terms that are truncated or rounded one by one, and the other columns round the exact sum.
#pragma once

#include <array>

#include "foundation/math/integer.h"
#include "kernels/simd.h"

namespace qf {

/// Q15, by distance from the centre. Without a blur the centre is 32768, which as an int16_t is
/// -32768. The 8-bit filters may read it so: each of their two passes then negates exactly.
template <class Tap>
using SmallTaps = std::array<Tap, 4>;

SmallTaps<int16_t> smallGaussianTaps(int radius, double sigma);

/// Between the passes, 8-bit samples have this many fraction bits.
constexpr int kFineBits = 5;

constexpr int kGroupWidth = 8;

/// No group of a row starts within this many columns of its end.
constexpr int kPlaneGroupMargin = 12;

/// The sum of `term(sample, distance)` over the centre and the pairs of samples around it.
template <int kRadius, class At, class Term>
HWY_INLINE auto sumOfTerms(At at, Term term) {
  auto sum = term(at(0), 0);
#pragma GCC unroll 3
  for (int k = 1; k <= kRadius; ++k) sum = sum + term(at(-k) + at(k), k);
  return sum;
}

template <int kRadius, int kShift, class At, class Tap>
HWY_INLINE int32_t roundedSum(At at, SmallTaps<Tap> taps) {
  return roundingShift<kShift>(
      sumOfTerms<kRadius>(at, [=](int32_t samples, int k) { return samples * taps[k]; }));
}

/// The rounded form for the columns [begin, end) of a row.
template <int kRadius, int kShift, int kChannels, class Out, class Sample, class Tap>
void roundAcross(Out* out, const Sample* in, int begin, int end, int width, SmallTaps<Tap> taps) {
  for (int x = begin; x < end; ++x) {
    for (int channel = 0; channel < kChannels; ++channel) {
      const auto at = [=](int k) {
        return in[std::clamp(x + k, 0, width - 1) * kChannels + channel];
      };
      out[x * kChannels + channel] = static_cast<Out>(roundedSum<kRadius, kShift>(at, taps));
    }
  }
}

/// Where the groups of a row end. They begin at column `radius` + 1.
constexpr int endOfGroups(int radius, int width, int margin) {
  const int begin = std::min(radius + 1, width);
  return begin + roundUp(std::max(width - margin - begin, 0), kGroupWidth);
}

/// The first pass of seven taps over bytes.
template <int kChannels>
void blurBytesAcross(int16_t* out, const uint8_t* in, int width, SmallTaps<int16_t> taps,
                     int margin = kPlaneGroupMargin) {
  const int begin = std::min(4, width);
  const int end = endOfGroups(3, width, margin);
  const Full<int16_t> d;
  roundAcross<3, 15 - kFineBits, kChannels>(out, in, 0, begin, width, taps);
  forEachVector(d, begin * kChannels, end * kChannels, [=](int x, auto step) QF_INLINE_LAMBDA {
    const auto at = [=](int k)
                        QF_INLINE_LAMBDA { return step.loadWidened(d, in + x + k * kChannels); };
    const auto term = [=](auto samples, int k) QF_INLINE_LAMBDA {
      return mulQ15Truncating(hn::ShiftLeft<kFineBits>(samples), hn::Set(d, taps[k]));
    };
    step.store(sumOfTerms<3>(at, term), d, out + x);
  });
  roundAcross<3, 15 - kFineBits, kChannels>(out, in, end, width, width, taps);
}

}  // namespace qf
