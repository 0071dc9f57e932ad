// Bilinear samples along a line through the interior of a plane, a vector at a time.
#pragma once

#include <algorithm>
#include <array>
#include <cstdlib>

#include "kernels/plane.h"
#include "kernels/simd.h"
#include "kernels/warp_blocks.h"

namespace qf {

template <class Sample, int kChannels>
class LineSampler {
 public:
  explicit LineSampler(Plane<const Sample> src)
      : src_(src),
        endX_(src.width * kChannels < kWindowSamples ? 0 : endOfInterior(src.width)),
        endY_(endOfInterior(src.height)) {}

  /// Whether the positions of a vector fit one window, and few rows.
  static bool follows(WidePoint step) {
    return std::abs(step.x) <= 2 * kQ15One && std::abs(step.y) <= 2 * kQ15One;
  }

  /// Whether a position has neighbours to its right and below. In a plane that is narrower than a
  /// window, none counts.
  bool reaches(WidePoint p) const {
    return static_cast<uint64_t>(p.x) < endX_ && static_cast<uint64_t>(p.y) < endY_;
  }

  /// The sampler must follow the line's step, and reach its first and its last pixel.
  HWY_INLINE void sample(Sample* dst, WarpLine line, int count) const {
    const int first = line.start.y + kHalfQ7;
    const int last = first + line.step.y * (count - 1);
    const int row = std::min(first, last) >> 15;
    // Most lines keep to one pair of rows, and then no vector needs to find its own.
    if (std::max(first, last) >> 15 == row) {
      sampleLine<true>(dst, line, count, row);
    } else {
      sampleLine<false>(dst, line, count, row);
    }
  }

 private:
  /// Rounds the weights by moving the position: 128 for one sample is 0 for the next.
  static constexpr int kHalfQ7 = 128;

  /// With `kOneRowPair`, every position lies between `row` and the next.
  template <bool kOneRowPair>
  HWY_INLINE void sampleLine(Sample* dst, WarpLine line, int count, int row) const {
    const WindowLanes d;
    constexpr int kPixels = kLanes<WindowLanes> / kChannels;
    WarpPoint start = line.start + WarpPoint{kHalfQ7, kHalfQ7};
    const Axis across(line.step.x);
    const Axis down(line.step.y);
    const WarpPoint stride = line.step * kPixels;
    forEachVector(d, count * kChannels, [&](int x, auto step) QF_INLINE_LAMBDA {
      // From the first pixel of a vector to its last: the same for every whole vector.
      const WarpPoint reach = line.step * (step.count / kChannels - 1);
      const WarpPoint least = start + WarpPoint{std::min(reach.x, 0), std::min(reach.y, 0)};
      const int lowest = start.y + std::max(reach.y, 0);
      const WindowVector value =
          kOneRowPair
              ? sampleVector<true>(start, {least.x, row * kQ15One}, row * kQ15One, across, down)
              : sampleVector<false>(start, least, lowest, across, down);
      step.storeNarrowed(value, dst + x);
      start = start + stride;
    });
  }

  static uint32_t endOfInterior(int64_t size) {
    return static_cast<uint32_t>(
        std::max<int64_t>(std::min<int64_t>((size - 1) * kQ15One, INT32_MAX) - kHalfQ7, 0));
  }

  /// The multiples of a step, split at bit 8 so that they fit 16-bit lanes.
  struct Axis {
    HWY_INLINE explicit Axis(int step) {
      const WindowLanes d;
      const WindowVector pixel = hn::ShiftRight<kChannels - 1>(hn::Iota(d, 0));
      high = hn::Mul(pixel, hn::Set(d, static_cast<uint16_t>(step >> 8)));
      low = hn::Mul(pixel, hn::Set(d, step & 255));
    }

    HWY_INLINE WindowVector positionsQ7(int startQ15) const {
      const WindowLanes d;
      const WindowVector carry = hn::ShiftRight<8>(hn::Add(low, hn::Set(d, startQ15 & 255)));
      return hn::Add(hn::Add(high, hn::Set(d, startQ15 >> 8)), carry);
    }

    WindowVector high;
    WindowVector low;
  };

  /// The samples at two indices of each lane in a window of a row. An index beyond the window
  /// gives any value.
  struct Lookup {
#if HWY_TARGET == HWY_NEON && HWY_ARCH_ARM_V7
    // ARMv7 looks bytes up 8 at a time: narrow indices take no copies of the window.
    HWY_INLINE Lookup(WindowVector left, WindowVector right)
        : left_(vmovn_u16(left.raw)), right_(vmovn_u16(right.raw)) {}

    HWY_INLINE std::array<WindowVector, 2> operator()(const Sample* from) const {
      if constexpr (sizeof(Sample) == 1) {
        const uint8x16_t samples = vld1q_u8(from);
        const uint8x8x2_t window{{vget_low_u8(samples), vget_high_u8(samples)}};
        return {WindowVector(vmovl_u8(vtbl2_u8(window, left_))),
                WindowVector(vmovl_u8(vtbl2_u8(window, right_)))};
      } else {
        const SampleWindow<Sample> window(from);
        return {window[widened(left_)], window[widened(right_)]};
      }
    }

   private:
    static HWY_INLINE WindowVector widened(uint8x8_t index) {
      return WindowVector(vmovl_u8(index));
    }

    uint8x8_t left_;
    uint8x8_t right_;
#else
    HWY_INLINE Lookup(WindowVector left, WindowVector right) : left_(left), right_(right) {}

    HWY_INLINE std::array<WindowVector, 2> operator()(const Sample* from) const {
      const SampleWindow<Sample> window(from);
      return {window[left_], window[right_]};
    }

   private:
    WindowVector left_;
    WindowVector right_;
#endif
  };

  /// 0 in every lane of one channel; 0, 1, 0, 1 ... of two. Made from a constant, not stored.
  static HWY_INLINE WindowVector channelOfLanes() {
    const WindowLanes d;
    if constexpr (kChannels == 1) return hn::Zero(d);
    return hn::BitCast(d, hn::Set(hn::Repartition<uint32_t, WindowLanes>(), 0x00010000u));
  }

  static HWY_INLINE WindowVector weightQ15(WindowVector positionQ7) {
    return hn::And(hn::ShiftLeft<8>(positionQ7), hn::Set(WindowLanes(), kQ15One - 1));
  }

  /// Every source row that the positions touch is interpolated along x; each lane keeps its two.
  /// `least` is the least x and the least y of the lanes' positions, `lowest` their largest y.
  template <bool kOneRowPair>
  HWY_INLINE WindowVector sampleVector(WarpPoint start, WarpPoint least, int lowest,
                                       const Axis& across, const Axis& down) const {
    const WindowLanes d;
    const int column = std::min(least.x >> 15, src_.width - kWindowSamples / kChannels);
    const int row = least.y >> 15;
    const int furtherRows = kOneRowPair ? 0 : (lowest >> 15) - row;

    const WindowVector x = across.positionsQ7(start.x - column * kQ15One);
    const WindowVector channel = channelOfLanes();
    const WindowVector left = hn::Add(hn::ShiftLeft<kChannels - 1>(hn::ShiftRight<7>(x)), channel);
    const WindowVector right = hn::Add(left, hn::Set(d, kChannels));
    const WindowVector weight = weightQ15(x);
    const Lookup lookup(left, right);
    const auto along = [&](int index) QF_INLINE_LAMBDA {
      const auto [a, b] = lookup(src_.row(row + index) + column * kChannels);
      return lerpQ15<Sample>(a, b, weight);
    };

    WindowVector top = along(0);
    WindowVector bottom = along(1);
    const WindowVector y = down.positionsQ7(start.y - row * kQ15One);
    if (furtherRows > 0) {  // Kept apart, so that the usual vector skips the set-up of the loop.
      for (int index = 1; index <= furtherRows; ++index) {
        const auto lower = hn::Gt(y, hn::Set(d, index * kQ7One - 1));
        top = hn::IfThenElse(lower, bottom, top);
        bottom = hn::IfThenElse(lower, along(index + 1), bottom);
      }
    }
    return lerpQ15<Sample>(top, bottom, weightQ15(y));
  }

  Plane<const Sample> src_;
  uint32_t endX_;
  uint32_t endY_;
};

}  // namespace qf
