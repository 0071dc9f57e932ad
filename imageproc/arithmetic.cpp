// Arithmetic of two images.
#include "quietframe/imageproc/arithmetic.h"

#include <bit>

#include "imageproc/colour.h"
#include "imageproc/sample_rules.h"
#include "kernels/simd.h"

namespace qf {
namespace {

using namespace sample_formats;
using enum Schedule;

// INT32_MIN has no positive counterpart and comes back unchanged, so the result can be negative.
constexpr int32_t wrappingAbs(int32_t a) { return a < 0 ? wrappingSub(0, a) : a; }

/// Clears the sign of NaN too.
constexpr float withoutSign(float a) {
  return std::bit_cast<float>(std::bit_cast<uint32_t>(a) & 0x7FFFFFFF);
}

constexpr auto kAbs = [](int32_t a) { return wrappingAbs(a); };
constexpr SampleRule kAbsRules[] = {
    rule<kU8, kI32>(kAbs),
    rule<kI32, kU8>(kAbs),
    rule<kI32, kI32>(kAbs),
    rule<kFloat, kFloat>([](float a) { return withoutSign(a); }),
};

// Bytes are promoted to int, so 200 + 100 is 300 here. A 32-bit destination can hold that; for
// 8-bit ones, fitting it into the sample is left to the rule. Two 32-bit sources need a formula
// that wraps, since overflow of a signed sum is undefined.
constexpr auto kAdd = [](auto a, auto b) { return a + b; };
constexpr SampleRule kAddRules[] = {
    rule<kU8, kU8>(kAdd),
    rule<kU8, kYuv>(kAdd),
    rule<kU8, kYvu>(kAdd),
    rule<kYuv, kYuv>(kAdd),
    rule<kYvu, kYvu>(kAdd),
    rule<kI32, kU8>(kAdd),
    rule<kI32, kI32>([](int32_t a, int32_t b) { return wrappingAdd(a, b); }),
    rule<kFloat, kFloat>(kAdd, kEighthBands),
};

// The one formula here with three parameters. There are only two sources, so `sum` is what the
// destination already holds, which must therefore be set before the call.
constexpr SampleRule kMlaRules[] = {
    rule<kFloat, kFloat>([](float sum, float a, float b) { return sum + a * b; }, kEighthBands),
};

// The compiler does not find the processors' own instructions for these two.
constexpr auto kSubToZero = [](auto a, auto b) { return hn::SaturatedSub(a, b); };
// Like kSubToZero, takes whole vectors of unsigned samples, so it goes through vectorRule and not
// through rule.
constexpr auto kDistance = [](auto a, auto b) { return absDiff(a, b); };

// Creates the formula anew from its type, which works only for a lambda without captures. The
// constant is there to fit the signature that the table expects.
template <class Sample, class Formula>
void vectorRow(void* dst, const void* first, const void* second, int width, Constant /*constant*/) {
  transformRow(static_cast<Sample*>(dst), width, Formula(), static_cast<const Sample*>(first),
               static_cast<const Sample*>(second));
}

/// A rule whose formula takes vectors, between formats with the same type of sample.
template <ImageFormat kDst, ImageFormat kSrc, class Formula>
constexpr SampleRule vectorRule(Formula /*formula*/) {
  return {vectorRow<SampleOf<kSrc>, Formula>, kDst, kSrc, kCallingThread};
}

// Negative differences become 0 for unsigned sources, even in a 32-bit destination: 10 - 20 gives
// 0 there. Between 32-bit images the same samples give -10, and a difference out of range wraps.
constexpr SampleRule kSubRules[] = {
    vectorRule<kU8, kU8>(kSubToZero),
    vectorRule<kU8, kYuv>(kSubToZero),
    vectorRule<kYuv, kYuv>(kSubToZero),
    vectorRule<kYvu, kYvu>(kSubToZero),
    vectorRule<kU16, kU16>(kSubToZero),
    rule<kI32, kU8>([](int a, int b) { return std::max(a - b, 0); }),
    rule<kI32, kI32>([](int32_t a, int32_t b) { return wrappingSub(a, b); }),
    rule<kFloat, kFloat>([](float a, float b) { return a - b; }, kEighthBands),
};

// Differences of 32-bit samples wrap before the sign is dropped: 2000000000 and -2000000000 are
// 4000000000 apart, which wraps to -294967296 and yields 294967296.
constexpr SampleRule kAbssubRules[] = {
    vectorRule<kU8, kU8>(kDistance),
    vectorRule<kYuv, kYuv>(kDistance),
    vectorRule<kYvu, kYvu>(kDistance),
    vectorRule<kU16, kU16>(kDistance),
    rule<kI32, kU8>([](int a, int b) { return wrappingAbs(a - b); }),
    rule<kI32, kI32>([](int32_t a, int32_t b) { return wrappingAbs(wrappingSub(a, b)); }),
    rule<kFloat, kFloat>([](float a, float b) { return withoutSign(a - b); }),
};

constexpr auto kMul = [](auto a, auto b) { return a * b; };
constexpr SampleRule kMulRules[] = {
    rule<kU8, kU8>(kMul),
    rule<kU16, kU16>([](uint32_t a, uint32_t b) { return std::min<uint32_t>(a * b, UINT16_MAX); }),
    rule<kI32, kU8>(kMul),
    rule<kI32, kI32>([](int32_t a, int32_t b) { return wrappingMul(a, b); }),
    rule<kFloat, kFloat>(kMul, kEighthBands),
};

// An integer division by 0 yields 0 instead of trapping. Floats follow IEEE 754 and give an
// infinity or a NaN.
constexpr SampleRule kDivRules[] = {
    rule<kI32, kI32>([](int32_t a, int32_t b) { return b == 0 ? 0 : wrappingDiv(a, b); }),
    rule<kFloat, kFloat>([](float a, float b) { return a / b; }, kEighthBands),
};

// A comparison with NaN is false, so the second operand wins: a NaN in `a` is dropped, one in `b`
// is kept. kMin behaves alike, and exchanging the operands would change both.
constexpr auto kMax = [](auto a, auto b) { return a >= b ? a : b; };
constexpr SampleRule kMaxRules[] = {
    rule<kU8, kU8>(kMax),
    rule<kI32, kU8>(kMax),
    rule<kI32, kI32>(kMax),
    rule<kFloat, kFloat>(kMax),
};

constexpr auto kMin = [](auto a, auto b) { return a <= b ? a : b; };
constexpr SampleRule kMinRules[] = {
    rule<kU8, kU8>(kMin, kQuadAlignedBands),
    rule<kU16, kU16>(kMin, kQuadAlignedBands),
    rule<kI32, kU8>(kMin),
    rule<kI32, kI32>(kMin, kQuadAlignedBands),
    rule<kFloat, kFloat>(kMin, kQuadAlignedBands),
};

}  // namespace
}  // namespace qf

using namespace qf;

RavStatus ImageProc_abs(ImageProc* proc, Image* dst, const Image* src) {
  // The rules take two sources, so the single one is passed twice.
  return applyRules(*proc, kAbsRules, {*dst, *src, *src});
}

RavStatus ImageProc_add(ImageProc* proc, Image* dst, const Image* src1, const Image* src2) {
  return applyRules(*proc, kAddRules, {*dst, *src1, *src2});
}

RavStatus ImageProc_mla(ImageProc* proc, Image* dst, const Image* src1, const Image* src2) {
  return applyRules(*proc, kMlaRules, {*dst, *src1, *src2});
}

RavStatus ImageProc_sub(ImageProc* proc, Image* dst, const Image* src1, const Image* src2) {
  return applyRules(*proc, kSubRules, {*dst, *src1, *src2});
}

RavStatus ImageProc_abssub(ImageProc* proc, Image* dst, const Image* src1, const Image* src2) {
  // Must come before the table, which has no rule from a semiplanar source to a plane of bytes.
  // This case reduces two colour images to one plane.
  if (dst->format == RAV_FORMAT_UINT8 && isSemiplanar8(src1->format)) {
    return colourDistance(*proc, *dst, *src1, *src2);
  }
  return applyRules(*proc, kAbssubRules, {*dst, *src1, *src2});
}

RavStatus ImageProc_mul(ImageProc* proc, Image* dst, const Image* src1, const Image* src2) {
  return applyRules(*proc, kMulRules, {*dst, *src1, *src2});
}

RavStatus ImageProc_div(ImageProc* proc, Image* dst, const Image* src1, const Image* src2) {
  return applyRules(*proc, kDivRules, {*dst, *src1, *src2});
}

RavStatus ImageProc_max(ImageProc* proc, Image* dst, const Image* src1, const Image* src2) {
  return applyRules(*proc, kMaxRules, {*dst, *src1, *src2});
}

RavStatus ImageProc_min(ImageProc* proc, Image* dst, const Image* src1, const Image* src2) {
  return applyRules(*proc, kMinRules, {*dst, *src1, *src2});
}
