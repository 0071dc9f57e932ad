// Sums of three products with constant weights, in 16-bit lanes.
#pragma once

#include "image/pixel_vectors.h"

namespace qf::pixels {

struct Weights {
  int first = 0;
  int second = 0;
  int third = 0;

  constexpr Weights operator-() const { return {-first, -second, -third}; }
  constexpr Weights halved() const { return {first / 2, second / 2, third / 2}; }

  /// The same sum of plain numbers.
  constexpr int sumOf(int a, int b, int c = 0) const { return first * a + second * b + third * c; }

  /// Each weight is 256 times its high part, plus a low part from -128 to 127.
  constexpr Weights high() const {
    return {roundingShift<8>(first), roundingShift<8>(second), roundingShift<8>(third)};
  }
  constexpr Weights low() const {
    return {first - 256 * high().first, second - 256 * high().second, third - 256 * high().third};
  }
};

/// Modulo 2^16.
template <Weights kWeights>
HWY_INLINE Pairs weightedSum(const Channels<Pairs>& c) {
  const auto term = [](Pairs v, int weight) QF_INLINE_LAMBDA {
    return weight == 0 ? hn::Zero(kPairs)
                       : hn::Mul(v, hn::Set(kPairs, static_cast<int16_t>(weight)));
  };
  return hn::Add(hn::Add(term(c.first, kWeights.first), term(c.second, kWeights.second)),
                 term(c.third, kWeights.third));
}

/// (sum + kBias) >> 15, with Q15 weights. It is exact without 32-bit lanes as long as the sums with
/// the weights' high and with their low parts each fit into a signed lane.
template <Weights kWeights, int kBias = 0>
HWY_INLINE Pairs weightedSumQ15(const Channels<Pairs>& c) {
  static_assert(kBias % 256 == 0);
  const Pairs high = hn::Add(weightedSum<kWeights.high()>(c), hn::Set(kPairs, kBias / 256));
  const Pairs carry = hn::ShiftRight<8>(weightedSum<kWeights.low()>(c));
  return hn::ShiftRight<7>(hn::Add(high, carry));
}

}  // namespace qf::pixels
