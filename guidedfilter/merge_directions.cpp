#include <array>
#include <type_traits>

#include "guidedfilter/coefficient_kernels.h"
#include "guidedfilter/geometry.h"
#include "kernels/simd.h"

namespace qf {
namespace {

constexpr uint32_t kMaxGain = 255;

/// The windows that start or end at a pixel and have their centre inside the image. The pixels to
/// its right have the same ones, moved along, for as long as no centre crosses an edge.
template <class Offset>
struct Windows {
  std::array<const uint8_t*, 2 * kDirections.size()> a;
  std::array<const Offset*, 2 * kDirections.size()> b;
  int count = 0;

  Windows(const DirectionalCoefficients<Offset>& directions, int x, int y, int reach) {
    for (size_t i = 0; i < directions.size(); ++i) {
      const auto& [gains, offsets] = directions[i];
      for (const int steps : {reach, -reach}) {
        const int centreX = x + steps * kDirections[i].dx;
        const int centreY = y + steps * kDirections[i].dy;
        if (centreX < 0 || centreX >= gains.width || centreY < 0 || centreY >= gains.height) {
          continue;
        }
        a[count] = gains.row(centreY) + centreX;
        b[count++] = offsets.row(centreY) + centreX;
      }
    }
  }
};

// A window weighs f * f + f + 1, its flatness f being 128 - a as a byte.

/// With kCount, for exactly so many windows, whose sums then stay in registers.
template <int kCount, class Offset>
void mergeByEstimate(uint8_t* a, Offset* b, const Windows<Offset>& windows, int width) {
  const Full<uint16_t> d;
  const Full<int16_t> di;
  const Full<float> df;
  const int count = kCount > 0 ? kCount : windows.count;
  coverWithVectors(d, 0, width, [=](int x, auto step) QF_INLINE_LAMBDA {
    UnsignedSums weights;
    UnsignedSums gains;
    UnsignedSums offsets;
    // ARMv7 runs out of registers for the windows unrolled all at once.
#if HWY_TARGET == HWY_NEON
#pragma GCC unroll 4
#endif
    for (int i = 0; i < count; ++i) {
      const auto gain = step.loadWidened(d, windows.a[i] + x);
      const auto flatness = hn::And(hn::Sub(hn::Set(d, kQ7One), gain), hn::Set(d, 0xFF));
      const auto weight = hn::Add(hn::Mul(flatness, flatness), hn::Add(flatness, hn::Set(d, 1)));
      weights.add(weight);
      gains.addProduct(weight, gain);
      offsets.addProduct(weight, step.loadWidened(d, windows.b[i] + x));
    }
    // The weights are at least 1, and they and the sums of gains and of bytes stay below 2^31, as
    // then do the means: such lanes convert more quickly on x86.
    const auto reciprocalOf = [&](auto weight) QF_INLINE_LAMBDA {
      return plainReciprocalEstimate(floatsBelow2p31(weight));
    };
    const std::array reciprocals{reciprocalOf(weights.first), reciprocalOf(weights.second)};
    const auto divide = [&](auto sum, int half, auto small) QF_INLINE_LAMBDA {
      const auto floats = small ? floatsBelow2p31(sum) : hn::ConvertTo(df, sum);
      const auto rounded = hn::Add(hn::Mul(floats, reciprocals[half]), hn::Set(df, 0.5f));
      return small ? toUint32Below2p31(rounded) : toUint32(rounded);
    };
    const auto mean = [&](const UnsignedSums& sums, int16_t limit, auto small) QF_INLINE_LAMBDA {
      return hn::Min(
          UnsignedSums::narrowed(divide(sums.first, 0, small), divide(sums.second, 1, small)),
          hn::Set(di, limit));
    };
    step.storeNarrowed(mean(gains, kMaxGain, std::true_type()), a + x);
    if constexpr (sizeof(Offset) == 1) {
      step.storeNarrowed(mean(offsets, kMaxSample<Offset>, std::true_type()), b + x);
    } else {
      // Sums of wider offsets may wrap. Those of 10-bit offsets stay below 2^31, as their means
      // then do, and take the quicker conversions; a vector with a lane beyond is done again.
      const auto first = divide(offsets.first, 0, std::true_type());
      const auto second = divide(offsets.second, 1, std::true_type());
      const auto all = hn::Or(hn::Or(offsets.first, offsets.second), hn::Or(first, second));
      if (noneOfBits(all, hn::Set(Full<uint32_t>(), 0x80000000u))) {
        const auto means = hn::Min(UnsignedSums::narrowed(first, second),
                                   hn::Set(di, static_cast<int16_t>(kMaxSample<Offset>)));
        step.storeNarrowed(means, b + x);
      } else {
        step.storeNarrowed(mean(offsets, kMaxSample<Offset>, std::false_type()), b + x);
      }
    }
  });
}

template <class Offset>
void mergeByDivision(uint8_t* a, Offset* b, const Windows<Offset>& windows, int width) {
  for (int x = 0; x < width; ++x) {
    uint32_t weights = 0;
    uint32_t gains = 0;
    uint32_t offsets = 0;
    for (int i = 0; i < windows.count; ++i) {
      const uint32_t flatness = static_cast<uint8_t>(kQ7One - windows.a[i][x]);
      const uint32_t weight = flatness * flatness + flatness + 1;
      weights += weight;
      gains += weight * windows.a[i][x];
      offsets += weight * windows.b[i][x];
    }
    const auto mean = [&](uint32_t sum, uint32_t limit) {
      // NOLINTNEXTLINE(clang-analyzer-core.DivideZero): every pixel has a window
      return std::min((sum + weights / 2) / weights, limit);
    };
    a[x] = static_cast<uint8_t>(mean(gains, kMaxGain));
    b[x] = static_cast<Offset>(mean(offsets, kMaxSample<Offset>));
  }
}

}  // namespace

template <class Offset>
Status mergeDirections(Pel* pel, const Coefficients<Offset>& out,
                       const DirectionalCoefficients<Offset>& directions, int reach) {
  const int width = out.a.width;
  const int groupsEnd = reach + groupedColumns(width - 2 * reach);
  return forEachBand(pel, out.a.height, [&](Rows rows) {
    for (int y : rows) {
      const auto mergeStretch = [&](auto merge, int begin, int end) {
        if (begin == end) return;
        const Windows<Offset> windows(directions, begin, y, reach);
        merge(out.a.row(y) + begin, out.b.row(y) + begin, windows, end - begin);
      };
      mergeStretch(mergeByDivision<Offset>, 0, reach);
      constexpr int kAllWindows = 2 * kDirections.size();
      const auto mergeGroups = [](uint8_t* gains, Offset* offsets, const Windows<Offset>& windows,
                                  int length) {
        if (windows.count == kAllWindows) {
          return mergeByEstimate<kAllWindows>(gains, offsets, windows, length);
        }
        mergeByEstimate<0>(gains, offsets, windows, length);
      };
      mergeStretch(mergeGroups, reach, groupsEnd);
      mergeStretch(mergeByDivision<Offset>, groupsEnd, width - reach);
      mergeStretch(mergeByDivision<Offset>, width - reach, width);
    }
  });
}

template Status mergeDirections(Pel*, const Coefficients<uint8_t>&,
                                const DirectionalCoefficients<uint8_t>&, int);
template Status mergeDirections(Pel*, const Coefficients<uint16_t>&,
                                const DirectionalCoefficients<uint16_t>&, int);

}  // namespace qf
