// The share of the old result in a merged pixel, a vector at a time.
#pragma once

#include "kernels/simd.h"

namespace qf {

/// floor(128 * kept / total) in 16-bit lanes, with total = kept + added saturated, and 0 for 0 / 0.
/// NEON cannot divide integers. A single-precision quotient, rough or not, comes within one of the
/// true one, since the numerator fits 24 bits and the share is at most 128, and two integer
/// products settle it.
/// n / d within a few units in the 16th bit. ARMv7 has no division; one Newton step on its
/// estimate is enough here, where three would make the quotient that division rounds.
template <class V>
HWY_INLINE V roughQuotient(V n, V d) {
#if HWY_TARGET == HWY_NEON && HWY_ARCH_ARM_V7
  const V estimate = reciprocalEstimate(d);
  return hn::Mul(n, hn::Mul(estimate, V(vrecpsq_f32(estimate.raw, d.raw))));
#else
  return hn::Div(n, d);
#endif
}

template <class V>
HWY_INLINE V keptShare(V kept, V added) {
  using D = hn::DFromV<V>;
  const D d;
  const hn::Half<D> half;
  const hn::Repartition<int32_t, D> di;
  const hn::Rebind<float, decltype(di)> df;
  const V total = hn::SaturatedAdd(kept, added);
  const auto share = [&](hn::Vec<decltype(di)> part, hn::Vec<decltype(di)> whole) {
    const auto numerator = hn::ShiftLeft<7>(part);
    const auto divisor = hn::Max(whole, hn::Set(di, 1));
    auto quotient =
        hn::ConvertTo(di, roughQuotient(hn::ConvertTo(df, numerator), hn::ConvertTo(df, divisor)));
    // A true mask is -1: one less where the quotient is too large, one more where too small.
    quotient =
        hn::Add(quotient, hn::VecFromMask(di, hn::Gt(hn::Mul(quotient, divisor), numerator)));
    const auto next = hn::Add(quotient, hn::Set(di, 1));
    return hn::IfThenElse(hn::Gt(hn::Mul(next, divisor), numerator), quotient, next);
  };
  const auto lower = share(hn::PromoteTo(di, hn::LowerHalf(half, kept)),
                           hn::PromoteTo(di, hn::LowerHalf(half, total)));
  const auto upper = share(hn::PromoteTo(di, hn::UpperHalf(half, kept)),
                           hn::PromoteTo(di, hn::UpperHalf(half, total)));
  return hn::ConcatEven(d, hn::BitCast(d, upper), hn::BitCast(d, lower));
}

}  // namespace qf
