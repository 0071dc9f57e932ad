// What the single-pair solvers in software doubles share.
#pragma once

#include <array>
#include <optional>

#include "foundation/math/integer.h"
#include "foundation/math/soft_double.h"
#include "quietframe/motion/lsm.h"

namespace qf {

inline LsmPivotBounds defaultPivotBounds() {
  return {(Soft::of(-1) / Soft::of(256)).bits, (Soft::of(1) / Soft::of(256)).bits};
}

inline auto isWithin(LsmPivotBounds bounds) {
  return [=](Soft pivot) { return Soft{bounds.low} < pivot && pivot < Soft{bounds.high}; };
}

/// Gaussian elimination without exchanges. Each row holds its coefficients and then one value for
/// each right-hand side; the result holds one solution for each side.
template <size_t kSize, size_t kColumns, class IsTooSmall>
auto eliminate(const int64_t (&sums)[kSize][kColumns], IsTooSmall isTooSmall) {
  using Solutions = std::array<std::array<Soft, kSize>, kColumns - kSize>;
  Soft n[kSize][kColumns];
  for (size_t i = 0; i < kSize; ++i) std::ranges::transform(sums[i], n[i], Soft::of);

  for (size_t k = 0; k < kSize; ++k) {
    if (isTooSmall(n[k][k])) return std::optional<Solutions>();
    for (size_t i = k + 1; i < kSize; ++i) {
      const Soft factor = n[i][k] / n[k][k];
      for (size_t j = k + 1; j < kColumns; ++j) n[i][j] = n[i][j] - n[k][j] * factor;
    }
  }
  Solutions solutions;
  for (size_t side = kSize; side < kColumns; ++side) {
    for (size_t k = kSize; k-- > 0;) {
      const Soft value = solutions[side - kSize][k] = n[k][side] / n[k][k];
      for (size_t i = 0; i < k; ++i) n[i][side] = n[i][side] - n[i][k] * value;
    }
  }
  return std::optional(solutions);
}

/// By a multiplication, which rounds to 32 bits before the fraction is dropped.
inline int32_t scaledToQ15(Soft value) { return (value * Soft::of(kQ15One)).toInt32(); }

/// The weighted mean of the points' shifts, from their weighted sums.
inline Mvec6F32 meanShift(Soft sumX, Soft sumY, int32_t weight) {
  if (weight == 0) return {{kQ15One, 0, 0, 0, kQ15One, 0}};
  const Soft total = Soft::of(weight);
  return {{kQ15One, 0, scaledToQ15(sumX / total), 0, kQ15One, scaledToQ15(sumY / total)}};
}

}  // namespace qf
