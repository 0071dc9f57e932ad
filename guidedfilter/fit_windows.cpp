// a = variance / (variance + epsilon) and b = (1 - a) * mean. The order and the precision of the
// operations decide the last bit of both.
#include <array>
#include <type_traits>

#include "foundation/math/arm_semantics.h"
#include "guidedfilter/coefficient_kernels.h"
#include "kernels/simd.h"

namespace qf {
namespace {

constexpr float kMapUnit = 1.0f / 32;
/// Keeps the denominator above 0 where the map is 0.
constexpr float kLeastEpsilon = 1e-12f;

template <class Offset, class Sum>
struct WindowRow {
  uint8_t* a;
  Offset* b;
  const Sum* sums;
  const uint32_t* squares;
  const uint8_t* map;  ///< May be null.
  float baseEpsilon;
  float epsilonPerUnit;  ///< Of the map.
  float perSample;
  uint32_t offsetLimit;
};

using Floats = hn::Vec<Full<float>>;
using Words = hn::Vec<Full<uint32_t>>;
using Flags = hn::Vec<Full<int32_t>>;

/// Before they are cut to the size of their samples.
struct Fit {
  Words a;
  Words b;
};

/// With kQuick, the quicker forms of the conversions, and `unusual` gains the top bit in the lanes
/// that they do not serve.
template <bool kQuick>
HWY_INLINE Fit fitVector(Floats mean, Floats meanSquare, Floats epsilon, Flags& unusual) {
  const Full<float> d;
  const Full<int32_t> di;
  const Floats variance = hn::Sub(meanSquare, hn::Mul(mean, mean));
  // Rounding can make the variance of a flat window negative. Its bits are compared as an integer,
  // since GCC compares floats lane by lane on ARMv7.
  const auto varies = hn::RebindMask(d, hn::Gt(hn::BitCast(di, variance), hn::Zero(di)));
  const Floats denominator = hn::Add(variance, epsilon);
  Floats reciprocal;
  if constexpr (kQuick) {
    reciprocal = plainReciprocalEstimate(denominator);
    unusual = hn::Or(unusual, hn::VecFromMask(di, hn::Not(isPlainReciprocal(denominator))));
  } else {
    reciprocal = reciprocalEstimate(denominator);
  }
  const Floats gain = hn::IfThenElseZero(varies, hn::Mul(variance, reciprocal));
  const Floats a = hn::Mul(hn::Add(gain, hn::Set(d, 0.5f / kQ7One)), hn::Set(d, kQ7One));
  const Floats b = hn::Add(hn::Set(d, 0.5f), hn::Mul(mean, hn::Sub(hn::Set(d, 1), gain)));
  if constexpr (kQuick) {
    const Fit fit{toUint32Below2p31(a), toUint32Below2p31(b)};
    unusual = hn::Or(unusual, hn::BitCast(di, hn::Or(fit.a, fit.b)));
    return fit;
  } else {
    return {toUint32(a), toUint32(b)};
  }
}

/// Two vectors of floats to a step: their long chains overlap, and NEON stores no fewer than eight
/// bytes well. Where the quick forms, also of the conversions to floats, do not serve a lane, the
/// step is done again without them.
template <bool kMapped, bool kLimited, class Offset, class Sum>
void fitByEstimate(WindowRow<Offset, Sum> row, int width) {
  const Full<uint16_t> words;
  const Full<uint32_t> du;
  const Full<int32_t> di;
  const Full<float> d;
  coverWithVectors(words, 0, width, [=](int x, auto step) QF_INLINE_LAMBDA {
    const auto map = kMapped ? step.loadWidened(words, row.map + x) : hn::Zero(words);
    const auto fitHalf = [&](int first, auto mapHalf, auto quick, Flags& unusual) QF_INLINE_LAMBDA {
      const auto meanOf = [&](const auto* sums) QF_INLINE_LAMBDA {
        const auto loaded = step.after(first).loadWidened(du, sums + x + first);
        // Sums of words are below 2^31, and wider ones nearly always are.
        Floats sum;
        if (sizeof(*sums) == 2) {
          sum = floatsBelow2p31(loaded);
        } else if (decltype(quick)::value) {
          sum = floatsBelow2p31(loaded);
          unusual = hn::Or(unusual, hn::BitCast(di, loaded));
        } else {
          sum = hn::ConvertTo(d, loaded);
        }
        return hn::Mul(hn::Set(d, row.perSample), sum);
      };
      Floats epsilon = hn::Set(d, row.baseEpsilon);
      if constexpr (kMapped) {
        const Floats scaled =
            hn::Mul(hn::Set(d, row.epsilonPerUnit), floatsBelow2p31(hn::PromoteTo(du, mapHalf)));
        epsilon = hn::Add(epsilon, scaled);
      }
      Fit fit = fitVector<decltype(quick)::value>(meanOf(row.sums), meanOf(row.squares), epsilon,
                                                  unusual);
      if constexpr (kLimited) fit.b = hn::Min(fit.b, hn::Set(du, row.offsetLimit));
      return fit;
    };
    const hn::Half<Full<uint16_t>> half;
    const auto fitBoth = [&](auto quick, Flags& unusual) QF_INLINE_LAMBDA {
      return std::array{fitHalf(0, hn::LowerHalf(half, map), quick, unusual),
                        fitHalf(kLanes<Full<float>>, hn::UpperHalf(half, map), quick, unusual)};
    };
    Flags unusual = hn::Zero(di);
    auto fits = fitBoth(std::bool_constant<kQuickFormsNeedChecks>(), unusual);
    if (kQuickFormsNeedChecks && HWY_UNLIKELY(!hn::AllFalse(di, hn::Lt(unusual, hn::Zero(di))))) {
      fits = fitBoth(std::false_type(), unusual);
    }
    const auto& [left, right] = fits;
    const auto lowWords = [&](auto first, auto second) QF_INLINE_LAMBDA {
      return hn::ConcatEven(words, hn::BitCast(words, second), hn::BitCast(words, first));
    };
    step.storeLowBits(lowWords(left.a, right.a), row.a + x);
    step.storeLowBits(lowWords(left.b, right.b), row.b + x);
  });
}

template <class Offset, class Sum>
void fitByDivision(const WindowRow<Offset, Sum>& row, int x) {
  const float mean = row.perSample * static_cast<float>(row.sums[x]);
  const float variance = row.perSample * static_cast<float>(row.squares[x]) - mean * mean;
  const float epsilon = row.baseEpsilon + (row.map ? row.epsilonPerUnit * row.map[x] : 0);
  const float gain = variance <= 0 ? 0 : variance / (variance + epsilon);
  const uint32_t b = toUint32(0.5 + (1.0 - gain) * mean);
  row.a[x] = static_cast<uint8_t>(toUint32(double{gain * kQ7One} + 0.5));
  row.b[x] = static_cast<Offset>(std::min(b, row.offsetLimit));
}

}  // namespace

template <class Offset, class Sum>
void fitWindows(const Coefficients<Offset>& out, int y, const Sum* sums, const uint32_t* squares,
                int64_t sampleCount, const WindowRule& rule) {
  const bool mapped = rule.epsilonMap.data != nullptr;
  const WindowRow<Offset, Sum> row{
      .a = out.a.row(y),
      .b = out.b.row(y),
      .sums = sums,
      .squares = squares,
      .map = mapped ? rule.epsilonMap.row(y) : nullptr,
      .baseEpsilon = mapped ? kLeastEpsilon : rule.epsilon,
      .epsilonPerUnit = mapped ? rule.epsilon * kMapUnit : 0,
      .perSample = static_cast<float>(1.0 / static_cast<double>(sampleCount)),
      .offsetLimit = rule.offsetLimit};
  const int grouped = groupedColumns(out.a.width);
  // Without a limit, the minimum would change nothing.
  const bool limited = rule.offsetLimit != UINT32_MAX;
  if (mapped) {
    limited ? fitByEstimate<true, true>(row, grouped) : fitByEstimate<true, false>(row, grouped);
  } else {
    limited ? fitByEstimate<false, true>(row, grouped) : fitByEstimate<false, false>(row, grouped);
  }
  for (int x = grouped; x < out.a.width; ++x) fitByDivision(row, x);
}

template void fitWindows(const Coefficients<uint8_t>&, int, const uint16_t*, const uint32_t*,
                         int64_t, const WindowRule&);
template void fitWindows(const Coefficients<uint8_t>&, int, const uint32_t*, const uint32_t*,
                         int64_t, const WindowRule&);
template void fitWindows(const Coefficients<uint16_t>&, int, const uint32_t*, const uint32_t*,
                         int64_t, const WindowRule&);

}  // namespace qf
