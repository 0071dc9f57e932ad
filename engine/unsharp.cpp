// Unsharp masking of the luma.
#include <cstring>

#include "engine/band_pass.h"
#include "foundation/math/arm_semantics.h"
#include "foundation/memory/allocate.h"
#include "kernels/bands.h"
#include "quietframe/engine/image_func.h"

namespace qf {
namespace {

constexpr int kRadius = 2;
/// In eighths of a step. A detail that saturates its lane still saturates the sample after this.
constexpr int kMaxCoring = 16384;

/// In 1/32 of a sample step.
template <class Sample>
using DetailFilter = BandPass<Sample, kRadius, 5>;

struct Strength {
  int16_t level;
  int16_t coring;  ///< In eighths of a sample step.
};

template <class Sample>
void sharpenRow(Sample* dst, const Sample* src, const DetailFilter<Sample>& filter,
                Strength strength) {
  const Words d;
  filter.forEachDetail([=](int x, auto step, WordVector detail) QF_INLINE_LAMBDA {
    const auto coring = hn::Set(d, strength.coring);
    ProductSums<Words> amplified(1 << 9);
    amplified.add(detail, hn::Set(d, strength.level));
    const auto eighths = amplified.shiftedRight<10>();
    const auto cored =
        hn::SaturatedSub(eighths, hn::Min(hn::Max(eighths, hn::Neg(coring)), coring));
    const auto steps = hn::MulFixedPoint15(cored, hn::Set(d, kQ15One / 8));
    storeClamped(step, hn::Add(loadWords(step, src + x), steps), dst + x);
  });
}

/// The source as one band sees it. The rows just outside the band are copies, made before any band
/// starts, because the neighbours may be sharpening them in place.
template <class Sample>
struct BandSource {
  static constexpr int kCopiedRows = 2 * kRadius;

  Plane<const Sample> src;
  Plane<Sample> copies;
  Rows rows;

  void copyOuterRows() const {
    for (int i = 0; i < kCopiedRows; ++i) {
      const int y = (i < kRadius ? rows.first : rows.last) + i - kRadius;
      std::memcpy(copies.row(i), src.clampedRow(y), sizeof(Sample) * src.width);
    }
  }

  const Sample* row(int y) const {
    if (y < rows.first) return copies.row(y - rows.first + kRadius);
    return y < rows.last ? src.row(y) : copies.row(y - rows.last + kRadius);
  }
};

template <class Sample>
Status sharpen(Pel* pel, Env* env, Plane<Sample> dst, Plane<const Sample> src,
               const typename DetailFilter<Sample>::Taps& taps, Strength strength) {
  constexpr int kCopiedRows = BandSource<Sample>::kCopiedRows;
  const Bands bands{dst.height, balancedBandCount(pel, dst.height)};
  const int64_t scratchWords = DetailFilter<Sample>::scratchWords(dst.width);
  ScopedBuffer<int16_t> scratch(env);
  ScopedBuffer<Sample> copies(env);
  RETURN_IF_FAILED(scratch.allocate(scratchWords * Pel_getNumberOfWorkers(pel)));
  RETURN_IF_FAILED(copies.allocate(int64_t{dst.width} * kCopiedRows * bands.count));

  const auto sourceOf = [&](Band band) {
    Sample* own = &copies[dst.width * kCopiedRows * band.index];
    return BandSource<Sample>{src, packedPlane(own, dst.width, kCopiedRows), band};
  };
  RETURN_IF_FAILED(forEachBand(pel, bands, [&](Band band) { sourceOf(band).copyOuterRows(); }));
  return forEachBand(pel, bands, [&](Band band) {
    const BandSource<Sample> source = sourceOf(band);
    DetailFilter<Sample> filter(taps, dst.width, &scratch[band.worker * scratchWords]);
    for (int y = band.first - kRadius; y < band.first + kRadius; ++y) filter.push(source.row(y));
    for (int y : band) {
      filter.push(source.row(y + kRadius));
      sharpenRow(dst.row(y), src.row(y), filter, strength);
    }
  });
}

}  // namespace
}  // namespace qf

using namespace qf;

RavStatus Qframe5ImageFunc_unsharp5x5(Pel* pel, Image* dst, const Image* src, double sigmaWide,
                                      double sigmaNarrow, int32_t level, double threshold) {
  if (!dst || !src) return RAV_INVALID_ARGUMENT;
  return withFrameSample(src->format, [&]<class Sample>(Sample) {
    const int width = dst->width;
    const int height = dst->height;
    const int32_t coring = toInt32(threshold * 8.0);
    if (width < kMinBandPassWidth || height < 1 || !holdsLuma<Sample>(*dst, width, height) ||
        !holdsLuma<Sample>(*src, width, height) || !std::in_range<int16_t>(level) ||
        coring < -kMaxCoring || coring > kMaxCoring) {
      return RAV_INVALID_ARGUMENT;
    }
    return sharpen<Sample>(pel, dst->env, planeOf<Sample>(*dst),
                           planeOf<const Sample>(*src, 0, width, height), {sigmaWide, sigmaNarrow},
                           {static_cast<int16_t>(level), static_cast<int16_t>(coring)});
  });
}

RavStatus Qframe5ImageFunc_gamma() { return RAV_OK; }
