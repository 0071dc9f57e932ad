#include "quietframe/motion/fixed_math.h"

#include <bit>

#include "foundation/math/table_math.h"
#include "motion/mvec/matrix3.h"
#include "quietframe/foundation/raw_double.h"

using namespace qf;

namespace {

constexpr int32_t kPi = 102944;
constexpr int32_t kHalfPi = kPi / 2;
constexpr int32_t kQuarterPi = kPi / 4;

template <int kSize, class ValueAt>
consteval auto tableInQ15(ValueAt valueAt) {
  return table::generate<int32_t, kSize>([=](int i) { return roundToQ15(valueAt(i)); });
}

/// Q20, from 0 to pi.
constexpr auto kSine = tableInQ15<805>([](int i) { return 32 * table::sin(i / 256.0); });

/// Beyond this angle the tangent is too steep for a table.
constexpr int32_t kTangentLimit = 44918;
constexpr auto kTangent = tableInQ15<kTangentLimit / 128 + 2>(
    [](int i) { return table::sin(i / 256.0) / table::cos(i / 256.0); });

constexpr auto kHyperbolicTangent =
    tableInQ15<257>([](int i) { return 1 - 2 / (table::exp(i / 32.0) + 1); });

// The arc sine grows ever steeper, so its tables grow finer.
constexpr int32_t kArcSineFineStart = 32000;
constexpr int32_t kArcSineEndStart = 32750;
constexpr auto kArcSineCoarse = tableInQ15<257>([](int i) { return table::asin(i / 256.0); });
constexpr auto kArcSineFine =
    tableInQ15<97>([](int i) { return table::asin(realFromQ15(kArcSineFineStart + 8 * i)); });
constexpr auto kArcSineEnd =
    tableInQ15<19>([](int i) { return table::asin(realFromQ15(kArcSineEndStart + i)); });

constexpr auto kLogarithm = tableInQ15<1280>([](int i) { return i ? table::log(i / 256.0) : 0; });

/// Entry n is the inverse root of the least number that has n bits.
constexpr auto kInverseRootSeed =
    tableInQ15<32>([](int n) { return table::sqrt(65536.0 / (int64_t{1} << n)); });

/// Reads a table whose nodes are 2^kBits apart.
template <int kBits, size_t kSize>
int32_t interpolate(const std::array<int32_t, kSize>& nodes, int32_t position) {
  const int32_t i = position >> kBits;
  const int32_t fraction = position & ((1 << kBits) - 1);
  return (nodes[i] * ((1 << kBits) - fraction) + nodes[i + 1] * fraction) >> kBits;
}

int32_t magnitude(int32_t value) { return value == INT32_MIN ? INT32_MAX : std::abs(value); }

int32_t withSignOf(int32_t sign, int32_t value) { return sign < 0 ? wrappingSub(0, value) : value; }

/// For 0 <= angle <= pi / 2.
int32_t tangent(int32_t angle) {
  if (angle < kTangentLimit) return interpolate<7>(kTangent, angle);
  // pi / 2 in Q15 lies just beyond the pole, where the real tangent has changed its sign.
  return angle == kHalfPi ? INT32_MAX : roundToQ15(RawDouble_tan(realFromQ15(angle)));
}

int32_t cosine(int32_t angle) { return mi_lsm_sin(wrappingAdd(angle, kHalfPi)); }

/// For x and y from 1 to 32767: a linear guess, then Newton steps on tan(angle) = y / x.
int32_t arcTangent(int32_t y, int32_t x) {
  int32_t angle = kQuarterPi - ((kQuarterPi * ((x - y) * kQ15One / (x + y))) >> 15);
  for (int step = 0; step < 3; ++step) {
    const int64_t c = cosine(angle);
    const int64_t error = int64_t{y} * kQ15One - int64_t{mi_lsm_tan(angle)} * x;
    angle = wrappingAdd(angle, static_cast<int32_t>(((((error * c) >> 15) * c) >> 15) / x));
  }
  return angle;
}

// The series of 1 / sqrt(1 - e) to the second and the fifth power, where e is what `square` lacks
// of 1. All Q15.

uint32_t roughCorrection(uint32_t square) {
  const Wrapping e = static_cast<int32_t>(kQ15One - square);
  return (kQ15One + ((e * ((3 * e + 131072) >> 3)) >> 15)).value;
}

uint32_t fineCorrection(uint32_t square) {
  const Wrapping e = static_cast<int32_t>(kQ15One - square);
  Wrapping t = (63 * e + 1146880) >> 7;
  t = 163840 + ((e * t) >> 11);
  t = 98304 + ((e * (t >> 4)) >> 12);
  t = kQ15One + ((e * (t >> 3)) >> 14);
  return (kQ15One + ((e * (t >> 1)) >> 15)).value;
}

}  // namespace

int32_t mi_lsm_sin(int32_t angle) {
  // The angle is reduced in Q25, where the period is nearer to the true one.
  constexpr int32_t kHalfTurn = 105414357, kTurn = 2 * kHalfTurn, kQuarterTurn = 52707179;
  int32_t z = wrappingMul(angle, 1024) % kTurn;
  if (z < 0) z += kTurn;
  const bool negative = z > kHalfTurn;
  if (negative) z = kTurn - z;
  if (z > kQuarterTurn) z = kHalfTurn - z;

  const int32_t slope = kSine[(z + kQuarterTurn) >> 17];
  const int32_t q20 = kSine[z >> 17] + ((slope * ((z >> 10) & 127)) >> 15);
  const int32_t sine = std::min(roundingShift<5>(q20), kQ15One);
  return negative ? -sine : sine;
}

void mi_lsm_sincos(int32_t* sine, int32_t* cosine, int32_t angle) {
  *sine = mi_lsm_sin(angle);
  *cosine = ::cosine(angle);
}

int32_t mi_lsm_tan(int32_t angle) {
  const auto shifted = static_cast<uint32_t>(magnitude(angle)) + kHalfPi;
  const int32_t reduced = static_cast<int32_t>(shifted % kPi) - kHalfPi;
  return withSignOf(angle, withSignOf(reduced, tangent(std::abs(reduced))));
}

int32_t mi_lsm_tanh(int32_t a) {
  const int32_t size = magnitude(a);
  return withSignOf(a, size < 4 * kQ15One ? interpolate<9>(kHyperbolicTangent, size)
                                          : roundToQ15(RawDouble_tanh(realFromQ15(size))));
}

int32_t mi_lsm_asin(int32_t a) {
  if (a < 0) return -mi_lsm_asin(magnitude(a));
  if (a < kArcSineFineStart) return interpolate<7>(kArcSineCoarse, a);
  if (a < kArcSineEndStart) return interpolate<3>(kArcSineFine, a - kArcSineFineStart);
  return kArcSineEnd[std::min(a, kQ15One) - kArcSineEndStart];
}

int32_t mi_lsm_atan2(int32_t y, int32_t x) {
  if (x < 0) return withSignOf(y, kPi) - mi_lsm_atan2(y, magnitude(x));
  int32_t height = magnitude(y);
  while (x >= kQ15One || height >= kQ15One) {
    x >>= 1;
    height >>= 1;
  }
  if (height == 0) return 0;
  return withSignOf(y, x == 0 ? kHalfPi : arcTangent(height, x));
}

int32_t mi_lsm_log(int32_t a) {
  constexpr int32_t kTableEnd = (kLogarithm.size() - 1) * 128;
  if (a >= 256 && a < kTableEnd) return interpolate<7>(kLogarithm, a);
  return roundToQ15(RawDouble_log(realFromQ15(a)));
}

uint32_t mi_lsm_sqrt(uint32_t n) {
  if (n < 2) return n;
  // Newton's method falls steadily from any start above the root.
  for (uint32_t root = 1U << ((std::bit_width(n) + 1) / 2);;) {
    const uint32_t next = (n / root + root) >> 1;
    if (next >= root) return root;
    root = next;
  }
}

// A seed and two corrections. The ranges differ only in where they drop bits to stay within 32.
uint32_t mi_lsm_invsqrt(uint32_t x) {
  x = std::min<uint32_t>(x, INT32_MAX);
  const int bits = static_cast<int>(std::bit_width(x | 1));
  const uint32_t s = kInverseRootSeed[bits];
  if (x > kQ15One) {
    const int excess = bits + static_cast<int>(std::bit_width(s)) - 31;
    const auto square = [=](uint32_t y) {
      return (y * ((y * (x >> excess)) >> (15 - excess))) >> 15;
    };
    const uint32_t y = (roughCorrection(square(s)) * s) >> 15;
    return (fineCorrection(square(y)) * y) >> 15;
  }
  if (x > 256) {
    const auto square = [=](uint32_t y) { return (y * ((y * x) >> 15)) >> 15; };
    const uint32_t t = roughCorrection(square(s)) * (s >> 5);
    return (fineCorrection(square(t >> 10)) * (t >> 15)) >> 10;
  }
  const auto square = [=](uint32_t y) { return (y * (((y >> 5) * x) >> 10)) >> 15; };
  const uint32_t t = roughCorrection(square(s)) * (s >> 10);
  return (fineCorrection(square(t >> 5)) * (t >> 15)) >> 5;
}
