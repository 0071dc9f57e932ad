// The difference of two separable Gaussian blurs, a row at a time: the detail that the sharpness
// score sums up and the sharpening amplifies.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "engine/frame.h"
#include "quietframe/engine/image_func.h"

namespace qf {

/// The Q15 taps of a Gaussian, from the centre outwards.
template <int kRadius>
using HalfTaps = std::array<int16_t, kRadius + 1>;

template <int kRadius>
HalfTaps<kRadius> gaussianTaps(double sigma) {
  uint16_t all[2 * kRadius + 1];
  Qframe5ImageFunc_makeGaussKernelQ15(all, 2 * kRadius + 1, sigma);
  HalfTaps<kRadius> half;
  std::copy_n(all + kRadius, kRadius + 1, half.begin());
  return half;
}

/// Holds the last 2 * kRadius + 1 rows that were pushed, blurred horizontally. Blurred values have
/// `kFractionBits` bits below the sample's.
template <class Sample, int kRadius, int kFractionBits>
class BandPass {
 public:
  static constexpr int kRows = 2 * kRadius + 1;

  struct Taps {
    HalfTaps<kRadius> wide;
    HalfTaps<kRadius> narrow;

    Taps(double sigmaWide, double sigmaNarrow)
        : wide(gaussianTaps<kRadius>(sigmaWide)), narrow(gaussianTaps<kRadius>(sigmaNarrow)) {}
  };

  /// Rows are padded to whole vectors, and one vector is lost to their alignment.
  static int64_t scratchWords(int width) {
    return (2 * kRows + 1) * roundUp<int64_t>(width, kLanes<Words>) + 2 * kRadius + kLanes<Words>;
  }

  BandPass(const Taps& taps, int width, int16_t* scratch) : taps_(taps), width_(width) {
    const size_t misalignment = reinterpret_cast<uintptr_t>(scratch) % sizeof(WordVector);
    scratch += (sizeof(WordVector) - misalignment) / sizeof(int16_t);
    for (auto* rows : {&wide_, &narrow_}) {
      for (int16_t*& row : *rows) row = std::exchange(scratch, scratch + paddedWidth());
    }
    line_ = scratch + kRadius;
  }

  /// The row takes the place of the oldest one.
  void push(const Sample* row) {
    int16_t* line = line_;
    forEachVector(Words(), width_, [=](int x, auto step) QF_INLINE_LAMBDA {
      hn::StoreU(loadWords(step, row + x), Words(), line + x);
    });
    std::fill(line - kRadius, line, line[0]);
    std::fill(line + width_, line + paddedWidth() + kRadius, line[width_ - 1]);

    wide_ = rotated(wide_);
    narrow_ = rotated(narrow_);
    const Taps taps = taps_;
    int16_t* wide = wide_.back();
    int16_t* narrow = narrow_.back();
    for (int x = 0, end = width_; x < end; x += kLanes<Words>) {
      // The taps sum to 1, so a blur is the centre plus the weighted departures from it.
      const WordVector centre = hn::LoadU(Words(), line + x);
      std::array<WordVector, kRadius> departures;
      for (int i = 1; i <= kRadius; ++i) {
        const auto pair =
            hn::Add(hn::LoadU(Words(), line + x - i), hn::LoadU(Words(), line + x + i));
        departures[i - 1] = hn::Sub(pair, hn::Add(centre, centre));
      }
      hn::Store(blurAcross(centre, departures, taps.wide), Words(), wide + x);
      hn::Store(blurAcross(centre, departures, taps.narrow), Words(), narrow + x);
    }
  }

  /// Calls `body(x, step, detail)` along the middle row, with the narrow blur less the wide one.
  template <class Body>
  HWY_INLINE void forEachDetail(Body body) const {
    forEachVector(
        Words(), width_,
        [body, taps = taps_, wide = wide_, narrow = narrow_](int x, auto step) QF_INLINE_LAMBDA {
          body(x, step, hn::Sub(blurDown(narrow, x, taps.narrow), blurDown(wide, x, taps.wide)));
        });
  }

 private:
  using Ring = std::array<int16_t*, kRows>;

  int paddedWidth() const { return roundUp(width_, kLanes<Words>); }

  static Ring rotated(const Ring& rows) {
    Ring next;
    for (int i = 0; i < kRows; ++i) next[i] = rows[(i + 1) % kRows];
    return next;
  }

  static HWY_INLINE WordVector blurAcross(WordVector centre,
                                          const std::array<WordVector, kRadius>& departures,
                                          const HalfTaps<kRadius>& taps) {
    constexpr int kDroppedBits = 15 - kFractionBits;
    ProductSums<Words> sum(1 << (kDroppedBits - 1));
    sum.add(departures[0], departures[1], {taps[1], taps[2]});
    if constexpr (kRadius == 3) sum.add(departures[2], hn::Set(Words(), taps[3]));
    return hn::Add(hn::ShiftLeft<kFractionBits>(centre), sum.shiftedRight<kDroppedBits>());
  }

  /// Each tap's term is rounded on its own.
  static HWY_INLINE WordVector blurDown(const Ring& rows, int x, const HalfTaps<kRadius>& taps) {
    const Words d;
    WordVector sum = hn::MulFixedPoint15(hn::Load(d, rows[kRadius] + x), hn::Set(d, taps[0]));
    for (int i = 1; i <= kRadius; ++i) {
      const WordVector tap = hn::Set(d, taps[i]);
      auto pair = hn::Add(hn::Load(d, rows[kRadius - i] + x), hn::Load(d, rows[kRadius + i] + x));
      if constexpr (kSampleBits<Sample> + kFractionBits == 15) {
        // The pair needs the sign bit. Less 32768 it fits, and its term is less by the tap.
        pair = hn::Xor(pair, hn::SignBit(d));
        sum = hn::Add(sum, tap);
      }
      sum = hn::Add(sum, hn::MulFixedPoint15(pair, tap));
    }
    return sum;
  }

  Taps taps_;
  int width_;
  Ring wide_;
  Ring narrow_;
  int16_t* line_;  ///< The row in hand, with its edge samples repeated outwards.
};

/// The least width that the band-pass operations accept.
constexpr int kMinBandPassWidth = 7;

}  // namespace qf
