// Arithmetic of two images.
#include "quietframe/imageproc/arithmetic.h"

#include <bit>

#include "imageproc/colour.h"
#include "imageproc/sample_rules.h"

namespace qf {
namespace {

using namespace sample_formats;
using enum Schedule;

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

constexpr SampleRule kMlaRules[] = {
    rule<kFloat, kFloat>([](float sum, float a, float b) { return sum + a * b; }, kEighthBands),
};

// Written with the maximum and the minimum, these need no wider lanes than their samples.
constexpr auto kSubToZero = []<class T>(T a, T b) { return T(std::max(a, b) - b); };
constexpr auto kDistance = []<class T>(T a, T b) { return T(std::max(a, b) - std::min(a, b)); };

constexpr SampleRule kSubRules[] = {
    rule<kU8, kU8>(kSubToZero),
    rule<kU8, kYuv>(kSubToZero),
    rule<kYuv, kYuv>(kSubToZero),
    rule<kYvu, kYvu>(kSubToZero),
    rule<kU16, kU16>(kSubToZero),
    rule<kI32, kU8>(kSubToZero),
    rule<kI32, kI32>([](int32_t a, int32_t b) { return wrappingSub(a, b); }),
    rule<kFloat, kFloat>([](float a, float b) { return a - b; }, kEighthBands),
};

constexpr SampleRule kAbssubRules[] = {
    rule<kU8, kU8>(kDistance),
    rule<kYuv, kYuv>(kDistance),
    rule<kYvu, kYvu>(kDistance),
    rule<kU16, kU16>(kDistance),
    rule<kI32, kU8>(kDistance),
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

constexpr SampleRule kDivRules[] = {
    rule<kI32, kI32>([](int32_t a, int32_t b) { return b == 0 ? 0 : wrappingDiv(a, b); }),
    rule<kFloat, kFloat>([](float a, float b) { return a / b; }, kEighthBands),
};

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
  if (dst->format == RAV_FORMAT_UINT8 && isSemiplanar420(src1->format)) {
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
