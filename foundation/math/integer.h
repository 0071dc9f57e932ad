// Integer arithmetic: rounding, saturating and wrapping, each spelt out.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace qf {

constexpr int kQ15One = 1 << 15;
constexpr int kQ7One = 1 << 7;

/// For value >= 0 and divisor > 0.
template <std::integral T>
constexpr T divideRoundingUp(T value, std::type_identity_t<T> divisor) {
  return (value + divisor - 1) / divisor;
}

/// For value >= 0 and multiple > 0.
template <std::integral T>
constexpr T roundUp(T value, std::type_identity_t<T> multiple) {
  return divideRoundingUp(value, multiple) * multiple;
}

/// Drops the fraction of a fixed-point value; halves go up.
template <int kBits, std::integral T>
constexpr T roundingShift(T value) {
  return (value + (T{1} << (kBits - 1))) >> kBits;
}

/// The nearest value that `To` can hold.
template <std::integral To, std::integral From>
constexpr To saturate(From value) {
  using Limits = std::numeric_limits<To>;
  if (std::cmp_less(value, Limits::min())) return Limits::min();
  if (std::cmp_greater(value, Limits::max())) return Limits::max();
  return static_cast<To>(value);
}

// Arithmetic modulo 2^32, for where the wrap is intended.

constexpr int32_t wrappingAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

constexpr int32_t wrappingSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

constexpr int32_t wrappingMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

/// Truncates toward zero. `b` must not be 0.
constexpr int32_t wrappingDiv(int32_t a, int32_t b) { return b == -1 ? wrappingSub(0, a) : a / b; }

/// For whole formulas in that arithmetic. An int32_t operand converts by itself.
struct Wrapping {
  int32_t value;

  constexpr Wrapping(int32_t initial = 0) : value(initial) {}

  friend constexpr Wrapping operator+(Wrapping a, Wrapping b) {
    return wrappingAdd(a.value, b.value);
  }
  friend constexpr Wrapping operator-(Wrapping a, Wrapping b) {
    return wrappingSub(a.value, b.value);
  }
  friend constexpr Wrapping operator*(Wrapping a, Wrapping b) {
    return wrappingMul(a.value, b.value);
  }
  /// Truncates toward zero. For b != 0.
  friend constexpr Wrapping operator/(Wrapping a, Wrapping b) {
    return wrappingDiv(a.value, b.value);
  }
  constexpr Wrapping operator-() const { return wrappingSub(0, value); }
  constexpr Wrapping operator>>(int bits) const { return value >> bits; }
};

}  // namespace qf
