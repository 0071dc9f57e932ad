#include "kernels/filter3x3_rows.h"

#include <algorithm>

#include "kernels/extrema.h"

namespace qf {
namespace {

// The networks. `at(dx, dy)` is a neighbour, or a vector of them. Among single floats the order of
// the operands decides which NaN or zero comes out.

template <class T>
HWY_INLINE T medianOf(T a, T b, T c) {
  return Maximum::of(Minimum::of(a, b), Minimum::of(Maximum::of(a, b), c));
}

/// A square in two stages: `reduce` takes each row, and `combine` what became of the three.
template <class Stages>
struct Square : Stages {
  template <class At>
  static HWY_INLINE auto of(At at) {
    const auto row = [=](int dy) QF_INLINE_LAMBDA {
      return Stages::reduce(at(-1, dy), at(0, dy), at(1, dy));
    };
    return Stages::combine(row(-1), row(0), row(1));
  }
};

template <class Rank>
struct Extremum {
  template <class T>
  static HWY_INLINE T reduce(T a, T b, T c) {
    return Rank::of(Rank::of(a, b), c);
  }

  template <class T>
  static HWY_INLINE T combine(T a, T b, T c) {
    return reduce(a, b, c);
  }
};

template <class T>
struct Sorted {
  T low;
  T middle;
  T high;
};

using qf::slideLanes;

template <int kCount, class V>
HWY_INLINE Sorted<V> slideLanes(Sorted<V> a, Sorted<V> b) {
  return {slideLanes<kCount>(a.low, b.low), slideLanes<kCount>(a.middle, b.middle),
          slideLanes<kCount>(a.high, b.high)};
}

struct Median {
  template <class T>
  static HWY_INLINE Sorted<T> reduce(T a, T b, T c) {
    const T larger = Maximum::of(a, b);
    return {Minimum::of(Minimum::of(a, b), Minimum::of(larger, c)), medianOf(a, b, c),
            Maximum::of(larger, c)};
  }

  /// Only the least high, the middle middle and the greatest low can be the median of all nine.
  template <class T>
  static HWY_INLINE T combine(Sorted<T> a, Sorted<T> b, Sorted<T> c) {
    return medianOf(Extremum<Minimum>::reduce(a.high, b.high, c.high),
                    medianOf(a.middle, b.middle, c.middle),
                    Extremum<Maximum>::reduce(a.low, b.low, c.low));
  }
};

/// The median of the centre and the two middle values of its four neighbours.
struct CrossMedian {
  template <class At>
  static HWY_INLINE auto of(At at) {
    const auto up = at(0, -1), left = at(-1, 0), right = at(1, 0), down = at(0, 1);
    return medianOf(Minimum::of(Maximum::of(up, left), Maximum::of(right, down)), at(0, 0),
                    Maximum::of(Minimum::of(up, left), Minimum::of(right, down)));
  }
};

/// Floats as ARMv7's NEON ranks them: any NaN gives the default NaN, subnormals are zeros of their
/// sign, and -0 lies below +0. Other processors rank integers that have the order of the floats.
template <class Network, class At>
HWY_INLINE hn::Vec<Full<float>> rankFloatVectors(At at) {
  if constexpr (HWY_ARCH_ARM_V7 && HWY_TARGET == HWY_NEON) {
    return Network::of(at);
  } else {
    constexpr int32_t kSmallestNormal = 0x00800000;
    constexpr int32_t kInfinity = 0x7F800000;
    constexpr int32_t kDefaultNan = 0x7FC00000;
    const Full<int32_t> d;
    const auto sign = hn::SignBit(d);
    const auto mirrorNegatives = [=](auto bits) QF_INLINE_LAMBDA {
      return hn::Xor(bits, hn::AndNot(sign, hn::BroadcastSignBit(bits)));
    };
    auto largestMagnitude = hn::Zero(d);
    auto picked = mirrorNegatives(Network::of([&](int dx, int dy) QF_INLINE_LAMBDA {
      const auto bits = hn::BitCast(d, at(dx, dy));
      largestMagnitude = hn::Max(largestMagnitude, hn::AndNot(sign, bits));
      return mirrorNegatives(bits);
    }));
    // Flushing keeps the order, so it is enough to flush the one that was picked.
    const auto subnormal = hn::Lt(hn::AndNot(sign, picked), hn::Set(d, kSmallestNormal));
    picked = hn::IfThenElse(subnormal, hn::And(sign, picked), picked);
    const auto anyNan = hn::Gt(largestMagnitude, hn::Set(d, kInfinity));
    return hn::BitCast(Full<float>(), hn::IfThenElse(anyNan, hn::Set(d, kDefaultNan), picked));
  }
}

/// NEON cores do not fetch far enough ahead by themselves.
template <class Sample>
HWY_INLINE void prefetchAhead(const Sample* samples) {
  constexpr int kDistance = 256;  // Bytes.
  if constexpr (HWY_ARCH_ARM) __builtin_prefetch(samples + kDistance / sizeof(Sample));
}

/// A square of integers may as well be taken by columns, each of which is then loaded and reduced
/// once for three results. Starts at the second pixel, stops within two vectors of `end`, and
/// returns where.
template <class Network, int kChannels, class Sample, class RowAt>
HWY_INLINE int filterByColumns(Sample* out, RowAt rowAt, int end) {
  const Full<Sample> d;
  constexpr int kStep = kLanes<Full<Sample>>;
  if (end < 2 * kStep) return kChannels;
  const auto columnsAt = [=](int x) QF_INLINE_LAMBDA {
    const auto load = [=](int dy)
                          QF_INLINE_LAMBDA { return inRegister(hn::LoadU(d, rowAt(dy) + x)); };
    return Network::reduce(load(-1), load(0), load(1));
  };
  auto left = columnsAt(0);
  int x = 0;
  for (; x <= end - 2 * kStep; x += kStep) {
    prefetchAhead(rowAt(1) + x);
    const auto next = columnsAt(x + kStep);
    hn::StoreU(Network::combine(left, slideLanes<kChannels>(left, next),
                                slideLanes<2 * kChannels>(left, next)),
               d, out + kChannels + x);
    left = next;
  }
  return kChannels + x;
}

template <class Network, class Sample, int kChannels = 1>
void filterRow(uint8_t* outBytes, const ThreeRows& rows, int width) {
  constexpr bool kFloats = std::is_floating_point_v<Sample>;
  auto* const out = reinterpret_cast<Sample*>(outBytes);
  const auto rowAt = [rows](int dy) QF_INLINE_LAMBDA {
    return reinterpret_cast<const Sample*>(dy < 0 ? rows.above : dy > 0 ? rows.below : rows.centre);
  };
  const int end = width * kChannels;
  // Floats give other results in vectors, so those cover whole groups of four on every processor.
  const int inner = std::max(width - 2, 0);
  const int vectorEnd = kChannels * (1 + (kFloats ? inner / 4 * 4 : inner));

  const Full<Sample> d;
  int begin = kChannels;
  if constexpr (!kFloats && !std::is_same_v<Network, CrossMedian>) {
    const int reached = filterByColumns<Network, kChannels>(out, rowAt, end);
    begin = std::max(begin, std::min(reached, vectorEnd - kLanes<Full<Sample>>));
  }
  coverWithVectors(d, begin, vectorEnd, [=](int x, auto step) QF_INLINE_LAMBDA {
    prefetchAhead(rowAt(1) + x);
    const auto at = [=](int dx, int dy) QF_INLINE_LAMBDA {
      return inRegister(step.load(d, rowAt(dy) + x + dx * kChannels));
    };
    if constexpr (kFloats) {
      step.store(rankFloatVectors<Network>(at), d, out + x);
    } else {
      step.store(Network::of(at), d, out + x);
    }
  });

  // The columns on either side of the vectors.
  for (int x = 0; x < end; x = x + 1 == kChannels ? vectorEnd : x + 1) {
    out[x] = Network::of([=](int dx, int dy) QF_INLINE_LAMBDA {
      const int neighbour = x + dx * kChannels;
      return rowAt(dy)[neighbour >= 0 && neighbour < end ? neighbour : x];
    });
  }
}

/// In the order of Pixels3x3.
template <class Network>
constexpr RowFilter3x3 kRowFilters[] = {filterRow<Network, uint8_t>, filterRow<Network, uint8_t, 3>,
                                        filterRow<Network, uint16_t>, filterRow<Network, int32_t>,
                                        filterRow<Network, float>};

}  // namespace

RowFilter3x3 rowFilter3x3(Rank3x3 rank, Pixels3x3 pixels) {
  static constexpr const RowFilter3x3* kByRank[] = {
      kRowFilters<Square<Extremum<Minimum>>>, kRowFilters<Square<Extremum<Maximum>>>,
      kRowFilters<Square<Median>>, kRowFilters<CrossMedian>};
  return kByRank[static_cast<int>(rank)][static_cast<int>(pixels)];
}

}  // namespace qf
