// Reading a row at evenly spaced Q15 positions, a vector of them at a time.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "foundation/math/integer.h"
#include "kernels/simd.h"

namespace qf {

/// The source distance between two destination pixels, Q15.
constexpr int64_t scaleStep(int64_t srcSize, int64_t dstSize) {
  return srcSize * kQ15One / dstSize;
}

/// centrePosition() times 2 * dstSize, before it is truncated.
constexpr int64_t centreNumerator(int64_t srcSize, int64_t dstSize, int64_t index) {
  return (2 * index * srcSize + srcSize - dstSize) * kQ15One;
}

/// The source position of the centre of destination pixel `index`, Q15, truncated toward zero.
constexpr int64_t centrePosition(int64_t srcSize, int64_t dstSize, int64_t index = 0) {
  return centreNumerator(srcSize, dstSize, index) / (2 * dstSize);
}

/// centrePosition of indices that mostly come one after another. The quotient moves on from the one
/// before by the step of the numerator, since ARMv7 divides 64 bits in a library call; an index
/// out of turn, or a negative numerator, which truncates toward zero, is divided afresh.
class CentrePositions {
 public:
  CentrePositions(int64_t srcSize, int64_t dstSize)
      : srcSize_(srcSize),
        dstSize_(dstSize),
        divisor_(2 * dstSize),
        stepQuotient_(2 * srcSize * kQ15One / divisor_),
        stepRemainder_(2 * srcSize * kQ15One % divisor_) {}

  int64_t at(int64_t index) {
    if (index == next_ && numerator_ >= 0) {
      numerator_ += 2 * srcSize_ * kQ15One;
      quotient_ += stepQuotient_;
      remainder_ += stepRemainder_;
      if (remainder_ >= divisor_) {
        remainder_ -= divisor_;
        ++quotient_;
      }
    } else {
      numerator_ = centreNumerator(srcSize_, dstSize_, index);
      quotient_ = numerator_ / divisor_;
      remainder_ = numerator_ % divisor_;
    }
    next_ = index + 1;
    return quotient_;
  }

 private:
  int64_t srcSize_;
  int64_t dstSize_;
  int64_t divisor_;
  int64_t stepQuotient_;
  int64_t stepRemainder_;
  int64_t next_ = -1;
  int64_t numerator_ = -1;
  int64_t quotient_ = 0;
  int64_t remainder_ = 0;
};

/// Visits positions `step` apart in rows of pixels of up to four samples.
class RowWalk {
 public:
  /// `taps` consecutive pixels are read at each position. Pixel j of a vector lies `offsetOf(j)`
  /// beyond the first, which is j * step or a rounding of it.
  template <class OffsetOf>
  RowWalk(int step, int channels, int taps, OffsetOf offsetOf) : step_(step) {
    const int reach = (kWindowSamples / channels - taps) * kQ15One;
    pixelsPerVector_ = std::min(kCount / channels, reach / step + 1);
    for (int lane = 0; lane < pixelsPerVector_ * channels; ++lane) {
      const int offset = offsetOf(lane / channels);
      index_[lane] = static_cast<uint16_t>((offset >> 15) * channels + lane % channels);
      fraction_[lane] = static_cast<uint16_t>(offset & (kQ15One - 1));
      channel_[lane] = static_cast<uint16_t>(lane % channels);
    }
  }

  RowWalk(int step, int channels, int taps)
      : RowWalk(step, channels, taps, [=](int pixel) { return pixel * step; }) {}

  /// The destination pixels [begin, end) of a row of `width`; pixel `begin` lies at `position`.
  struct Span {
    int begin;
    int end;
    int width;
    int64_t position;
  };

  /// Calls `body(x, step, tap, fraction)` for the samples from x on. `tap(k)` gives the source
  /// samples k pixels right of each position, the last pixel repeating. Positions must lie in the
  /// source. What the body stores beyond the span's end, up to the row's, is meaningless.
  template <int kChannels, class Sample, class Body>
  HWY_INLINE void run(const Sample* src, int srcWidth, Span span, Body body) const {
    int samples = srcWidth * kChannels;
    const int lastInWindow = std::min(samples, kWindowSamples) - kChannels;
    Sample padded[kWindowSamples];
    if (samples < kWindowSamples) {
      std::fill(std::copy_n(src, samples, padded), std::end(padded), Sample{});
      src = padded;
      samples = kWindowSamples;
    }

    const WindowLanes d;
    const WindowVector laneIndex = hn::LoadU(d, index_.data());
    const WindowVector laneFraction = hn::LoadU(d, fraction_.data());
    const WindowVector lastPixel = hn::Add(hn::Set(d, lastInWindow), hn::LoadU(d, channel_.data()));
    const auto visit = [=](int x, int64_t position, auto step) QF_INLINE_LAMBDA {
      const int first = static_cast<int>(position >> 15) * kChannels;
      const int base = std::min(first, samples - kWindowSamples);
      const SampleWindow<Sample> window(src + base);
      const WindowVector sum = hn::Add(hn::Set(d, position & (kQ15One - 1)), laneFraction);
      const WindowVector carry = hn::Mul(hn::ShiftRight<15>(sum), hn::Set(d, kChannels));
      const WindowVector index = hn::Add(hn::Add(laneIndex, hn::Set(d, first - base)), carry);
      const auto tap = [=](int k) QF_INLINE_LAMBDA {
        if (k == 0) return window[index];
        return window[hn::Min(hn::Add(index, hn::Set(d, k * kChannels)), lastPixel)];
      };
      body(x, step, tap, hn::And(sum, hn::Set(d, kQ15One - 1)));
    };

    const int advance = pixelsPerVector_ * kChannels;
    const int64_t stride = int64_t{pixelsPerVector_} * step_;
    const int end = span.end * kChannels;
    const int rowEnd = span.width * kChannels;
    const int wholeEnd = std::min(end, rowEnd - kCount + 1);
    int x = span.begin * kChannels;
    int64_t position = span.position;
    for (; x < wholeEnd; x += advance, position += stride) {
      visit(x, position, RowStep<true>{kCount});
    }
    for (; x < end; x += advance, position += stride) {
      visit(x, position, RowStep<false>{rowEnd - x});
    }
  }

 private:
  static constexpr int kCount = kLanes<WindowLanes>;

  int step_;
  int pixelsPerVector_;  ///< Fewer than fit when their positions would leave one window.
  std::array<uint16_t, kCount> index_{};
  std::array<uint16_t, kCount> fraction_{};
  std::array<uint16_t, kCount> channel_{};
};

/// Calls `body(x, step, widen)` for each half of a step over WindowLanes. `widen` gives that half
/// of a vector in 32-bit lanes.
template <class Step, class Body>
HWY_INLINE void forEachHalf(int x, Step step, Body body) {
  constexpr hn::RepartitionToWide<WindowLanes> d32;
  constexpr hn::Half<WindowLanes> half;
  constexpr int kHalf = kLanes<decltype(half)>;
  body(x, step, [=](WindowVector v) { return hn::PromoteTo(d32, hn::LowerHalf(half, v)); });
  body(x + kHalf, step.after(kHalf),
       [=](WindowVector v) { return hn::PromoteTo(d32, hn::UpperHalf(half, v)); });
}

}  // namespace qf
