// Operations that C++ leaves undefined out of range, with the results that ARMv7 gives, so that
// every processor produces the same bytes.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>

namespace qf {

/// Truncates toward zero and saturates; NaN gives 0.
template <std::floating_point Real>
constexpr int32_t toInt32(Real value) {
  constexpr Real kLimit = 0x1p31;
  if (value >= kLimit) return INT32_MAX;
  if (value > -kLimit) return static_cast<int32_t>(value);
  return value < 0 ? INT32_MIN : 0;
}

/// Truncates toward zero and saturates; negative values and NaN give 0.
template <std::floating_point Real>
constexpr uint32_t toUint32(Real value) {
  if (value >= Real{0x1p32}) return UINT32_MAX;
  return value > 0 ? static_cast<uint32_t>(value) : 0;
}

// Shifts by a variable count. Its low eight bits count, and from 32 up every bit is shifted out.

constexpr uint32_t shiftLeft(uint32_t value, int32_t count) {
  return (count & 0xFF) < 32 ? value << (count & 0xFF) : 0;
}

constexpr int32_t shiftLeft(int32_t value, int32_t count) {
  return static_cast<int32_t>(shiftLeft(static_cast<uint32_t>(value), count));
}

constexpr uint32_t shiftRight(uint32_t value, int32_t count) {
  return (count & 0xFF) < 32 ? value >> (count & 0xFF) : 0;
}

/// Keeps the sign.
constexpr int32_t shiftRight(int32_t value, int32_t count) {
  return value >> std::min(count & 0xFF, 31);
}

}  // namespace qf
