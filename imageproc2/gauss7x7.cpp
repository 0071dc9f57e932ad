// The "7x7" Gaussian. Its outer taps are 0, so its radius is 2. As the taps sum to 1, a result is
// the centre plus the weighted amounts by which each pair of neighbours exceeds it twice over: two
// products instead of three. Values between the passes are Q5.
#include "imageproc2/gauss7x7.h"

#include "foundation/math/arm_semantics.h"
#include "foundation/memory/allocate.h"
#include "imageproc2/planes.h"
#include "kernels/band_neighbourhood.h"
#include "kernels/gauss.h"
#include "kernels/simd.h"

using namespace qf;

namespace {

constexpr int kRadius = 2;
constexpr int kMinRowsPerBand = 10;

/// The Q15 weights at the distances 1 and 2.
struct Taps {
  int inner;
  int outer;

  /// Both, for 16-bit lanes.
  LaneFactors factors() const {
    return LaneFactors({static_cast<int16_t>(inner), static_cast<int16_t>(outer)});
  }

  /// The centre's own weight, what the others leave of one.
  int centre() const { return kQ15One - 2 * (inner + outer); }

  /// The centre's weight and both others, for 16-bit lanes. The centre's must be below one.
  LaneFactors allFactors() const {
    return LaneFactors(
        {static_cast<int16_t>(centre()), static_cast<int16_t>(inner), static_cast<int16_t>(outer)});
  }
};

Taps tapsOf(double sigma) {
  const double inner = gaussianWeight(1, sigma);
  const double outer = gaussianWeight(2, sigma);
  const double sum = outer + inner + 1 + inner + outer;
  return {toInt32(inner * kQ15One / sum + 0.5), toInt32(outer * kQ15One / sum + 0.5)};
}

template <class V>
struct Differences {
  /// `at(k)` loads the values at distance k.
  template <class At>
  HWY_INLINE explicit Differences(At at) : centre(at(0)) {
    const V twice = hn::Add(centre, centre);
    inner = hn::Sub(hn::Add(at(-1), at(1)), twice);
    outer = hn::Sub(hn::Add(at(-2), at(2)), twice);
  }

  /// From the sums of the pairs of neighbours at the distances 1 and 2.
  HWY_INLINE Differences(V centreValue, V nearPair, V farPair) : centre(centreValue) {
    const V twice = hn::Add(centre, centre);
    inner = hn::Sub(nearPair, twice);
    outer = hn::Sub(farPair, twice);
  }

  V centre;
  V inner;
  V outer;
};

/// (inner * taps.inner + outer * taps.outer + kBias) >> kShift. 16-bit lanes saturate, and take
/// no bias but a half.
template <int kShift, int kBias, class V>
HWY_INLINE V weigh(V inner, V outer, Taps taps, const LaneFactors& factors) {
  using D = hn::DFromV<V>;
  const D d;
  if constexpr (sizeof(hn::TFromD<D>) == 2) {
    static_assert(kBias == 0 || kBias == 1 << (kShift - 1));
    const std::array<V, 2> terms{inner, outer};
    if constexpr (kBias == 0) return factors.template truncatedSumOfProducts<kShift, 0>(terms);
    if constexpr (kBias != 0) return factors.template roundedSumOfProducts<kShift, 0>(terms);
  } else {
    const V sum =
        hn::Add(hn::Mul(inner, hn::Set(d, taps.inner)), hn::Mul(outer, hn::Set(d, taps.outer)));
    return hn::ShiftRight<kShift>(hn::Add(sum, hn::Set(d, kBias)));
  }
}

template <class Sample>
using Q5 = std::conditional_t<sizeof(Sample) == 1, int16_t, int32_t>;

/// A row reads two rows on either side. In place every band keeps the rows that it reads of its
/// neighbours before any band writes; of a source that nothing writes a band reads the rows below
/// it when it comes to them.
constexpr Reach kApart{.above = kRadius, .below = kRadius};
constexpr Reach kInPlace{.above = kRadius, .below = kRadius, .inPlace = true};

template <class Sample, Reach kShape = kApart>
using Ring = BandRing<kShape, Q5<Sample>>;

/// The bands are as many as the workers, no shorter than kMinRowsPerBand, and no more than the
/// scratch of kGauss7x7BytesPerColumn to a column holds.
constexpr Neighbourhood kGauss7x7{
    .reach = kInPlace, .rule = ceilingSplit, .leastRowsPerBand = kMinRowsPerBand};

/// The sample and the sums of the neighbours at the distances 1 and 2 of two vectors of byte
/// columns from `at` on, apart as the even columns and the odd ones. NEON takes the columns apart
/// as it loads them, and then the neighbours of 16 columns slide out of two vectors, where in order
/// they take four. Reads at - 2 to at + kReach - 1.
struct ApartNeighbourhoods {
  using V = hn::Vec<Full<int16_t>>;
  static constexpr int kReach = 2 * kLanes<Full<uint8_t>> - 2;

  HWY_INLINE explicit ApartNeighbourhoods(const uint8_t* at) {
    const Full<uint8_t> d8;
    const hn::Half<decltype(d8)> h8;
    const Full<int16_t> d16;
    hn::Vec<decltype(d8)> evens;  // at[2j - 2]
    hn::Vec<decltype(d8)> odds;   // at[2j - 1]
    hn::LoadInterleaved2(d8, at - 2, evens, odds);
    const auto slid = [&]<int kBy>(hn::Vec<decltype(d8)> v) QF_INLINE_LAMBDA {
      if constexpr (kBy == 0) return hn::LowerHalf(h8, v);
      if constexpr (kBy != 0) {
        return hn::CombineShiftRightBytes<kBy>(h8, hn::UpperHalf(h8, v), hn::LowerHalf(h8, v));
      }
    };
    const auto widened = [&](auto bytes) QF_INLINE_LAMBDA { return hn::PromoteTo(d16, bytes); };
    const auto e0 = slid.template operator()<0>(evens);
    const auto e1 = slid.template operator()<1>(evens);
    const auto e2 = slid.template operator()<2>(evens);
    const auto o0 = slid.template operator()<0>(odds);
    const auto o1 = slid.template operator()<1>(odds);
    const auto o2 = slid.template operator()<2>(odds);
    even = {widened(e1), widenedSum(o0, o1), widenedSum(e0, e2)};
    odd = {widened(o1), widenedSum(e1, e2), widenedSum(o0, o2)};
  }

  /// The sample, the near pair's sum and the far pair's.
  std::array<V, 3> even;
  std::array<V, 3> odd;
};

/// kChannels is the channel count where it is known, 0 where it is `anyChannels`.
template <class Sample, int kChannels>
void filterRowOf(Q5<Sample>* dst, const Sample* src, int width, int anyChannels, Taps taps) {
  const int channels = kChannels > 0 ? kChannels : anyChannels;
  const Full<Q5<Sample>> d;
  constexpr int kLanesOf = kLanes<decltype(d)>;
  const LaneFactors factors = taps.factors();
  const int left = std::min(kRadius, width);
  const int right = std::max(width - kRadius, left);
  const auto result = [=](const Differences<hn::Vec<decltype(d)>>& n) QF_INLINE_LAMBDA {
    if constexpr (sizeof(Sample) == 1 && HWY_TARGET != HWY_NEON) {
      // 64 * centre + floor(sum / 2^9) is twice the result, plus one where the sum's half rounds
      // up: an average with 0 halves it and rounds, where a bias would take a sum of its own. It
      // lies within 0 and 2^15, as the sum is at least -2^15 * centre.
      const hn::RebindToUnsigned<decltype(d)> du;
      const auto twice =
          hn::Add(hn::ShiftLeft<6>(n.centre), weigh<9, 0>(n.inner, n.outer, taps, factors));
      return hn::BitCast(d, hn::AverageRound(hn::BitCast(du, twice), hn::Zero(du)));
    } else {
      return hn::Add(hn::ShiftLeft<5>(n.centre),
                     weigh<10, 1 << 9>(n.inner, n.outer, taps, factors));
    }
  };
  int begin = left;
  if constexpr (sizeof(Sample) == 1 && HWY_TARGET == HWY_NEON) {
    // With NEON a plane of bytes slides each vector's neighbours out of one load, and the sum
    // takes the centre by its own weight, which gives the same: 32 * centre is whole in Q15.
    constexpr int kReach = kNeighbourhoodReach<kRadius, Sample>;
    const LaneFactors all = taps.allFactors();
    const bool byCentre = channels == 1 && taps.centre() < kQ15One;
    // Two vectors a step, of the even and the odd columns, stored back in order.
    const int lastApart =
        byCentre ? std::min(width - ApartNeighbourhoods::kReach, right - 2 * kLanesOf) : begin - 1;
    if (begin <= lastApart) {
      const int steps = (lastApart - begin) / (2 * kLanesOf) + 1;
      const Sample* from = src + begin;
      Q5<Sample>* to = dst + begin;
      for (int step = 0; step < steps; ++step) {
        const ApartNeighbourhoods n(from);
        hn::StoreInterleaved2(all.roundedSumOfProducts<10, 0>(n.even),
                              all.roundedSumOfProducts<10, 0>(n.odd), d, to);
        from += 2 * kLanesOf;
        to += 2 * kLanesOf;
      }
      begin += steps * 2 * kLanesOf;
    }
    const int last = byCentre ? std::min(width - kReach, right - kLanesOf) : begin - 1;
    for (; begin <= last; begin += kLanesOf) {
      hn::Vec<decltype(d)> centre;
      std::array<hn::Vec<decltype(d)>, kRadius> pairs;
      loadNeighbourhood<kRadius>(src + begin, 255, centre, pairs);
      hn::StoreU(all.roundedSumOfProducts<10, 0>(std::array{centre, pairs[0], pairs[1]}), d,
                 dst + begin);
    }
  }
  const auto filterVector = [=](int x, auto step) QF_INLINE_LAMBDA {
    step.store(result(Differences<hn::Vec<decltype(d)>>([=](int k) QF_INLINE_LAMBDA {
                 return step.loadWidened(d, src + x + k * channels);
               })),
               d, dst + x);
  };
  if (sizeof(Sample) == 1 && HWY_TARGET != HWY_NEON && (right - begin) * channels >= 2 * kLanesOf) {
    // Two vectors a step, for half the steps.
    coverWithSteps<2 * kLanesOf>(begin * channels, right * channels, [=](int x) QF_INLINE_LAMBDA {
      filterVector(x, RowStep<true>{kLanesOf});
      filterVector(x + kLanesOf, RowStep<true>{kLanesOf});
    });
  } else {
    coverWithVectors(d, begin * channels, right * channels, filterVector);
  }

  const auto filterClamped = [=](int x) {
    for (int c = 0; c < channels; ++c) {
      const auto at = [=](int k) { return src[std::clamp(x + k, 0, width - 1) * channels + c]; };
      const int sum =
          taps.inner * (at(-1) + at(1) - 2 * at(0)) + taps.outer * (at(-2) + at(2) - 2 * at(0));
      dst[x * channels + c] = static_cast<Q5<Sample>>((at(0) << 5) + roundingShift<10>(sum));
    }
  };
  for (int x = 0; x < left; ++x) filterClamped(x);
  for (int x = right; x < width; ++x) filterClamped(x);
}

/// Rows of 16-bit samples below kPackedLimit, as 10-bit frames have, keep their Q5 values in 16
/// bits, less kPackedOffset: the pairs' sums then fit signed 16-bit lanes as they are, as do the
/// results of both passes, and the products their sums of pairs. Such a row fills the first half of
/// its ring row, and the ring row's last element says so: no row of 32-bit values, which lie within
/// 0 and 2^21, holds it.
constexpr int kPackedLimit = 1024;
constexpr int kPackedOffset = 1 << 14;
constexpr int32_t kPackedMark = -1;
/// The most channels whose edges filterPackedRow pads.
constexpr int kPackedChannels = 2;

bool isPacked(const int32_t* row, int length) {
  return length >= 2 && row[length - 1] == kPackedMark;
}

const int16_t* packedValues(const int32_t* row) { return reinterpret_cast<const int16_t*>(row); }

/// The packed values of a vector of samples from `at`, which reads its neighbours `step` apart.
HWY_INLINE hn::Vec<Full<int16_t>> packedVector(const int16_t* at, int step, Taps taps,
                                               const LaneFactors& factors) {
  const Full<int16_t> d;
  const auto near = hn::Add(hn::LoadU(d, at - step), hn::LoadU(d, at + step));
  const auto far = hn::Add(hn::LoadU(d, at - 2 * step), hn::LoadU(d, at + 2 * step));
  const auto centre = hn::LoadU(d, at);
#if HWY_TARGET == HWY_NEON
  // NEON's narrowing shift rounds by itself, and the offset follows it.
  (void)taps;
  return hn::Sub(factors.roundedSumOfProducts<10, 0>(std::array{centre, near, far}),
                 hn::Set(d, kPackedOffset));
#else
  // 512 * -32767 is the rounding half less kPackedOffset * 2^10, in the far pair's products. The
  // centre comes second, where its interleaving may take it straight from memory.
  static_assert(512 * -32767 == 512 - (kPackedOffset << 10));
  (void)factors;
  ProductSums<decltype(d)> sums(0);
  sums.add(near, centre, {taps.inner, taps.centre()});
  sums.add(far, hn::Set(d, 512), {taps.outer, -32767});
  return sums.template shiftedRight<10>();
#endif
}

/// Filters a row of 16-bit samples into packed values, and marks it packed, when all its samples
/// lie below kPackedLimit; else returns false, and what it wrote is to be overwritten. kChannels is
/// the channel count where it is known, 0 where it is `anyChannels`.
template <int kChannels>
bool filterPackedRow(int32_t* dst, const uint16_t* src, int width, int anyChannels, Taps taps) {
  const int channels = kChannels > 0 ? kChannels : anyChannels;
  const Full<int16_t> d;
  constexpr int kLanesOf = kLanes<decltype(d)>;
  const int length = width * channels;
  const int edge = kRadius * channels;
  if (taps.centre() >= kQ15One || channels > kPackedChannels || width <= 2 * kRadius ||
      length - 2 * edge < kLanesOf) {
    return false;
  }
  int16_t* const to = reinterpret_cast<int16_t*>(dst);
  const int16_t* const from = reinterpret_cast<const int16_t*>(src);
  const LaneFactors all = taps.allFactors();
  const auto filterVector = [=](int x) QF_INLINE_LAMBDA {
    hn::StoreU(packedVector(from + x, channels, taps, all), d, to + x);
    return hn::LoadU(d, from + x);
  };
  // The first and the last vector take their samples from a copy with the edge pixels repeated
  // beyond the row, which the copy's two loads cover as the row is at least a vector and both
  // edges long.
  std::array<int16_t, kLanesOf + 2 * kRadius * kPackedChannels> padded;
  const auto filterPadded = [&](int x) QF_INLINE_LAMBDA {
    hn::StoreU(packedVector(padded.data() + edge, channels, taps, all), d, to + x);
    return hn::LoadU(d, from + x);
  };
  // Every sample is the centre of a vector, so their union bounds the row. A row of wider samples
  // mostly shows so in its first vector, which is looked at by itself.
  const hn::RebindToUnsigned<decltype(d)> du;
  const auto isSmall = [=](hn::Vec<decltype(d)> v) QF_INLINE_LAMBDA {
    return hn::AllTrue(du, hn::Lt(hn::BitCast(du, v), hn::Set(du, kPackedLimit)));
  };
  hn::StoreU(hn::LoadU(d, from), d, padded.data() + edge);
  hn::StoreU(hn::LoadU(d, from + edge), d, padded.data() + 2 * edge);
  const auto repeat = [&](int16_t* at, const int16_t* pixel) QF_INLINE_LAMBDA {
    for (int k = 0; k < kRadius; ++k) std::copy_n(pixel, channels, at + k * channels);
  };
  repeat(padded.data(), from);
  auto seen = filterPadded(0);
  if (!isSmall(seen)) return false;
  const int last = length - edge - kLanesOf;
  for (int x = kLanesOf; x < last; x += kLanesOf) seen = hn::Or(seen, filterVector(x));
  seen = hn::Or(seen, filterVector(last));
  const int tail = length - kLanesOf;
  hn::StoreU(hn::LoadU(d, from + tail - edge), d, padded.data());
  hn::StoreU(hn::LoadU(d, from + tail), d, padded.data() + edge);
  repeat(padded.data() + kLanesOf + edge, from + length - channels);
  seen = hn::Or(seen, filterPadded(tail));
  const bool small = isSmall(seen);
  if (small) dst[length - 1] = kPackedMark;
  return small;
}

/// A single channel, as most rows have, with the edges and the steps made for it.
template <class Sample>
void filterRow(Q5<Sample>* dst, const Sample* src, int width, int channels, Taps taps) {
  if constexpr (sizeof(Sample) == 2) {
    if (channels == 1 ? filterPackedRow<1>(dst, src, width, 1, taps)
                      : filterPackedRow<0>(dst, src, width, channels, taps)) {
      return;
    }
  }
  if (channels == 1) return filterRowOf<Sample, 1>(dst, src, width, 1, taps);
  filterRowOf<Sample, 0>(dst, src, width, channels, taps);
}

/// The column pass in lanes of the Q5 values' size, where `load(k, x, step)` gives those of row k.
template <class Sample, class Load>
HWY_INLINE void filterColumnsOf(Sample* dst, int count, Taps taps, Load load) {
  const Full<Q5<Sample>> d;
  const LaneFactors factors = taps.factors();
  coverWithVectors(d, 0, count, [=](int x, auto step) QF_INLINE_LAMBDA {
    const Differences<hn::Vec<decltype(d)>> n([&](int k)
                                                  QF_INLINE_LAMBDA { return load(k, x, step); });
    hn::Vec<decltype(d)> change;
    if constexpr (sizeof(Sample) == 1) {
      change = weigh<15, 0>(n.inner, n.outer, taps, factors);
    } else if constexpr (HWY_ARCH_X86) {
      // The products would take 36 bits. Each difference is 2^15 * high + low, with low in 15
      // bits: the two differences' lows fit the halves of a lane, as do their highs, and a pair
      // product sums each pair's products.
      const hn::Repartition<int16_t, decltype(d)> halves;
      const auto paired = [=](hn::Vec<decltype(d)> inner,
                              hn::Vec<decltype(d)> outer) QF_INLINE_LAMBDA {
        return hn::OddEven(hn::BitCast(halves, outer), hn::BitCast(halves, inner));
      };
      const auto lows =
          hn::And(paired(n.inner, hn::ShiftLeft<16>(n.outer)), hn::Set(halves, int16_t{0x7FFF}));
      // The high half of outer << 1 is outer >> 15.
      const auto highs = paired(hn::ShiftRight<15>(n.inner), hn::ShiftLeft<1>(n.outer));
      const auto weights = hn::BitCast(halves, hn::Set(d, taps.outer << 16 | taps.inner));
      auto unused = hn::Zero(d);
      const auto lowSum = hn::ReorderWidenMulAccumulate(d, lows, weights, hn::Zero(d), unused);
      const auto highSum = hn::ReorderWidenMulAccumulate(d, highs, weights, hn::Zero(d), unused);
      change = hn::Add(highSum, hn::ShiftRight<15>(lowSum));
    } else {
      // The products would take 36 bits, so the low bytes go by themselves.
      const auto byte = hn::Set(d, 255);
      const auto low = weigh<8, 0>(hn::And(n.inner, byte), hn::And(n.outer, byte), taps, factors);
      const auto high =
          weigh<0, 0>(hn::ShiftRight<8>(n.inner), hn::ShiftRight<8>(n.outer), taps, factors);
      change = hn::ShiftRight<7>(hn::Add(high, low));
    }
    if constexpr (sizeof(Sample) == 1) {
      step.store(roundingShiftToBytes<5>(hn::Add(n.centre, change)),
                 hn::Rebind<uint8_t, decltype(d)>(), dst + x);
    } else {
      step.storeNarrowed(roundingShift<5>(hn::Add(n.centre, change)), dst + x);
    }
  });
}

/// The column pass of packed rows. As the values are kept less 2^14, each pair's sum comes less
/// 2^15, which fits a signed lane, and a fourth product of -2^15 puts back what the offsets took,
/// with the rounding half of the final shift by 20: a third fewer products than the five rows by
/// themselves. The results lie within 0 and 32 * kPackedLimit, so no lane saturates.
HWY_INLINE void filterPackedColumns(uint16_t* dst, const Ring<uint16_t>::Window& rows, int count,
                                    Taps taps) {
  const Full<int16_t> d;
  // The offsets take kPackedOffset * (centre + 2 * (inner + outer)), which is 2^29, and the half
  // is 2^19: 2^15 * (2^14 + 16) in all.
  constexpr int kRestored = (1 << 14) + 16;
  static_assert(kPackedOffset << 15 == 1 << 29);
  const auto offset = hn::Set(d, INT16_MIN);
  const std::array<const int16_t*, 5> from{packedValues(rows[-2]), packedValues(rows[-1]),
                                           packedValues(rows[0]), packedValues(rows[1]),
                                           packedValues(rows[2])};
#if HWY_TARGET == HWY_NEON
  const LaneFactors factors({static_cast<int16_t>(taps.centre()), static_cast<int16_t>(taps.inner),
                             static_cast<int16_t>(taps.outer), static_cast<int16_t>(-kRestored)});
#endif
  coverWithVectors(d, 0, count, [=](int x, auto step) QF_INLINE_LAMBDA {
    const auto at = [=](int k) QF_INLINE_LAMBDA { return step.load(d, from[k + kRadius] + x); };
    const auto near = hn::Add(at(-1), at(1));
    const auto far = hn::Add(at(-2), at(2));
#if HWY_TARGET == HWY_NEON
    const auto result = hn::ShiftRight<5>(
        factors.truncatedSumOfProducts<15, 0>(std::array{at(0), near, far, offset}));
#else
    // The centre second, where its interleaving may take it straight from memory.
    ProductSums<decltype(d)> sums(0);
    sums.add(near, at(0), {taps.inner, taps.centre()});
    sums.add(far, offset, {taps.outer, -kRestored});
    const auto result = sums.template shiftedRight<20>();
#endif
    step.store(hn::BitCast(Full<uint16_t>(), result), Full<uint16_t>(), dst + x);
  });
}

template <class Sample>
void filterColumns(Sample* dst, const typename Ring<Sample>::Window& rows, int count, Taps taps) {
  const Full<Q5<Sample>> d;
  if constexpr (sizeof(Sample) == 1 && HWY_TARGET == HWY_NEON) {
    // The centre by its own weight: centre + floor(change) is floor(all / 2^15), as the centre's
    // 2^15 times is whole. No lane saturates, since the results lie within the samples' range.
    if (taps.centre() < kQ15One && count >= 2 * kLanes<decltype(d)>) {
      // Two vectors a step, of the even and the odd columns, taken apart as they are loaded and
      // put back together as they are stored.
      const LaneFactors all = taps.allFactors();
      const hn::Rebind<uint8_t, decltype(d)> bytes;
      const auto step = [=](uint8_t* to, auto... rowsFrom) QF_INLINE_LAMBDA {
        const std::array from{rowsFrom...};
        std::array<hn::Vec<decltype(d)>, 5> evens;
        std::array<hn::Vec<decltype(d)>, 5> odds;
        for (int k = 0; k < 5; ++k) hn::LoadInterleaved2(d, from[k], evens[k], odds[k]);
        const auto result = [&](const auto& at) QF_INLINE_LAMBDA {
          const std::array terms{at[2], hn::Add(at[1], at[3]), hn::Add(at[0], at[4])};
          return roundingShiftToBytes<5>(all.truncatedSumOfProducts<15, 0>(terms));
        };
        hn::StoreInterleaved2(result(evens), result(odds), bytes, to);
      };
      walkSteps<2 * kLanes<decltype(d)>>(count, step, dst, rows[-2], rows[-1], rows[0], rows[1],
                                         rows[2]);
      return;
    }
    if (taps.centre() < kQ15One) {
      const LaneFactors all = taps.allFactors();
      coverWithVectors(d, 0, count, [=](int x, auto step) QF_INLINE_LAMBDA {
        const auto at = [&](int k) QF_INLINE_LAMBDA { return step.load(d, rows[k] + x); };
        const std::array terms{at(0), hn::Add(at(-1), at(1)), hn::Add(at(-2), at(2))};
        step.store(roundingShiftToBytes<5>(all.truncatedSumOfProducts<15, 0>(terms)),
                   hn::Rebind<uint8_t, decltype(d)>(), dst + x);
      });
      return;
    }
  }
  const LaneFactors factors = taps.factors();
  if constexpr (sizeof(Sample) == 1 && HWY_TARGET != HWY_NEON) {
    if (count >= 2 * kLanes<decltype(d)>) {
      // Two vectors a step, packed into one of bytes.
      const auto result = [=](int x) QF_INLINE_LAMBDA {
        const Differences<hn::Vec<decltype(d)>> n(
            [&](int k) QF_INLINE_LAMBDA { return hn::LoadU(d, rows[k] + x); });
        return roundingShiftSigned<5>(
            hn::Add(n.centre, weigh<15, 0>(n.inner, n.outer, taps, factors)));
      };
      coverWithSteps<2 * kLanes<decltype(d)>>(0, count, [=](int x) QF_INLINE_LAMBDA {
        hn::StoreU(saturatedBytes(result(x), result(x + kLanes<decltype(d)>)), Full<uint8_t>(),
                   dst + x);
      });
      return;
    }
  }
  if constexpr (sizeof(Sample) == 2) {
    // Mostly all rows are packed or none, which is told before any row's kind is kept.
    const auto packedAt = [&](int k) { return isPacked(rows[k], count); };
    if (packedAt(0) && packedAt(-1) && packedAt(1) && packedAt(-2) && packedAt(2)) {
      return filterPackedColumns(dst, rows, count, taps);
    }
    std::array<bool, 2 * kRadius + 1> isPackedRow{};
    int packed = 0;
    for (int k = -kRadius; k <= kRadius; ++k) {
      isPackedRow[k + kRadius] = packedAt(k);
      packed += isPackedRow[k + kRadius];
    }
    if (packed > 0) {
      // Rows of both kinds, where the samples cross kPackedLimit: each row is loaded as it is kept.
      return filterColumnsOf(dst, count, taps, [=](int k, int x, auto step) {
        if (isPackedRow[k + kRadius]) {
          return hn::Add(step.loadWidened(d, packedValues(rows[k]) + x), hn::Set(d, kPackedOffset));
        }
        return step.load(d, rows[k] + x);
      });
    }
  }
  filterColumnsOf(dst, count, taps, [=](int k, int x, auto step) QF_INLINE_LAMBDA {
    return step.load(d, rows[k] + x);
  });
}

/// The bands of `dst` when each band also takes `sourceBytes` of scratch for its source rows.
template <class Sample>
Bands bandsOf(const ImageProc2& proc, Plane<Sample> dst, int channels, int64_t sourceBytes) {
  const int64_t ringBytes =
      int64_t{dst.width} * channels * Ring<Sample, kInPlace>::kRows * int{sizeof(Q5<Sample>)};
  return kGauss7x7.bands(
      dst.height, Pel_getNumberOfWorkers(proc.pel),
      static_cast<int>(std::min<int64_t>(
          int64_t{kGauss7x7BytesPerColumn} * dst.width / (ringBytes + sourceBytes), INT_MAX)));
}

template <class Sample>
Status filterPlane(const ImageProc2& proc, Plane<Sample> dst, Plane<const Sample> src, int channels,
                   Taps taps) {
  const int length = dst.width * channels;
  const Bands bands = bandsOf(proc, dst, channels, 0);
  const auto filter = [&](Q5<Sample>* to, int y) {
    filterRow(to, src.row(y), dst.width, channels, taps);
  };
  const auto write = [&](int y, const auto& rows) {
    filterColumns(dst.row(y), rows, length, taps);
  };
  const auto run = [&]<Reach kShape>() {
    ScopedBuffer<Q5<Sample>> scratch(proc.env);
    RETURN_IF_FAILED(scratch.allocate(Ring<Sample, kShape>::scratchLength(length, bands.count)));
    return runThroughRing<kShape>(proc.pel, scratch.data(), length, dst.height, bands, filter,
                                  write);
  };
  return mayOverlap(dst, src, length) ? run.template operator()<kInPlace>()
                                      : run.template operator()<kApart>();
}

/// Made rows are never the destination's.
template <class Sample>
Status filterMadeRows(const ImageProc2& proc, Plane<Sample> dst, const RowSource<Sample>& src,
                      int channels, Taps taps) {
  const int length = dst.width * channels;
  const int64_t rowBytes = int64_t{length} * int{sizeof(Sample)};
  // The band's row comes first, so that it keeps the alignment of the scratch.
  const int64_t rowElements = divideRoundingUp<int64_t>(rowBytes, sizeof(Q5<Sample>));
  const int64_t sourceElements =
      rowElements + divideRoundingUp<int64_t>(src.scratchBytes, sizeof(Q5<Sample>));
  const Bands bands = bandsOf(proc, dst, channels, sourceElements * int{sizeof(Q5<Sample>)});
  ScopedBuffer<Q5<Sample>> rings(proc.env);
  ScopedBuffer<Q5<Sample>> sources(proc.env);
  RETURN_IF_FAILED(rings.allocate(Ring<Sample>::scratchLength(length, bands.count)));
  RETURN_IF_FAILED(sources.allocate(sourceElements * bands.count));

  return forEachBand(proc.pel, bands, [&](Band band) {
    Q5<Sample>* const scratch = sources.data() + sourceElements * band.index;
    Sample* const row = reinterpret_cast<Sample*>(scratch);
    src.withRows(scratch + rowElements, [&](typename RowSource<Sample>::Fill fill) {
      const auto filter = [&](Q5<Sample>* to, int y) {
        fill(row, y);
        filterRow(to, row, dst.width, channels, taps);
      };
      Ring<Sample>(rings.data(), length, dst.height, band)
          .run(filter,
               [&](int y, const auto& rows) { filterColumns(dst.row(y), rows, length, taps); });
    });
  });
}

/// Takes plane 0 of both images as `format`.
Status filterAs(ImageFormat format, ImageProc2* proc, Image* dst, const Image* src, double sigma) {
  if (!proc || !dst || !src) return RAV_INVALID_ARGUMENT;
  const int64_t rowBytes = layoutOf(format).planes[0].rowBytes(src->width);
  if (!planeHolds(*src, 0, rowBytes, src->height) || !planeHolds(*dst, 0, rowBytes, src->height)) {
    return RAV_INVALID_ARGUMENT;
  }
  Image view = *dst;
  view.format = format;
  return gauss7x7(*proc, view, *src, sigma);
}

}  // namespace

Status qf::gauss7x7(const ImageProc2& proc, const Image& dst, const Image& src, double sigma) {
  if (isEmpty(src)) return RAV_OK;
  return withTypedPlanes(dst, src, [&](auto to, auto from, int channels) {
    return filterPlane(proc, to, from, channels, tapsOf(sigma));
  });
}

Status qf::gauss7x7(const ImageProc2& proc, Plane<uint8_t> dst, const RowSource<uint8_t>& src,
                    int channels, double sigma) {
  if (src.width != dst.width || src.height != dst.height) return RAV_INVALID_ARGUMENT;
  if (dst.empty()) return RAV_OK;
  return filterMadeRows(proc, dst, src, channels, tapsOf(sigma));
}

Status qf::gauss7x7(const ImageProc2& proc, Plane<uint16_t> dst, const RowSource<uint16_t>& src,
                    int channels, double sigma) {
  if (src.width != dst.width || src.height != dst.height) return RAV_INVALID_ARGUMENT;
  if (dst.empty()) return RAV_OK;
  return filterMadeRows(proc, dst, src, channels, tapsOf(sigma));
}

RavStatus ImageProc2_filterGaussianBlur7x7_uint8(ImageProc2* proc, Image* dst, const Image* src,
                                                 double sigma) {
  return filterAs(RAV_FORMAT_UINT8, proc, dst, src, sigma);
}

RavStatus ImageProc2_filterGaussianBlur7x7_uint16(ImageProc2* proc, Image* dst, const Image* src,
                                                  double sigma) {
  return filterAs(RAV_FORMAT_UINT16, proc, dst, src, sigma);
}

RavStatus ImageProc2_filterGaussianBlur7x7_uint88(ImageProc2* proc, Image* dst, const Image* src,
                                                  double sigma) {
  return filterAs(RAV_FORMAT_UINT88, proc, dst, src, sigma);
}

RavStatus ImageProc2_filterGaussianBlur7x7_uint1616(ImageProc2* proc, Image* dst, const Image* src,
                                                    double sigma) {
  return filterAs(RAV_FORMAT_UINT1616, proc, dst, src, sigma);
}
