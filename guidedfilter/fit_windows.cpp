// a = variance / (variance + epsilon) and b = (1 - a) * mean. The order and the precision of the
// operations decide the last bit of both.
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
  float epsilon;       ///< Per unit of the map, if there is one.
  float perSample;
  uint32_t offsetLimit;
};

template <class Offset, class Sum>
void fitByEstimate(WindowRow<Offset, Sum> row, int width) {
  const Full<float> d;
  const Full<uint32_t> du;
  coverWithVectors(d, 0, width, [=](int x, auto step) QF_INLINE_LAMBDA {
    const auto load = [&](const auto* values) QF_INLINE_LAMBDA {
      return hn::ConvertTo(d, step.loadWidened(du, values + x));
    };
    const auto mean = hn::Mul(hn::Set(d, row.perSample), load(row.sums));
    const auto meanSquare = hn::Mul(hn::Set(d, row.perSample), load(row.squares));
    const auto variance = hn::Sub(meanSquare, hn::Mul(mean, mean));
    auto epsilon = hn::Set(d, row.epsilon);
    if (row.map) epsilon = hn::Add(hn::Set(d, kLeastEpsilon), hn::Mul(epsilon, load(row.map)));

    // Rounding can make the variance of a flat window negative.
    const auto gain =
        hn::IfThenZeroElse(hn::Le(variance, hn::Zero(d)),
                           hn::Mul(variance, reciprocalEstimate(hn::Add(variance, epsilon))));
    const auto a = toUint32(hn::Mul(hn::Add(gain, hn::Set(d, 0.5f / kQ7One)), hn::Set(d, kQ7One)));
    const auto b = toUint32(hn::Add(hn::Set(d, 0.5f), hn::Mul(mean, hn::Sub(hn::Set(d, 1), gain))));
    step.storeLowBits(a, row.a + x);
    step.storeLowBits(hn::Min(b, hn::Set(du, row.offsetLimit)), row.b + x);
  });
}

template <class Offset, class Sum>
void fitByDivision(const WindowRow<Offset, Sum>& row, int x) {
  const float mean = row.perSample * static_cast<float>(row.sums[x]);
  const float variance = row.perSample * static_cast<float>(row.squares[x]) - mean * mean;
  const float epsilon = row.map ? kLeastEpsilon + row.epsilon * row.map[x] : row.epsilon;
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
      .epsilon = mapped ? rule.epsilon * kMapUnit : rule.epsilon,
      .perSample = static_cast<float>(1.0 / static_cast<double>(sampleCount)),
      .offsetLimit = rule.offsetLimit};
  const int grouped = groupedColumns(out.a.width);
  fitByEstimate(row, grouped);
  for (int x = grouped; x < out.a.width; ++x) fitByDivision(row, x);
}

template void fitWindows(const Coefficients<uint8_t>&, int, const uint16_t*, const uint32_t*,
                         int64_t, const WindowRule&);
template void fitWindows(const Coefficients<uint8_t>&, int, const uint32_t*, const uint32_t*,
                         int64_t, const WindowRule&);
template void fitWindows(const Coefficients<uint16_t>&, int, const uint32_t*, const uint32_t*,
                         int64_t, const WindowRule&);

}  // namespace qf
