// What the two-step forms add: filtering the guide itself, and a cheap first step.
#include "guidedfilter/coefficient_kernels.h"
#include "guidedfilter/geometry.h"
#include "kernels/simd.h"

namespace qf {
namespace {

// Filters in place and writes the square from the clamped result, so that both planes stay in
// agreement. With a = 64 and b = 50, a sample of 200 becomes 100 + 50 = 150 and its square 22500.
void filterSamples(uint8_t* samples, uint16_t* squares, const uint8_t* a, const uint8_t* b,
                   int width) {
  for (int x = 0; x < width; ++x) {
    const int filtered = std::min(roundingShift<7>(a[x] * samples[x]) + b[x], kMaxSample<uint8_t>);
    samples[x] = static_cast<uint8_t>(filtered);
    squares[x] = static_cast<uint16_t>(filtered * filtered);
  }
}

/// The sums of a * I + b and of its square follow from those of I and of its square.
void filterBlocks(uint16_t* sums, uint32_t* squares, const uint8_t* a, const uint8_t* b, int width,
                  uint32_t blockSize) {
  for (int x = 0; x < width; ++x) {
    const uint32_t gain = a[x];
    const uint32_t offset = b[x];
    // Read before the next statement overwrites it, as the new squares need the old sum.
    const uint32_t sum = sums[x];
    sums[x] = static_cast<uint16_t>(roundingShift<7>(gain * sum) + offset * blockSize);
    // gain * gain carries 14 fraction bits and drops 7 first, which keeps its product with the
    // squares within 32 bits. Four samples of 100 with gain 64 and offset 10 have sum 400 and
    // squares 40000. They give 400 + (32 * 40000 + 512000) / 128 = 14400, four times 60 squared.
    squares[x] =
        blockSize * offset * offset +
        roundingShift<7>(roundingShift<7>(gain * gain) * squares[x] + 2 * gain * offset * sum);
  }
}

/// The variance and epsilon are both scaled by the square of the block size, which keeps the
/// variance whole. Unlike a window's gain, a block's is truncated.
void fitBlockRow(uint8_t* a, uint8_t* b, const uint16_t* sums, const uint32_t* squares, int width,
                 float epsilon, int shrink) {
  const int sizeBits = 2 * shrink;
  // At shrink 1 a block has 4 samples, so epsilon grows 16 times. Samples 10, 10, 20, 20 give 4 *
  // 1000 - 60 * 60 = 400, which is 16 times their variance of 25.
  const float scaledEpsilon = epsilon * static_cast<float>(1 << 2 * sizeBits);
  const Full<uint32_t> d;
  const Full<float> df;
  const int grouped = groupedColumns(width);
  coverWithVectors(d, 0, grouped, [=](int x, auto step) QF_INLINE_LAMBDA {
    const auto sum = step.loadWidened(d, sums + x);
    const auto variance = hn::ConvertTo(
        df, hn::Sub(hn::ShiftLeftSame(step.load(d, squares + x), sizeBits), hn::Mul(sum, sum)));
    const auto gain =
        hn::Mul(variance, reciprocalEstimate(hn::Add(variance, hn::Set(df, scaledEpsilon))));
    step.storeLowBits(toUint32(hn::Mul(gain, hn::Set(df, kQ7One))), a + x);
  });
  // The columns left over from the groups divide exactly instead of using the reciprocal estimate.
  for (int x = grouped; x < width; ++x) {
    const uint32_t sum = sums[x];
    const auto variance = static_cast<float>((squares[x] << sizeBits) - sum * sum);
    a[x] = static_cast<uint8_t>(toUint32(variance / (variance + scaledEpsilon) * kQ7One));
  }
  // Runs after both loops above because the offset is taken from the stored, truncated gain.
  for (int x = 0; x < width; ++x) {
    const int mean = (sums[x] + (1 << sizeBits) / 2) >> sizeBits;
    b[x] = saturate<uint8_t>(roundingShift<7>((kQ7One - a[x]) * mean));
  }
}

}  // namespace

Status fitBlocks(Pel* pel, const Coefficients<uint8_t>& out, const Image& guide,
                 const Image& guideSq, float epsilon, int shrink) {
  return forEachBand(pel, out.a.height, [&](Rows rows) {
    for (int y : rows) {
      fitBlockRow(out.a.row(y), out.b.row(y), planeOf<const uint16_t>(guide).row(y),
                  planeOf<const uint32_t>(guideSq).row(y), out.a.width, epsilon, shrink);
    }
  });
}

// Overwrites both guide planes, so the statistics of the unfiltered guide are gone afterwards.
Status filterGuide(Pel* pel, const Image& guide, const Image& guideSq,
                   const Coefficients<uint8_t>& coefficients, int shrink) {
  const bool ofSamples = guide.format == RAV_FORMAT_UINT8 && guideSq.format == RAV_FORMAT_UINT16;
  const bool ofBlocks = guide.format == RAV_FORMAT_UINT16 && guideSq.format == RAV_FORMAT_INT32;
  if (!ofSamples && !ofBlocks) return RAV_UNSUPPORTED;

  const Plane<uint8_t> a = coefficients.a;
  const Plane<uint8_t> b = coefficients.b;
  // Without coefficients the guide stays as it is, though its formats must still match.
  if (a.empty()) return RAV_OK;
  return forEachBand(pel, a.height, [&](Rows rows) {
    for (int y : rows) {
      if (ofSamples) {
        filterSamples(planeOf<uint8_t>(guide).row(y), planeOf<uint16_t>(guideSq).row(y), a.row(y),
                      b.row(y), a.width);
      } else {
        filterBlocks(planeOf<uint16_t>(guide).row(y), planeOf<uint32_t>(guideSq).row(y), a.row(y),
                     b.row(y), a.width, 1u << 2 * shrink);
      }
    }
  });
}

}  // namespace qf
