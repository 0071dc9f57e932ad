#include "foundation/math/soft_double.h"

#include <algorithm>
#include <bit>
#include <numbers>
#include <optional>

using namespace qf;

namespace {

constexpr int kFractionBits = 52;
constexpr int kBias = 1023;
constexpr int kMaxExponent = 2046;
/// The exponent field at which the significand is the value itself.
constexpr int kWholeExponent = kBias + kFractionBits;

constexpr Double kSignBit = Soft::kSignBit;
constexpr Double kHiddenBit = Double{1} << kFractionBits;
constexpr Double kInfinity = Double{kMaxExponent + 1} << kFractionBits;
constexpr Double kInvalid = kInfinity | 1;

constexpr Double signOf(Double a) { return a & kSignBit; }
constexpr Double magnitudeOf(Double a) { return a & ~kSignBit; }
constexpr bool isZero(Double a) { return magnitudeOf(a) == 0; }
constexpr bool isFinite(Double a) { return magnitudeOf(a) < kInfinity; }
constexpr bool isInfinite(Double a) { return magnitudeOf(a) == kInfinity; }
/// The invalid pattern and every other NaN pattern, of either sign.
constexpr bool isInvalid(Double a) { return magnitudeOf(a) > kInfinity; }
constexpr int exponentOf(Double a) { return static_cast<int>(magnitudeOf(a) >> kFractionBits); }

/// The hidden bit counts even where the exponent field is 0.
constexpr uint64_t significandOf(Double a) { return (a & (kHiddenBit - 1)) | kHiddenBit; }

/// From 2^31 to 2^32, both included.
constexpr uint64_t shortSignificandOf(Double a) { return (significandOf(a) + (1 << 20)) >> 21; }

constexpr uint64_t dropBits(uint64_t value, int count) { return value >> std::min(count, 63); }

/// An exponent field below `minExponent` gives +0.
constexpr Double pack(Double sign, int64_t exponent, uint64_t significand, int minExponent) {
  if (exponent < minExponent) return 0;
  if (exponent > kMaxExponent) return sign | kInvalid;
  return sign | static_cast<Double>(exponent) << kFractionBits | (significand - kHiddenBit);
}

/// value 2^(exponent - kBias), truncated to 53 bits.
constexpr Double normalize(Double sign, int exponent, uint64_t value) {
  if (value == 0) return 0;
  const int leadingZeros = std::countl_zero(value);
  return pack(sign, exponent + 63 - leadingZeros, value << leadingZeros >> 11, 0);
}

/// The result of a sum of like signs or of a product, if an operand is infinite or invalid. An
/// infinity outweighs an invalid operand, and a zero factor.
constexpr std::optional<Double> unlessFinite(Double a, Double b, Double sign) {
  if (isFinite(a) && isFinite(b)) return std::nullopt;
  return sign | (isInfinite(a) || isInfinite(b) ? kInfinity : kInvalid);
}

constexpr bool hasLogarithm(Double x) { return x > 0 && x < kInfinity; }

consteval Soft constant(double value) { return {std::bit_cast<Double>(value)}; }

constexpr Soft kOne = constant(1);
constexpr Soft kE = constant(std::numbers::e);
constexpr Soft kPi = constant(std::numbers::pi);
constexpr Soft kHalfPi = constant(std::numbers::pi / 2);
constexpr Soft kThreeHalvesPi = constant(std::numbers::pi * 1.5);
constexpr Soft kTwoPi = constant(std::numbers::pi * 2);

/// Into the range from 0 to 2 pi.
Soft withinOneTurn(Soft x) {
  if (magnitudeOf(x.bits) > constant(std::numbers::pi * 0x1p40).bits) return {0};
  for (const int scale : {30, 20, 10}) {
    const Soft step{Double_mul2(kPi.bits, scale)};
    while (x < -step) x = x + step;
    while (x > step) x = x - step;
  }
  while (x.hasSignBit()) x = x + kTwoPi;
  while (x > kTwoPi) x = x - kTwoPi;
  return x;
}

/// Through the term of x^12.
Soft cosineSeries(Soft x) {
  const Soft square = x * x;
  Soft sum = kOne, power = kOne, factorial = kOne;
  for (int n = 2; n <= 12; n += 2) {
    factorial = factorial * Soft::of(n - 1) * Soft::of(n);
    power = power * square;
    sum = n % 4 ? sum - power / factorial : sum + power / factorial;
  }
  return sum;
}

/// Newton's method, from the next whole number above the result. Its steps take exp of values
/// from there down to the result, so it holds from about e^-708 to e^709: below, exp is 0 and the
/// result +inf; above, the first step's exp overflows and the result is invalid.
Soft newtonLog(Soft x) {
  Soft y = kOne, rest = x;
  for (; rest > kE; rest = rest / kE) y = y + kOne;
  for (; rest < kOne; rest = rest * kE) y = y - kOne;
  for (int step = 0; step < 8; ++step) y = y - kOne + x / Soft{Double_exp(y.bits)};
  return y;
}

/// Beyond that range, the logarithm of x 2^122 or x 2^-122 (near -624 or 625) less or plus
/// 122 ln 2. That lies within 6e-17 of kScaleLogarithm, a multiple of 2^-43 as is every value from
/// 512 to 1024: the scaled logarithm and the result among them, so the sum is exact.
constexpr int kScaleExponent = 122;
constexpr Soft kScaleLogarithm = constant(0x1.52417db067f38p+6);

}  // namespace

Double Double_add(Double a, Double b) {
  const Double sign = signOf(a);
  if (sign != signOf(b)) return Double_sub(a, b ^ kSignBit);
  if (const auto special = unlessFinite(a, b, sign)) return *special;
  if (isZero(a)) return b;
  if (isZero(b)) return a;

  const Double large = std::max(a, b), small = std::min(a, b);
  const int exponent = exponentOf(large);
  const uint64_t sum =
      significandOf(large) + dropBits(significandOf(small), exponent - exponentOf(small));
  return sum < 2 * kHiddenBit ? pack(sign, exponent, sum, 0)
                              : pack(sign, exponent + 1, (sum + 1) >> 1, 0);
}

Double Double_sub(Double a, Double b) {
  const Double sign = signOf(a);
  if (sign != signOf(b)) return Double_add(a, b ^ kSignBit);
  if (!isFinite(a) || !isFinite(b)) {
    // As in the sum, an infinity outweighs an invalid operand.
    if (isInfinite(a)) return isInfinite(b) ? sign | kInvalid : a;
    return isInfinite(b) ? b ^ kSignBit : sign | kInvalid;
  }
  if (isZero(a)) return b ^ kSignBit;
  if (isZero(b)) return a;

  constexpr int kGuardBits = 11;
  const Double large = std::max(a, b), small = std::min(a, b);
  const int exponent = exponentOf(large);
  const int distance = exponent - exponentOf(small);
  const uint64_t difference = (significandOf(large) << kGuardBits) -
                              (distance < 64 ? significandOf(small) << kGuardBits >> distance : 0);
  return normalize(a >= b ? sign : sign ^ kSignBit, exponent - 63, difference);
}

Double Double_mul(Double a, Double b) {
  const Double sign = signOf(a ^ b);
  if (const auto special = unlessFinite(a, b, sign)) return *special;
  if (isZero(a) || isZero(b)) return 0;

  const uint64_t product = shortSignificandOf(a) * shortSignificandOf(b);
  const int exponent = exponentOf(a) + exponentOf(b) - kBias;
  // Only 2^32 times 2^32 wraps.
  if (product == 0) return pack(sign, exponent + 2, kHiddenBit, 1);
  if (product >> 63) return pack(sign, exponent + 1, (product + (1 << 10)) >> 11, 1);
  const uint64_t significand = (product + (1 << 9)) >> 10;
  return significand < 2 * kHiddenBit ? pack(sign, exponent, significand, 1)
                                      : pack(sign, exponent + 1, kHiddenBit, 1);
}

Double Double_div(Double a, Double b) {
  const Double sign = signOf(a ^ b);
  if (!isFinite(a)) return sign | (isInfinite(a) && !isInfinite(b) ? kInfinity : kInvalid);
  if (!isFinite(b)) return isInfinite(b) ? sign : sign | kInvalid;
  if (isZero(b)) return sign | kInfinity;
  if (isZero(a)) return 0;

  const uint64_t quotientQ32 = (significandOf(a) << 11) / shortSignificandOf(b);
  return normalize(sign, exponentOf(a) - exponentOf(b) + kBias - 32, quotientQ32);
}

int32_t Double_isLessThan(Double a, Double b) { return signOf(a | b) ? a > b : a < b; }

Double Double_mul2(Double a, int32_t k) {
  if (isZero(a) || !isFinite(a)) return a;
  return pack(signOf(a), int64_t{exponentOf(a)} + k, significandOf(a), 1);
}

Double Double_sqrt(Double a) {
  if (signOf(a)) return kSignBit | kInfinity;
  if (isZero(a)) return 0;
  Soft root{pack(0, kBias + ((exponentOf(a) - kBias) >> 1), significandOf(a), 0)};
  for (int step = 0; step < 16; ++step) {
    const Soft next = Soft{Double_mul2(root.bits, -1)} + Soft{a} / (constant(2) * root);
    if (next.bits == root.bits) break;
    root = next;
  }
  return root.bits;
}

Double Double_cos(Double x) {
  // The reduction would take an infinity or NaN for an angle beyond its range, which counts as 0.
  if (!isFinite(x)) return kInvalid;
  const Soft angle = withinOneTurn({x});
  if (angle > kThreeHalvesPi) return cosineSeries(kTwoPi - angle).bits;
  if (angle > kPi) return (-cosineSeries(angle - kPi)).bits;
  if (angle > kHalfPi) return (-cosineSeries(kPi - angle)).bits;
  return cosineSeries(angle).bits;
}

/// The difference is finite for every finite x, and infinite or invalid for every other.
Double Double_sin(Double x) { return Double_cos(Double_sub(x, kHalfPi.bits)); }

Double Double_exp(Double x) {
  // The comparisons below would order a NaN pattern beyond both bounds, as an infinity.
  if (isInvalid(x)) return kInvalid;
  Soft rest{x};
  if (rest > constant(710)) return kInvalid;
  if (rest < constant(-708)) return 0;

  Soft whole = kOne;
  for (; rest > kOne; rest = rest - kOne) whole = whole * kE;
  for (; rest.hasSignBit(); rest = rest + kOne) whole = whole / kE;

  Soft sum = kOne, power = kOne, factorial = kOne;
  for (int n = 1; n <= 7; ++n) {
    factorial = factorial * Soft::of(n);
    power = power * rest;
    sum = sum + power / factorial;
  }
  return (whole * sum).bits;
}

Double Double_log(Double x) {
  if (!hasLogarithm(x)) return kInvalid;
  const Soft direct = newtonLog({x});
  if (isFinite(direct.bits)) return direct.bits;
  const bool small = exponentOf(x) < kBias;
  const Soft scaled = newtonLog({Double_mul2(x, small ? kScaleExponent : -kScaleExponent)});
  return (small ? scaled - kScaleLogarithm : scaled + kScaleLogarithm).bits;
}

Double Double_pow(Double x, Double y) {
  // A NaN exponent would give a product of either sign, and so +0 from exp for half of them.
  if (isInvalid(y)) return kInvalid;
  if (x == 0) return 0;
  return hasLogarithm(x) ? Double_exp(Double_mul(y, Double_log(x))) : kInvalid;
}

Double Int32ToDouble(int32_t n) { return Int64ToDouble(n); }

Double Uint32ToDouble(uint32_t n) { return Uint64ToDouble(n); }

Double Int64ToDouble(int64_t n) {
  const auto bits = static_cast<uint64_t>(n);
  return normalize(signOf(bits), kBias, n < 0 ? 0 - bits : bits);
}

Double Uint64ToDouble(uint64_t n) { return normalize(0, kBias, n); }

Double F32ToDouble(int32_t q) { return Double_mul2(Int32ToDouble(q), -15); }

int32_t DoubleToInt32(Double a) { return static_cast<int32_t>(DoubleToInt64(a)); }

uint32_t DoubleToUint32(Double a) { return static_cast<uint32_t>(DoubleToUint64(a)); }

int64_t DoubleToInt64(Double a) {
  const uint64_t magnitude = DoubleToUint64(a);
  return static_cast<int64_t>(signOf(a) ? 0 - magnitude : magnitude);
}

uint64_t DoubleToUint64(Double a) {
  const int shift = exponentOf(a) - kWholeExponent;
  return shift < 0 ? dropBits(significandOf(a), -shift) : significandOf(a) << std::min(shift, 63);
}

// Where the scaling overflows, the low 32 bits of the invalid pattern's value are 0.
int32_t DoubleToF32(Double a) { return DoubleToInt32(Double_mul2(a, 15)); }
