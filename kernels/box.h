// Box filters by running sums, at a cost that does not depend on the window. Samples beyond an edge
// repeat it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "kernels/two_pass.h"

namespace qf {

/// The window sum at position -1 of a line of `length` samples, `at(i)` being sample i. For floats
/// the order is part of the result; unsigned sums wrap.
template <class Sum, class At>
Sum firstWindowSum(int length, int radius, At at) {
  Sum sum = static_cast<Sum>(at(0)) * static_cast<Sum>(radius + 1);
  for (int i = 0; i < radius; ++i) sum += static_cast<Sum>(at(std::min(i, length - 1)));
  return sum;
}

/// dst[x] = scale(the window sum at x), for each channel of a row. Each step adds the sample that
/// enters before it subtracts the one that leaves.
template <class Sum, class Out, class In, class Scale>
void slideAlongRow(Out* dst, const In* src, int width, int channels, int radius, Scale scale) {
  for (int c = 0; c < channels; ++c) {
    const auto at = [=](int x) { return static_cast<Sum>(src[x * channels + c]); };
    Sum sum = firstWindowSum<Sum>(width, radius, at);
    const auto advance = [&](int x, Sum entering, Sum leaving) {
      // Integers may be summed in any order, and this one has the shorter chain.
      sum = std::is_integral_v<Sum> ? sum + (entering - leaving) : sum + entering - leaving;
      dst[x * channels + c] = scale(sum);
    };
    const int inner = std::max(width - radius, 0);  // From here on the last sample enters.
    int x = 0;
    for (; x < width && x <= radius; ++x) advance(x, at(x < inner ? x + radius : width - 1), at(0));
    for (; x < inner; ++x) advance(x, at(x + radius), at(x - radius - 1));
    for (; x < width; ++x) advance(x, at(width - 1), at(x - radius - 1));
  }
}

/// How a pass turns a window sum into a mean: (sum * (2^bits / size) + half) >> bits, the
/// reciprocal being truncated.
struct BoxScaling {
  int firstBits = 15;
  int secondBits = 15;
  bool rounds = true;  ///< Else no half is added.

  /// Whether no reciprocal truncates to 0.
  constexpr bool serves(int size) const { return size <= 1 << std::min(firstBits, secondBits); }
};

/// The means of squares of an odd `size`, on planes of the size of `src`; `dst` may be `src`. For
/// uint8_t, uint16_t, int32_t (whose sums wrap) and float (which ignores `scaling`).
template <class Sample>
Status boxBlurPlane(Env* env, BandRunner runBands, Plane<Sample> dst, Plane<const Sample> src,
                    int channels, int size, BoxScaling scaling);

/// The size of the same blur on chroma of half the size.
constexpr int chromaBoxSize(int size) { return ((size >> 1) + 1) | 1; }

}  // namespace qf
