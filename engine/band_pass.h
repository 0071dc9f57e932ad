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

/// A row as a fold along it reads it. NEON addresses take no index, so there the pointer moves on
/// with each vector, by itself: from one index GCC would rebuild it with an addition every vector.
/// Elsewhere it stays at the row's start and the column indexes it, which costs nothing.
template <class Element>
struct RowAt {
  static constexpr bool kMoving = HWY_TARGET == HWY_NEON;

  Element* row;

  /// The elements of column `x`, which the fold has reached.
  HWY_INLINE Element* at(int x) const { return kMoving ? row : row + x; }
  /// The row as the next vector reads it, `lanes` elements further on.
  HWY_INLINE RowAt next(int lanes) const {
    return kMoving ? RowAt{ownInduction(row + lanes)} : *this;
  }
};

/// Holds the last 2 * kRadius + 1 rows that were pushed, blurred horizontally. Blurred values have
/// `kFractionBits` bits below the sample's.
template <class Sample, int kRadius, int kFractionBits>
class BandPass {
  static_assert(kRadius >= 1 && kRadius <= 3);

 public:
  static constexpr int kRows = 2 * kRadius + 1;

  struct Taps {
    HalfTaps<kRadius> wide;
    HalfTaps<kRadius> narrow;

    Taps(double sigmaWide, double sigmaNarrow)
        : wide(gaussianTaps<kRadius>(sigmaWide)), narrow(gaussianTaps<kRadius>(sigmaNarrow)) {}
  };

  /// Each row holds, for each vector of columns, the wide blur together with the narrow one. Rows
  /// are padded to whole vectors, and one vector is lost to their alignment.
  static int64_t scratchWords(int width) {
    return kRows * 2 * roundUp<int64_t>(width, kLanes<Words>) + kLanes<Words>;
  }

  BandPass(const Taps& taps, int width, int16_t* scratch)
      : factors_(factorsOf(taps)), width_(width) {
    const size_t misalignment = reinterpret_cast<uintptr_t>(scratch) % sizeof(WordVector);
    scratch += (sizeof(WordVector) - misalignment) / sizeof(int16_t);
    for (int16_t*& row : ring_) row = std::exchange(scratch, scratch + 2 * paddedWidth());
  }

  /// The row takes the place of the oldest one. With kInRange the row holds no sample above the
  /// largest, and its samples go unclamped.
  template <bool kInRange = false>
  void push(const Sample* row) {
    ring_ = rotated(ring_);
    int16_t* newest = ring_.back();
    foldAcross<kInRange>(row, Nothing{},
                         [=](Nothing, int x, auto /*step*/, WordVector wide, WordVector narrow)
                             QF_INLINE_LAMBDA {
                               storeTogether(wide, narrow, newest + 2 * x);
                               return Nothing{};
                             });
  }

  /// Pushes the row, then calls `value = body(value, x, step, detail)` along the middle row, with
  /// the narrow blur less the wide one, and returns the last value. A value passed on is kept in
  /// registers, where one that a body updated by reference would go to memory with every store to
  /// the ring. kInRange is push()'s.
  template <bool kInRange = false, class T, class Body>
  HWY_INLINE T pushAndFoldDetail(const Sample* row, T value, Body body) {
    ring_ = rotated(ring_);
    const LaneFactors factors = factors_;
    if constexpr (RowAt<int16_t>::kMoving) {
      struct Carried {
        T value;
        Ring at;
      };
      return foldAcross<kInRange>(
                 row, Carried{value, ring_},
                 [=](Carried carried, int x, auto step, WordVector wide, WordVector narrow)
                     QF_INLINE_LAMBDA {
                       const WordVector detail = detailAt(factors, carried.at, wide, narrow);
                       for (int16_t*& at : carried.at) {
                         at = ownInduction(at + 2 * kLanes<Words>);
                       }
                       return Carried{body(carried.value, x, step, detail), carried.at};
                     })
          .value;
    } else {
      return foldAcross<kInRange>(
          row, value,
          [=, ring = ring_](T carried, int x, auto step, WordVector wide, WordVector narrow)
              QF_INLINE_LAMBDA {
                Ring at;
                for (int i = 0; i < kRows; ++i) at[i] = ring[i] + 2 * x;
                return body(carried, x, step, detailAt(factors, at, wide, narrow));
              });
    }
  }

 private:
  using Ring = std::array<int16_t*, kRows>;

  /// The first factor of each blur; its taps follow from the centre outwards.
  static constexpr int kWide = 0;
  static constexpr int kNarrow = 4;

  static LaneFactors factorsOf(const Taps& taps) {
    std::array<int16_t, 8> factors{};
    std::copy(taps.wide.begin(), taps.wide.end(), factors.begin() + kWide);
    std::copy(taps.narrow.begin(), taps.narrow.end(), factors.begin() + kNarrow);
    if constexpr (kBiased) {
      factors[kWide + kRadius + 1] = kBiasFactor;
      factors[kNarrow + kRadius + 1] = kBiasFactor;
    }
    return LaneFactors(factors);
  }

  int paddedWidth() const { return roundUp(width_, kLanes<Words>); }

  static Ring rotated(const Ring& rows) {
    Ring next;
    for (int i = 0; i < kRows; ++i) next[i] = rows[(i + 1) % kRows];
    return next;
  }

  struct Nothing {};

  /// Calls `value = blurred(value, x, step, wide, narrow)` for each vector of the row, with both
  /// blurs across it, and returns the last value. The samples beyond either end are the end's own.
  template <bool kInRange, class T, class Blurred>
  HWY_INLINE T foldAcross(const Sample* row, T value, Blurred blurred) const {
    constexpr int kLanesOf = kLanes<Words>;
    constexpr int kReach = kNeighbourhoodReach<kRadius, Sample>;
    const int width = width_;
    const LaneFactors factors = factors_;
    const auto blurAt = [=](T carried, int x, auto step, const Sample* at) QF_INLINE_LAMBDA {
      WordVector centre;
      std::array<WordVector, kRadius> pairs;
      loadNeighbourhood<kRadius>(at, kInRange ? UINT16_MAX : kMaxSample<Sample>, centre, pairs);
      std::array<WordVector, kRadius + 1 + kBiased> terms;
      terms[0] = centre;
      std::copy(pairs.begin(), pairs.end(), terms.begin() + 1);
      constexpr int kDroppedBits = 15 - kFractionBits;
      if constexpr (kBiased) {
        // -2^(kDroppedBits - 1) * 32767 is the rounding half less kBias << kDroppedBits.
        terms.back() = hn::Set(Words(), static_cast<int16_t>(-(1 << (kDroppedBits - 1))));
        return blurred(carried, x, step,
                       factors.template truncatedSumOfProducts<kDroppedBits, kWide>(terms),
                       factors.template truncatedSumOfProducts<kDroppedBits, kNarrow>(terms));
      }
      return blurred(carried, x, step,
                     factors.template roundedSumOfProducts<kDroppedBits, kWide>(terms),
                     factors.template roundedSumOfProducts<kDroppedBits, kNarrow>(terms));
    };
    // Near the ends, from a copy with the end samples repeated.
    const auto nearEnd = [=](T carried, int x) QF_INLINE_LAMBDA {
      Sample samples[kRadius + kReach];
      for (int i = 0; i < kRadius + kReach; ++i) {
        samples[i] = row[std::clamp(x - kRadius + i, 0, width - 1)];
      }
      if (x + kLanesOf <= width) {
        return blurAt(carried, x, RowStep<true>{kLanesOf}, samples + kRadius);
      }
      return blurAt(carried, x, RowStep<false>{width - x}, samples + kRadius);
    };
    value = nearEnd(value, 0);
    int x = kLanesOf;
    if constexpr (RowAt<const Sample>::kMoving) {
      // The loop moves where each vector's neighbourhood starts, which is where it loads. A row too
      // short for the loop makes `last` its start, which lies before `from`.
      const Sample* from = row + kLanesOf - kRadius;
      const Sample* const last = row + std::max(width - kReach - kRadius, 0);
      for (; from <= last; from = ownInduction(from + kLanesOf)) {
        value = blurAt(value, static_cast<int>(from - row) + kRadius, RowStep<true>{kLanesOf},
                       from + kRadius);
      }
      x = static_cast<int>(from - row) + kRadius;
    } else {
      for (; x <= width - kReach; x += kLanesOf) {
        value = blurAt(value, x, RowStep<true>{kLanesOf}, row + x);
      }
    }
    for (; x < width; x += kLanesOf) value = nearEnd(value, x);
    return value;
  }

  /// Keeps the newest row's blurs at the last of `at`, and gives the narrow blur less the wide one
  /// down the rows there.
  static HWY_INLINE WordVector detailAt(const LaneFactors& factors, const Ring& at, WordVector wide,
                                        WordVector narrow) {
    storeTogether(wide, narrow, at.back());
    std::array<WordVector, kRows> wideRows, narrowRows;
    for (int i = 0; i + 1 < kRows; ++i) loadTogether(at[i], wideRows[i], narrowRows[i]);
    wideRows.back() = wide;
    narrowRows.back() = narrow;
    return hn::Sub(blurDown<kNarrow>(factors, narrowRows), blurDown<kWide>(factors, wideRows));
  }

  /// Each tap's term is rounded on its own.
  template <int kFirst>
  static HWY_INLINE WordVector blurDown(const LaneFactors& factors,
                                        const std::array<WordVector, kRows>& rows) {
    const Words d;
    WordVector centre = rows[kRadius];
    if constexpr (kBiased) centre = hn::Add(centre, hn::Set(d, kBias));
    WordVector sum = factors.template mulFixedPoint15<kFirst>(centre);
    [&]<int... kDistance>(std::integer_sequence<int, kDistance...>) QF_INLINE_LAMBDA {
      ((sum = hn::Add(sum, pairTerm<kFirst + kDistance + 1>(factors, rows[kRadius - kDistance - 1],
                                                            rows[kRadius + kDistance + 1]))),
       ...);
    }
    (std::make_integer_sequence<int, kRadius>());
    if constexpr (kPairNeedsSignBit) {
      // Each pair's term was made less by its tap.
      int taps = 0;
      for (int i = 1; i <= kRadius; ++i) taps += factors[kFirst + i];
      sum = hn::Add(sum, hn::Set(d, static_cast<int16_t>(taps)));
    }
    return sum;
  }

  /// A pair needs the sign bit. Less 32768 it fits, and its term is less by the tap.
  static constexpr bool kPairNeedsSignBit = kSampleBits<Sample> + kFractionBits == 15;

  /// Where a pair needs the sign bit, x86 keeps the blurs less kBias, so that a pair of them is
  /// less 32768 as it is summed; the centre gets kBias back. The horizontal blur takes kBias off
  /// with its rounding, in a product of its own by the factor kBiasFactor, which the factors of
  /// either blur leave a place for. NEON rounds as it narrows and keeps the blurs as they are.
  static constexpr bool kBiased = kPairNeedsSignBit && HWY_TARGET != HWY_NEON && kRadius <= 2;
  static constexpr int16_t kBias = 16384;
  static constexpr int16_t kBiasFactor = 32767;

  template <int kTap>
  static HWY_INLINE WordVector pairTerm(const LaneFactors& factors, WordVector a, WordVector b) {
    auto pair = hn::Add(a, b);
    if constexpr (kPairNeedsSignBit && !kBiased) pair = hn::Xor(pair, hn::SignBit(Words()));
    return factors.template mulFixedPoint15<kTap>(pair);
  }

  LaneFactors factors_;
  int width_;
  Ring ring_;
};

/// The least width that the band-pass operations accept.
constexpr int kMinBandPassWidth = 7;

}  // namespace qf
