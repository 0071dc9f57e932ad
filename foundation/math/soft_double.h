// Operators for the software Double.
#pragma once

#include "quietframe/foundation/soft_double.h"

namespace qf {

/// A Double with operators. Each one rounds, so the order within a formula fixes its bits.
struct Soft {
  static constexpr Double kSignBit = Double{1} << 63;

  Double bits;

  static Soft of(int64_t n) { return {Int64ToDouble(n)}; }
  static Soft ofQ15(int32_t q) { return {F32ToDouble(q)}; }

  /// Both truncate.
  int32_t toInt32() const { return DoubleToInt32(bits); }
  int32_t toQ15() const { return DoubleToF32(bits); }

  /// Of either sign.
  constexpr bool isZero() const { return (bits & ~kSignBit) == 0; }
  constexpr bool hasSignBit() const { return (bits & kSignBit) != 0; }

  constexpr Soft operator-() const { return {bits ^ kSignBit}; }
  friend Soft operator+(Soft a, Soft b) { return {Double_add(a.bits, b.bits)}; }
  friend Soft operator-(Soft a, Soft b) { return {Double_sub(a.bits, b.bits)}; }
  friend Soft operator*(Soft a, Soft b) { return {Double_mul(a.bits, b.bits)}; }
  friend Soft operator/(Soft a, Soft b) { return {Double_div(a.bits, b.bits)}; }
  friend bool operator<(Soft a, Soft b) { return Double_isLessThan(a.bits, b.bits) != 0; }
  friend bool operator>(Soft a, Soft b) { return b < a; }
};

}  // namespace qf
