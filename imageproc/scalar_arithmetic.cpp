// Arithmetic of an image and one value, and shifts.
#include "foundation/math/arm_semantics.h"
#include "imageproc/sample_rules.h"
#include "kernels/simd.h"
#include "quietframe/imageproc/arithmetic.h"

namespace qf {
namespace {

using namespace sample_formats;
using enum Schedule;

/// The bias lifts a value that falls just short of a whole number.
constexpr double kBias = 0.00001;
constexpr double kFactorBias = 0.000000001;

Constant constantOf(float value, double bias = kBias) { return {toInt32(value + bias), value}; }

/// The formula, with its result limited to the range of `Sample`.
template <class Sample, class Formula>
constexpr auto saturated(Formula /*formula*/) {
  return [](int32_t s, Constant c) { return saturate<Sample>(Formula()(s, c)); };
}

/// Beyond this, a sum with a byte saturates, or wraps around 32 bits first.
constexpr bool isByteSized(int32_t k) { return k >= -UINT8_MAX && k <= UINT8_MAX; }

/// The saturated sum for such a `k`, in a form that needs no lanes wider than a byte.
constexpr uint8_t addToByte(uint8_t s, int32_t k) {
  return std::clamp(s, saturate<uint8_t>(-k), saturate<uint8_t>(UINT8_MAX - k)) + k;
}

constexpr auto kSub = [](int32_t s, Constant c) { return wrappingSub(s, c.integer); };
constexpr SampleRule kSubRules[] = {
    rule<kU8, kU8>([](uint8_t s, Constant c) {
      return isByteSized(c.integer) ? addToByte(s, -c.integer) : saturate<uint8_t>(kSub(s, c));
    }),
    rule<kU16, kU16>(saturated<uint16_t>(kSub)),
    rule<kI32, kU8>(kSub),
    rule<kI32, kI32>(kSub),
    rule<kFloat, kFloat>([](float s, Constant c) { return s - c.real; }),
};

constexpr auto kSubr = [](int32_t s, Constant c) { return wrappingSub(c.integer, s); };
constexpr SampleRule kSubrRules[] = {
    rule<kU8, kU8>([](uint8_t s, Constant c) {
      return c.integer >= 0 && isByteSized(c.integer) ? addToByte(~s, c.integer - UINT8_MAX)
                                                      : saturate<uint8_t>(kSubr(s, c));
    }),
    rule<kI32, kU8>(kSubr),
    rule<kI32, kI32>(kSubr),
    rule<kFloat, kFloat>([](float s, Constant c) { return c.real - s; }),
};

constexpr auto kAdd = [](int32_t s, Constant c) { return wrappingAdd(s, c.integer); };
constexpr SampleRule kAddRules[] = {
    rule<kU8, kU8>([](uint8_t s, Constant c) {
      return isByteSized(c.integer) ? addToByte(s, c.integer) : saturate<uint8_t>(kAdd(s, c));
    }),
    rule<kU16, kU16>(kAdd),
    rule<kI32, kU8>(kAdd),
    rule<kI32, kI32>(kAdd),
    rule<kFloat, kFloat>([](float s, Constant c) { return s + c.real; }),
};

/// dst[x] = operation(src[x]) of bytes, a vector at a time.
template <class Operation>
void byteRow(void* dst, const void* src, int width, Operation operation) {
  transformRow(static_cast<uint8_t*>(dst), width, operation, static_cast<const uint8_t*>(src));
}

constexpr auto kMul = [](int32_t s, Constant c) { return wrappingMul(s, c.integer); };
constexpr SampleRule kByteMulRule = rule<kU8, kU8>(saturated<uint8_t>(kMul));

/// Up to this size, s * k does not wrap for any byte s, and its clamped result stays the same when
/// k is first limited to 0..255.
constexpr int32_t kLargestSafeFactor = INT32_MAX / UINT8_MAX;

void mulBytes(void* dst, const void* src, const void* second, int width, Constant c) {
  if (c.integer < -kLargestSafeFactor || c.integer > kLargestSafeFactor) {
    return kByteMulRule.row(dst, src, second, width, c);
  }
  const auto factor = static_cast<uint8_t>(std::clamp<int32_t>(c.integer, 0, UINT8_MAX));
  byteRow(dst, src, width, [=](auto s) QF_INLINE_LAMBDA { return saturatedProduct(s, factor); });
}

constexpr SampleRule kMulRules[] = {
    {mulBytes, kU8, kU8, kCallingThread},
    rule<kU16, kU16>(saturated<uint16_t>(kMul)),
    rule<kI32, kU8>(kMul),
    rule<kI32, kI32>(kMul),
    rule<kFloat, kFloat>([](float s, Constant c) { return s * c.real; }),
};

/// k limited to 0..255, as an operand of byte lanes.
hn::Vec<Full<uint8_t>> byteOf(int32_t k) {
  return hn::Set(Full<uint8_t>(), static_cast<uint8_t>(std::clamp<int32_t>(k, 0, UINT8_MAX)));
}

/// The low byte of max(s, k): that of a k above 255 replaces every result.
void maxBytes(void* dst, const void* src, const void* /*second*/, int width, Constant c) {
  const auto floor = byteOf(c.integer);
  const auto kept = hn::Set(Full<uint8_t>(), static_cast<uint8_t>(std::max(c.integer, 255)));
  byteRow(dst, src, width,
          [=](auto s) QF_INLINE_LAMBDA { return hn::And(hn::Max(s, floor), kept); });
}

/// The low byte of min(s, k): that of a negative k replaces every result.
void minBytes(void* dst, const void* src, const void* /*second*/, int width, Constant c) {
  const auto ceiling = byteOf(c.integer);
  const auto added = hn::Set(Full<uint8_t>(), static_cast<uint8_t>(std::min(c.integer, 0)));
  byteRow(dst, src, width,
          [=](auto s) QF_INLINE_LAMBDA { return hn::Or(hn::Min(s, ceiling), added); });
}

constexpr auto kMax = [](int32_t s, Constant c) { return std::max(s, c.integer); };
constexpr SampleRule kMaxRules[] = {
    {maxBytes, kU8, kU8, kCallingThread},
    rule<kU16, kU16>(kMax),
    rule<kI32, kU8>(kMax),
    rule<kI32, kI32>(kMax),
    rule<kFloat, kFloat>([](float s, Constant c) { return s >= c.real ? s : c.real; }),
};

constexpr auto kMin = [](int32_t s, Constant c) { return std::min(s, c.integer); };
constexpr SampleRule kMinRules[] = {
    {minBytes, kU8, kU8, kCallingThread},
    rule<kU16, kU16>(kMin),
    rule<kI32, kU8>(kMin),
    rule<kI32, kI32>(kMin),
    rule<kFloat, kFloat>([](float s, Constant c) { return s <= c.real ? s : c.real; }),
};

// Widened to 32 bits, unsigned samples are positive: one signed shift serves all formats.
constexpr auto kShiftRight = [](int32_t s, Constant c) { return shiftRight(s, c.integer); };
constexpr auto kShiftLeft = [](int32_t s, Constant c) { return shiftLeft(s, c.integer); };

template <const auto& kShift>
constexpr SampleRule kShiftRules[] = {
    rule<kU8, kU8>(kShift),
    rule<kU8, kU16>(kShift, kQuadAlignedBands),
    rule<kU8, kI32>(kShift),
    rule<kU16, kU8>(kShift, kQuadAlignedBands),
    rule<kU16, kYuv>(kShift, kQuadAlignedBands),
    rule<kU16, kYvu>(kShift, kQuadAlignedBands),
    rule<kU16, kU16>(kShift, kQuadAlignedBands),
    rule<kU16, kI32>(kShift),
    rule<kI32, kU8>(kShift),
    rule<kI32, kYuv>(kShift),
    rule<kI32, kYvu>(kShift),
    rule<kI32, kI32>(kShift),
};

}  // namespace
}  // namespace qf

using namespace qf;

RavStatus ImageProc_n_sub(ImageProc* proc, Image* dst, const Image* src, float value) {
  return applyRules(*proc, kSubRules, {*dst, *src, *src, constantOf(value)});
}

RavStatus ImageProc_n_subr(ImageProc* proc, Image* dst, const Image* src, float value) {
  return applyRules(*proc, kSubrRules, {*dst, *src, *src, constantOf(value)});
}

RavStatus ImageProc_n_add(ImageProc* proc, Image* dst, const Image* src, float value) {
  return applyRules(*proc, kAddRules, {*dst, *src, *src, constantOf(value)});
}

RavStatus ImageProc_n_mul(ImageProc* proc, Image* dst, const Image* src, float value) {
  return applyRules(*proc, kMulRules, {*dst, *src, *src, constantOf(value, kFactorBias)});
}

RavStatus ImageProc_n_max(ImageProc* proc, Image* dst, const Image* src, float value) {
  return applyRules(*proc, kMaxRules, {*dst, *src, *src, constantOf(value)});
}

RavStatus ImageProc_n_min(ImageProc* proc, Image* dst, const Image* src, float value) {
  return applyRules(*proc, kMinRules, {*dst, *src, *src, constantOf(value)});
}

RavStatus ImageProc_n_shift(ImageProc* proc, Image* dst, const Image* src, int32_t shift) {
  const int right = std::clamp(shift, -32, 32);
  if (right >= 0) return applyRules(*proc, kShiftRules<kShiftRight>, {*dst, *src, *src, {right}});
  return applyRules(*proc, kShiftRules<kShiftLeft>, {*dst, *src, *src, {-right}});
}
