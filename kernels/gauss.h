// Gaussian taps, and the two-pass convolution with them. Samples beyond an edge repeat it.
#pragma once

#include <array>
#include <cstdint>

#include "kernels/two_pass.h"
#include "quietframe/foundation/raw_double.h"

namespace qf {

constexpr int kMaxGaussRadius = 101;

/// Up to this sigma a 7x7 filter does. A pyramid ends each of its levels with it.
constexpr double kSmallGaussSigma = 1.8;

/// Blurs refuse a smaller sigma.
constexpr double kMinGaussSigma = 1e-16;

/// Whether a blur with this sigma is the 7x7 filter's.
constexpr bool isSmallGauss(double sigma) {
  return sigma >= kMinGaussSigma && sigma <= kSmallGaussSigma;
}

/// One side of a symmetric kernel, from its centre outward; 0 beyond the radius.
template <class Weight>
struct SymmetricTaps {
  int radius = 0;
  std::array<Weight, kMaxGaussRadius + 1> weights{};
};

using FloatTaps = SymmetricTaps<float>;
using Q15Taps = SymmetricTaps<int32_t>;

/// The weight of the tap `k` from the centre of a Gaussian of `sigma`, before the taps are
/// normalised: exp(-k^2 / (2 sigma^2)), with 2 sigma^2 taken as (sigma + sigma) sigma.
inline double gaussianWeight(int k, double sigma) {
  return RawDouble_exp(-(k * k) / ((sigma + sigma) * sigma));
}

/// Normalised taps out to `lastIndex`, cut at 2^-12 and at half the shorter side of the image.
FloatTaps gaussTaps(double sigma, int width, int height, int lastIndex);

/// Rounds each tap by itself: the sum may miss 32768.
Q15Taps roundedTaps(const FloatTaps& taps);

/// Every second tap, normalised and truncated: the same blur for a plane of half the size.
Q15Taps chromaTaps(const FloatTaps& taps);

/// Whether a pyramid does this blur at half the size, and with which sigma it does so there.
constexpr bool blursAtHalfSize(double sigma, int width, int height) {
  return sigma > kSmallGaussSigma && width > 32 && height > 32;
}
double halfSizeSigma(double sigma);

/// What the first pass over 8-bit pairs hands on when taps that sum to more than 32768 take white
/// past 255: the whole value, or the value saturated at 255.
enum class PairExcess { kKept, kSaturated };

/// Convolves planes of the size of `src` with up to three channels; `dst` may be `src`. Both passes
/// round, and the output saturates. Between them, 8-bit pixels of one or three channels keep five
/// fraction bits, 8-bit pairs are whole numbers as `excess` says, and 16-bit samples saturate.
Status convolvePlane(Env* env, TaskRunner run, Plane<uint8_t> dst, Plane<const uint8_t> src,
                     int channels, const Q15Taps& taps, PairExcess excess = PairExcess::kKept);
Status convolvePlane(Env* env, TaskRunner run, Plane<uint16_t> dst, Plane<const uint16_t> src,
                     int channels, const Q15Taps& taps);

}  // namespace qf
