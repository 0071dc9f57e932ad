// The order of every operation here is part of the result: the motion solvers depend on the bits.
#include "quietframe/foundation/raw_double.h"

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>

namespace {

using std::numbers::ln2;
using std::numbers::log2e;
using std::numbers::pi;
using std::numbers::sqrt2;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr int kMantissaBits = 52;
constexpr int kExponentBias = 1023;
constexpr int kSpecialExponent = 2047;  // infinities and NaNs
constexpr int kLowestPower = -1074;     // of the smallest subnormal
constexpr uint64_t kMantissaMask = (uint64_t{1} << kMantissaBits) - 1;
constexpr uint64_t kQuietBit = uint64_t{1} << (kMantissaBits - 1);
constexpr uint64_t kPositiveNan = 0x7FF8000000000000;
constexpr uint64_t kNegativeNan = 0xFFF8000000000000;

// Coefficients, from the highest power down.

/// 2^f for f in (0, 1).
constexpr double kExp2[] = {1.0006697217452461e-08, 9.433920362359275e-08,  1.3318412101751585e-06,
                            1.5243996624121435e-05, 0.00015404004101871477, 0.0013333541706066724,
                            0.00961812946262613,    0.05550410862015973,    0.24022650696198009,
                            0.6931471805598729,     1.0000000000000002};

/// log2((1 + s) / (1 - s)) / s, in s^2.
constexpr double kLog2[] = {0.2136777781712274, 0.22091114554609512, 0.2623344309522164,
                            0.3205985333399848, 0.41219858585711044, 0.5770780163454408,
                            0.9617966939259899, 2.8853900817779268};

/// cos t for t in [0, pi / 2], in t^2.
constexpr double kCos[] = {-1.5119893746599977e-16,
                           4.776872981008344e-14,
                           -1.1470670199182995e-11,
                           2.087675566742367e-09,
                           -2.7557319209666754e-07,
                           2.4801587301492746e-05,
                           -0.001388888888888853,
                           0.04166666666666666,
                           -0.5,
                           1.0};

/// atan(t) / t for t in [-1, 1], in t^2.
constexpr double kAtan[] = {
    -1.4296106976230644e-05, 0.00016434320345232596, -0.0008972802727697887, 0.0031126159637883295,
    -0.007764818061546401,   0.015008370685651312,   -0.023774517687559032,  0.03243006170557842,
    -0.039914685169369954,   0.04625375758514148,    -0.05221133894328429,   0.05872109106447547,
    -0.0666472335167253,     0.07692027114124143,    -0.09090879156425137,   0.11111108844676319,
    -0.14285714170762942,    0.1999999999642143,     -0.3333333333327423,    0.9999999999999961};

double horner(std::span<const double> coefficients, double z) {
  double sum = coefficients.front();
  for (double coefficient : coefficients.subspan(1)) sum = coefficient + z * sum;
  return sum;
}

uint64_t bitsOf(double x) { return std::bit_cast<uint64_t>(x); }
double fromBits(uint64_t bits) { return std::bit_cast<double>(bits); }
int exponentField(double x) { return static_cast<int>(bitsOf(x) >> kMantissaBits) & 0x7FF; }

/// For n from -1074 to 1023.
double powerOfTwo(int n) {
  if (n > -kExponentBias) {
    return fromBits(static_cast<uint64_t>(n + kExponentBias) << kMantissaBits);
  }
  return fromBits(uint64_t{1} << (n - kLowestPower));
}

double atanOfRatio(double t) { return t * horner(kAtan, t * t); }

double roundToWhole(double x, bool awayFromZero) {
  const int exponent = exponentField(x) - kExponentBias;
  if (exponent >= kMantissaBits) return x;
  if (exponent < 0) return std::copysign(awayFromZero && x != 0 ? 1.0 : 0.0, x);
  const uint64_t fraction = kMantissaMask >> exponent;
  return fromBits((bitsOf(x) + (awayFromZero ? fraction : 0)) & ~fraction);
}

}  // namespace

double RawDouble_exp2(double x) {
  if (std::isnan(x)) return x;
  if (x <= kLowestPower - 1) return 0;
  if (x <= kLowestPower) return powerOfTwo(kLowestPower);
  if (x >= 1024) return kInfinity;
  int n = static_cast<int>(x);
  if (n > x) --n;
  return x == n ? powerOfTwo(n) : horner(kExp2, x - n) * powerOfTwo(n);
}

double RawDouble_log2(double x) {
  if (exponentField(x) == kSpecialExponent) {
    return std::signbit(x) ? fromBits(bitsOf(x) | kQuietBit) : x;
  }
  if (x == 0) return -kInfinity;
  if (x < 0) return fromBits(kNegativeNan);

  uint64_t mantissa = bitsOf(x);
  int k = exponentField(x) - kExponentBias;
  if (exponentField(x) == 0) {
    const int shift = std::countl_zero(mantissa) - (63 - kMantissaBits);
    mantissa <<= shift;
    k = 1 - kExponentBias - shift;
  }
  double m = fromBits((mantissa & kMantissaMask) | bitsOf(1.0));
  if (m >= sqrt2) {
    m /= 2;
    ++k;
  }
  const double s = (m - 1) / (m + 1);
  return k + s * horner(kLog2, s * s);
}

double RawDouble_exp(double x) { return RawDouble_exp2(x * log2e); }

double RawDouble_log(double x) { return RawDouble_log2(x) * ln2; }

double RawDouble_incomplete_pow(double x, double y) {
  return RawDouble_exp2(RawDouble_log2(x) * y);
}

double RawDouble_sqrt(double x) { return RawDouble_incomplete_pow(x, 0.5); }

double RawDouble_cbrt(double x) {
  return x < 0 ? -RawDouble_exp2(RawDouble_log2(-x) / 3) : RawDouble_exp2(RawDouble_log2(x) / 3);
}

double RawDouble_hypot(double x, double y) {
  if (std::isinf(x) || std::isinf(y)) return kInfinity;
  if (x == 0 && y == 0) return 0;
  const bool yIsLonger = std::fabs(x) < std::fabs(y);
  const double ratio = yIsLonger ? x / y : y / x;
  return std::fabs(yIsLonger ? y : x) * RawDouble_sqrt(1 + ratio * ratio);
}

double RawDouble_cos(double x) {
  if (exponentField(x) == kSpecialExponent) return fromBits(kPositiveNan);
  double angle = std::fabs(x);
  while (angle > pi) {
    const double periods = RawDouble_ceil((angle - pi) / (2 * pi));
    angle = std::fabs(angle + periods * (-2 * pi));
  }
  const bool mirrored = angle > pi / 2;
  const double t = mirrored ? pi - angle : angle;
  return (mirrored ? -1.0 : 1.0) * horner(kCos, t * t);
}

double RawDouble_sin(double x) { return RawDouble_cos(x - pi / 2); }

double RawDouble_tan(double x) { return RawDouble_sin(x) / RawDouble_cos(x); }

double RawDouble_atan(double x) {
  return std::fabs(x) > 1 ? atanOfRatio(-1 / x) + std::copysign(pi / 2, x) : atanOfRatio(x);
}

double RawDouble_atan2(double y, double x) {
  const double across = std::fabs(x);
  const double up = std::fabs(y);
  double angle = 0;
  if (across == up) {
    angle = across == 0 ? 0 : pi / 4;
  } else {
    angle = across < up ? pi / 2 - atanOfRatio(across / up) : atanOfRatio(up / across);
  }
  if (std::signbit(x)) angle = pi - angle;
  return std::signbit(y) ? -angle : angle;
}

double RawDouble_asin(double x) { return 2 * RawDouble_atan2(x, 1 + RawDouble_sqrt(1 - x * x)); }

double RawDouble_acos(double x) { return pi / 2 - RawDouble_asin(x); }

double RawDouble_sinh(double x) {
  const double u = x * log2e;
  return RawDouble_exp2(u - 1) - RawDouble_exp2(-1 - u);
}

double RawDouble_cosh(double x) {
  const double u = x * log2e;
  return RawDouble_exp2(u - 1) + RawDouble_exp2(-1 - u);
}

double RawDouble_tanh(double x) {
  const double t = RawDouble_exp2(x * (2 * log2e));
  return std::isinf(t) ? 1 : (t - 1) / (t + 1);
}

double RawDouble_ceil(double x) { return roundToWhole(x, !std::signbit(x)); }

double RawDouble_floor(double x) { return roundToWhole(x, std::signbit(x)); }

double RawDouble_round(double x) {
  return x < 0 ? RawDouble_ceil(x - 0.5) : RawDouble_floor(x + 0.5);
}

double RawDouble_ulp(double x) {
  const int exponent = exponentField(x);
  if (exponent == kSpecialExponent) return std::fabs(x);
  return powerOfTwo(exponent == 0 ? kLowestPower : exponent - kExponentBias - kMantissaBits);
}

int32_t isqrt(int32_t n) {
  if (n <= 0) return 0;
  // Newton's steps fall steadily from a start that is not below the root.
  int32_t root = 1 << ((std::bit_width(static_cast<uint32_t>(n)) + 1) / 2);
  for (;;) {
    const int32_t next = (n / root + root) >> 1;
    if (next >= root) return root;
    root = next;
  }
}
