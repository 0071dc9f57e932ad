// Box filters by running sums, at a cost that does not depend on the window. Samples beyond an edge
// repeat it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "kernels/two_pass.h"

namespace qf {

/// How many of `radius` samples are added one by one. Integers take the repeats of the last sample
/// as one product, so that a window far beyond the line costs no more.
template <class Sum>
constexpr int stepsOfFirstSum(int length, int radius) {
  return std::is_integral_v<Sum> ? std::min(radius, length) : radius;
}

/// The window sum at position -1 of a line of `length` samples, `at(i)` being sample i. For floats
/// the order is part of the result; unsigned sums wrap.
template <class Sum, class At>
Sum firstWindowSum(int length, int radius, At at) {
  Sum sum = static_cast<Sum>(at(0)) * static_cast<Sum>(radius + 1u);
  const int steps = stepsOfFirstSum<Sum>(length, radius);
  for (int i = 0; i < steps; ++i) sum += static_cast<Sum>(at(std::min(i, length - 1)));
  if (steps < radius) sum += static_cast<Sum>(at(length - 1)) * static_cast<Sum>(radius - steps);
  return sum;
}

/// Integer rows are summed this many pixels at a time.
constexpr int kSumChunkPixels = 128;
constexpr int kMaxSumChannels = 3;

/// Turns `count` changes into running sums for each channel, going on from `carried`, which
/// receives the last sums. `changes` is a whole chunk; what lies beyond `count` is overwritten.
void accumulateChunk(uint32_t* changes, int count, int channels, uint32_t* carried);

/// slideAlongRow for integers, whose order is free: changes, sums and scaling are three vector
/// loops.
template <class Out, class In, class Scale>
void slideIntegers(Out* dst, const In* src, int width, int channels, int radius, Scale scale) {
  const auto at = [=](int64_t x, int c) -> uint32_t {
    return src[std::clamp<int64_t>(x, 0, width - 1) * channels + c];
  };
  uint32_t carried[kMaxSumChannels];
  for (int c = 0; c < channels; ++c) {
    carried[c] = firstWindowSum<uint32_t>(width, radius, [=](int x) { return at(x, c); });
  }
  // A longer window takes in and lets go the same samples: those at the ends.
  radius = std::min(radius, width);
  uint32_t sums[kSumChunkPixels * kMaxSumChannels] = {};
  for (int begin = 0; begin < width; begin += kSumChunkPixels) {
    const int end = std::min(begin + kSumChunkPixels, width);
    const int innerBegin = std::clamp(radius + 1, begin, end);
    const int innerEnd = std::clamp(width - radius, innerBegin, end);
    const auto changeClamped = [&](int64_t x) {
      for (int c = 0; c < channels; ++c) {
        sums[(x - begin) * channels + c] = at(x + radius, c) - at(x - radius - 1, c);
      }
    };
    for (int x = begin; x < innerBegin; ++x) changeClamped(x);
    for (int i = innerBegin * channels; i < innerEnd * channels; ++i) {
      sums[i - begin * channels] = static_cast<uint32_t>(src[i + radius * channels]) -
                                   static_cast<uint32_t>(src[i - (radius + 1) * channels]);
    }
    for (int x = innerEnd; x < end; ++x) changeClamped(x);

    const int count = (end - begin) * channels;
    accumulateChunk(sums, count, channels, carried);
    for (int i = 0; i < count; ++i) dst[begin * channels + i] = scale(sums[i]);
  }
}

/// dst[x] = scale(the window sum at x), for each of up to three channels of a row. `Sum` is
/// uint32_t or float; each step adds the sample that enters before it subtracts the one that
/// leaves.
template <class Sum, class Out, class In, class Scale>
void slideAlongRow(Out* dst, const In* src, int width, int channels, int radius, Scale scale) {
  if constexpr (std::is_integral_v<Sum>) {
    slideIntegers(dst, src, width, channels, radius, scale);
  } else {
    for (int c = 0; c < channels; ++c) {
      const auto at = [=](int x) { return src[x * channels + c]; };
      Sum sum = firstWindowSum<Sum>(width, radius, at);
      for (int x = 0; x < width; ++x) {
        sum = sum + at(x + std::min(radius, width - 1 - x)) - at(std::max(x - radius - 1, 0));
        dst[x * channels + c] = scale(sum);
      }
    }
  }
}

/// slideAlongRow down each column of a strip, whose width counts samples. `sums` has one for each,
/// and ends up with those of the last row. `dst` is apart from `src`.
template <class Sum, class Sample, class Scale>
void slideDownStrip(Plane<Sample> dst, Plane<const Sample> src, Sum* sums, int radius,
                    Scale scale) {
  using Factor = std::common_type_t<Sum, uint32_t>;
  for (int x = 0; x < src.width; ++x) sums[x] = src.data[x] * static_cast<Factor>(radius + 1u);
  const auto addRow = [=](int y, Factor times) {
    const Sample* const row = src.clampedRow(y);
    for (int x = 0; x < src.width; ++x) sums[x] += row[x] * times;
  };
  const int steps = stepsOfFirstSum<Sum>(src.height, radius);
  for (int y = 0; y < steps; ++y) addRow(y, 1);
  if (steps < radius) addRow(steps, radius - steps);

  for (int y = 0; y < src.height; ++y) {
    const Sample* const entering = src.row(y + std::min(radius, src.height - 1 - y));
    const Sample* const leaving = src.clampedRow(y - radius - 1);
    Sample* __restrict const to = dst.row(y);
    for (int x = 0; x < src.width; ++x) {
      sums[x] = sums[x] + static_cast<Sum>(entering[x]) - static_cast<Sum>(leaving[x]);
      to[x] = scale(sums[x]);
    }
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
Status boxBlurPlane(Env* env, TaskRunner run, Plane<Sample> dst, Plane<const Sample> src,
                    int channels, int size, BoxScaling scaling);

/// The size of the same blur on chroma of half the size.
constexpr int chromaBoxSize(int size) { return ((size >> 1) + 1) | 1; }

}  // namespace qf
