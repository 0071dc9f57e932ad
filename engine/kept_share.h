// The share of the old result in a merged pixel, a vector at a time.
#pragma once

#include "kernels/simd.h"

namespace qf {

#if HWY_TARGET == HWY_NEON && HWY_ARCH_ARM_V7
/// n / d within a few units in its 16th bit, which for a quotient of at most 128 is within 1/256.
/// ARMv7 has no division; one Newton step on its estimate is enough here, where three would make
/// the quotient that division rounds.
template <class V>
HWY_INLINE V roughQuotient(V n, V d) {
  const V estimate = reciprocalEstimate(d);
  return hn::Mul(n, hn::Mul(estimate, reciprocalStep(estimate, d)));
}
#endif

/// floor(128 * kept / total) in 16-bit lanes, with total = kept + added saturated, and 0 for 0 / 0.
/// It is made of a single-precision quotient: the numerator fits 24 bits and the share is at most
/// 128. ARMv7, which cannot divide, makes a rough one that comes within 1/256 of the true one.
template <class V>
HWY_INLINE V keptShare(V kept, V added) {
  using D = hn::DFromV<V>;
  const D d;
  const hn::Half<D> half;
  const hn::Repartition<int32_t, D> di;
  const hn::Rebind<float, decltype(di)> df;
  // A total of 0 goes with a kept sum of 0, which any divisor turns into 0.
  const V divisors = hn::Max(hn::SaturatedAdd(kept, added), hn::Set(d, 1));
  const auto share = [&](hn::Vec<decltype(di)> numerator, hn::Vec<decltype(di)> divisor) {
#if HWY_TARGET == HWY_NEON && HWY_ARCH_ARM_V7
    // Lowered by 1/64, more than its error, the quotient truncates to the true share or to one
    // less, which a single product settles.
    const auto lowered =
        hn::Sub(roughQuotient(hn::ConvertTo(df, numerator), hn::ConvertTo(df, divisor)),
                hn::Set(df, 1.0f / 64));
    const auto quotient = hn::ConvertTo(di, lowered);
    const auto next = hn::Add(quotient, hn::Set(di, 1));
    return hn::IfThenElse(hn::Gt(hn::Mul(next, divisor), numerator), quotient, next);
#else
    // A quotient below an integer lies at least 1 / 65535 under it, and a rounded one below 128
    // at most 2^-18 from the true one: it truncates to the share.
    return truncatedInRange(df, hn::Div(hn::ConvertTo(df, numerator), hn::ConvertTo(df, divisor)));
#endif
  };
  const auto lower = share(widenedShiftLeft<7>(di, hn::LowerHalf(half, kept)),
                           hn::PromoteTo(di, hn::LowerHalf(half, divisors)));
  const auto upper = share(widenedShiftLeft<7>(di, hn::UpperHalf(half, kept)),
                           hn::PromoteTo(di, hn::UpperHalf(half, divisors)));
  return hn::ConcatEven(d, hn::BitCast(d, upper), hn::BitCast(d, lower));
}

}  // namespace qf
