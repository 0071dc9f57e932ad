// Operations that compute each sample of plane 0 from the samples at the same place. Such an
// operation is a table: for every pair of formats that it accepts, a formula and where to run it.
//
// The formulas are scalar. The compiler vectorises their rows wherever that keeps the results,
// which on ARMv7 rules out floats: its vector unit flushes subnormals.
#pragma once

#include <concepts>
#include <span>

#include "imageproc/operation.h"
#include "kernels/sample_type.h"

namespace qf {

/// The value of an operation that takes one, as integer formats and as FLOAT see it.
struct Constant {
  int32_t integer = 0;
  float real = 0;
};

enum class Schedule : uint8_t { kCallingThread, kEighthBands, kQuadAlignedBands };

struct SampleRule {
  void (*row)(void* dst, const void* first, const void* second, int width, Constant constant);
  ImageFormat dstFormat;
  ImageFormat srcFormat;
  Schedule schedule;
};

/// Short names, so that the tables read as tables.
namespace sample_formats {
constexpr ImageFormat kU8 = RAV_FORMAT_UINT8;
constexpr ImageFormat kU16 = RAV_FORMAT_UINT16;
constexpr ImageFormat kI32 = RAV_FORMAT_INT32;
constexpr ImageFormat kFloat = RAV_FORMAT_FLOAT;
constexpr ImageFormat kYuv = RAV_FORMAT_YUV420_SEMIPLANAR;
constexpr ImageFormat kYvu = RAV_FORMAT_YVU420_SEMIPLANAR;
}  // namespace sample_formats

/// A formula takes (a), (a, b), (dst, a, b) or (a, Constant). Its result is cast to `Dst`, so
/// narrow integers keep the low bits.
template <class Dst, class Src, class Formula>
void formulaRow(void* dstRow, const void* first, const void* second, int width, Constant constant) {
  auto* dst = static_cast<Dst*>(dstRow);
  const auto* a = static_cast<const Src*>(first);
  const auto* b = static_cast<const Src*>(second);
  const Formula formula;
  for (int x = 0; x < width; ++x) {
    if constexpr (std::invocable<Formula, Src>) {
      dst[x] = static_cast<Dst>(formula(a[x]));
    } else if constexpr (std::invocable<Formula, Src, Src>) {
      dst[x] = static_cast<Dst>(formula(a[x], b[x]));
    } else if constexpr (std::invocable<Formula, Dst, Src, Src>) {
      dst[x] = static_cast<Dst>(formula(dst[x], a[x], b[x]));
    } else {
      dst[x] = static_cast<Dst>(formula(a[x], constant));
    }
  }
}

template <ImageFormat kDst, ImageFormat kSrc, class Formula>
constexpr SampleRule rule(Formula /*formula*/, Schedule schedule = Schedule::kCallingThread) {
  return {formulaRow<SampleOf<kDst>, SampleOf<kSrc>, Formula>, kDst, kSrc, schedule};
}

/// An operation of one source names it twice.
struct Operands {
  const Image& dst;
  const Image& first;
  const Image& second;
  Constant constant = {};
};

/// Null when the table has no rule for the pair.
const SampleRule* findRule(std::span<const SampleRule> rules, ImageFormat dst, ImageFormat src);

/// Checks the images and applies the rule over the size of `area`.
Status applyRule(const ImageProc& proc, const SampleRule& rule, const Image& area,
                 const Operands& operands);

/// Both of the above, over the size of the destination. RAV_INVALID_ARGUMENT without a rule.
Status applyRules(const ImageProc& proc, std::span<const SampleRule> rules,
                  const Operands& operands);

}  // namespace qf
