// The larger and the smaller of two samples, or of two vectors, as types for templates to take.
#pragma once

#include <type_traits>

#include "kernels/simd.h"

namespace qf {

template <class T>
concept Scalar = std::is_arithmetic_v<T>;

// Of two equal floats these give the first, and the second when either is a NaN. What vectors of
// floats make of NaN, zeros and subnormals differs from one processor to the next.

struct Maximum {
  static HWY_INLINE auto of(Scalar auto a, Scalar auto b) { return a >= b ? a : b; }
  static HWY_INLINE auto of(auto a, auto b) { return hn::Max(a, b); }
};

struct Minimum {
  static HWY_INLINE auto of(Scalar auto a, Scalar auto b) { return a <= b ? a : b; }
  static HWY_INLINE auto of(auto a, auto b) { return hn::Min(a, b); }
};

}  // namespace qf
