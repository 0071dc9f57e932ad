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

/// Adds the cored detail to one row. A level of at most 1023 in size, and a coring of 0, have
/// quicker forms that give the same sums.
template <bool kShortLevel, bool kCored, class Sample>
struct Sharpener {
  Sample* dst;
  const Sample* src;
  Strength strength;

  HWY_INLINE void operator()(int x, auto step, WordVector detail) const {
    const Words d;
    WordVector eighths;
    if constexpr (kShortLevel) {
      // (32 * level * detail + 16384) >> 15, which cannot saturate.
      eighths = hn::MulFixedPoint15(detail, hn::Set(d, static_cast<int16_t>(32 * strength.level)));
    } else {
      ProductSums<Words> amplified(1 << 9);
      amplified.add(detail, hn::Set(d, strength.level));
      eighths = amplified.shiftedRight<10>();
    }
    WordVector cored = eighths;
    if constexpr (kCored) {
      const auto coring = hn::Set(d, strength.coring);
      cored = hn::SaturatedSub(eighths, hn::Min(hn::Max(eighths, hn::Neg(coring)), coring));
    }
    storeClamped(step, hn::Add(loadWords(step, src + x), roundingShiftSigned<3>(cored)), dst + x);
  }
};

/// Whether the level has the quicker form.
constexpr bool isShortLevel(int level) { return level >= -1023 && level <= 1023; }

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
  const auto sharpenBands = [&]<bool kShortLevel, bool kCored>() {
    return forEachBand(pel, bands, [&](Band band) {
      const BandSource<Sample> source = sourceOf(band);
      DetailFilter<Sample> filter(taps, dst.width, &scratch[band.worker * scratchWords]);
      for (int y = band.first - kRadius; y < band.first + kRadius; ++y) filter.push(source.row(y));
      for (int y : band) {
        filter.pushAndForEachDetail(source.row(y + kRadius), Sharpener<kShortLevel, kCored, Sample>{
                                                                 dst.row(y), src.row(y), strength});
      }
    });
  };
  if (isShortLevel(strength.level)) {
    return strength.coring == 0 ? sharpenBands.template operator()<true, false>()
                                : sharpenBands.template operator()<true, true>();
  }
  return strength.coring == 0 ? sharpenBands.template operator()<false, false>()
                              : sharpenBands.template operator()<false, true>();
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
