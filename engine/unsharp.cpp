// Unsharp masking of the luma.
#include "engine/unsharp.h"

#include <climits>

#include "engine/band_pass.h"
#include "foundation/math/arm_semantics.h"
#include "foundation/memory/allocate.h"
#include "kernels/band_neighbourhood.h"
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
/// quicker forms that give the same sums, and so do rows of wide samples that are known to hold
/// none above the largest (kInRange).
template <bool kShortLevel, bool kCored, bool kInRange, class Sample>
struct Sharpener {
  Strength strength;

  struct At {
    RowAt<Sample> dst;
    RowAt<const Sample> src;
  };

  HWY_INLINE At operator()(At at, int x, auto step, WordVector detail) const {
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
    if constexpr (kInRange && sizeof(Sample) > 1) {
      const Full<uint16_t> du;
      step.store(addRoundingShiftClamped<3, kMaxSample<Sample>>(step.load(du, at.src.at(x)), cored),
                 du, at.dst.at(x));
    } else {
      storeClamped(step, addRoundingShiftSigned<3>(loadWords(step, at.src.at(x)), cored),
                   at.dst.at(x));
    }
    return {at.dst.next(kLanes<Words>), at.src.next(kLanes<Words>)};
  }
};

/// Whether the level has the quicker form.
constexpr bool isShortLevel(int level) { return level >= -1023 && level <= 1023; }

/// A row reads two rows on either side. The source may be the destination, and then every band
/// keeps copies of the rows just outside it before any band writes.
constexpr Reach kApart{.above = kRadius, .below = kRadius};
constexpr Reach kInPlace{.above = kRadius, .below = kRadius, .inPlace = true};

/// Calls `run.template operator()<kShortLevel, kCored>()` for the quicker form of the strength.
template <class Run>
Status withFormOf(Strength strength, const Run& run) {
  if (isShortLevel(strength.level)) {
    return strength.coring == 0 ? run.template operator()<true, false>()
                                : run.template operator()<true, true>();
  }
  return strength.coring == 0 ? run.template operator()<false, false>()
                              : run.template operator()<false, true>();
}

/// What a band of the sharpening reads, from the rows that its source hands on in order from
/// kRadius rows above the band: those rows themselves.
template <class Sample>
struct SourceRows {
  /// Whether no row holds a sample above the largest.
  static constexpr bool kInRange = false;

  Plane<const Sample> src;

  /// The row to push for the one that the source hands on.
  HWY_INLINE const Sample* take(const Sample* row) { return row; }
  /// The middle row of the window of result y.
  HWY_INLINE const Sample* centre(int y) const { return src.row(y); }
};

/// Or what `filtered` makes of them. A band makes its own rows into `denoised`, where they are read
/// back while still in the caches, and the rows just outside it into scratch of its own, so that no
/// band reads a row that another writes.
template <class Sample>
struct FilteredBandRows {
  static constexpr int kOutside = 2 * kRadius;
  /// Every row that the filter makes lies within the samples' range.
  static constexpr bool kInRange = true;

  const FilteredRows<Sample>& filtered;
  Plane<Sample> denoised;
  Rows band;
  Sample* outside;  ///< kOutside rows.
  FilteredRowsState state;
  int next = band.first - kRadius;
  /// The last row made.
  int made = INT_MIN;

  /// Rows above the image repeat its first row, made once where it stands. Those below repeat its
  /// last row, made once into the scratch of the band that ends the image: its last result may be
  /// written over the last row while its window still reads the rows below.
  HWY_INLINE const Sample* take(const Sample* row) {
    const int y = std::clamp(next++, 0, std::max(band.last, denoised.height - 1));
    Sample* const to = rowAt(y);
    if (y != made) filtered.make(std::min(y, denoised.height - 1), row, to, state);
    made = y;
    return to;
  }

  HWY_INLINE const Sample* centre(int y) const { return rowAt(y); }

 private:
  Sample* rowAt(int y) const {
    if (y >= band.first && y < band.last) return denoised.row(y);
    const int slot = y < band.first ? y - band.first + kRadius : y - band.last + kRadius;
    return outside + int64_t{denoised.width} * slot;
  }
};

/// Sharpens `src` into `dst`, each band pushing what `rowsOf(Band)` makes of the rows it reads.
template <Reach kShape, class Sample, class RowsOf>
Status sharpenBands(Pel* pel, Env* env, Plane<Sample> dst, Plane<const Sample> src,
                    const typename DetailFilter<Sample>::Taps& taps, Strength strength,
                    const RowsOf& rowsOf) {
  const Bands bands = Neighbourhood{.reach = kShape}.bands(pel, dst.height);
  const int64_t scratchWords = DetailFilter<Sample>::scratchWords(dst.width);
  ScopedBuffer<int16_t> scratch(env);
  ScopedBuffer<Sample> copies(env);
  RETURN_IF_FAILED(scratch.allocate(scratchWords * Pel_getNumberOfWorkers(pel)));
  if constexpr (kShape.inPlace) {
    RETURN_IF_FAILED(copies.allocate(BandSource<kShape, Sample>::scratchLength(src, bands.count)));
  }
  return withFormOf(strength, [&]<bool kShortLevel, bool kCored>() {
    return runOnSource<kShape>(pel, bands, src, copies.data(), [&](Band band, const auto& source) {
      DetailFilter<Sample> filter(taps, dst.width, &scratch[band.worker * scratchWords]);
      auto rows = rowsOf(band);
      constexpr bool kInRange = decltype(rows)::kInRange;
      using Sharpen = Sharpener<kShortLevel, kCored, kInRange, Sample>;
      source.stream([&](const Sample* row) { filter.template push<kInRange>(rows.take(row)); },
                    [&](int y, const Sample* row) QF_INLINE_LAMBDA {
                      const Sample* const below = rows.take(row);
                      filter.template pushAndFoldDetail<kInRange>(
                          below, typename Sharpen::At{{dst.row(y)}, {rows.centre(y)}},
                          Sharpen{strength});
                    });
    });
  });
}

template <Reach kShape, class Sample>
Status sharpen(Pel* pel, Env* env, Plane<Sample> dst, Plane<const Sample> src,
               const typename DetailFilter<Sample>::Taps& taps, Strength strength) {
  return sharpenBands<kShape>(pel, env, dst, src, taps, strength,
                              [&](Band) { return SourceRows<Sample>{src}; });
}

/// The same, of the rows that `filtered` makes of its source, into `denoised`.
template <Reach kShape, class Sample>
Status sharpenFiltered(Pel* pel, Env* env, Plane<Sample> dst, Plane<Sample> denoised,
                       const FilteredRows<Sample>& filtered,
                       const typename DetailFilter<Sample>::Taps& taps, Strength strength) {
  using BandRows = FilteredBandRows<Sample>;
  const int workers = Pel_getNumberOfWorkers(pel);
  const int64_t outsideLength = BandRows::kOutside * int64_t{dst.width};
  const int64_t stateLength = filtered.scratchLength();
  ScopedBuffer<Sample> outside(env);
  ScopedBuffer<uint16_t> states(env);
  RETURN_IF_FAILED(outside.allocate(outsideLength * workers));
  RETURN_IF_FAILED(states.allocate(std::max<int64_t>(stateLength * workers, 1)));
  return sharpenBands<kShape>(pel, env, dst, filtered.source, taps, strength, [&](Band band) {
    return BandRows{filtered, denoised, band, &outside[band.worker * outsideLength],
                    filtered.stateOn(&states[band.worker * stateLength])};
  });
}

template <class Sample>
Status sharpen(Pel* pel, Env* env, Plane<Sample> dst, Plane<const Sample> src,
               const typename DetailFilter<Sample>::Taps& taps, Strength strength) {
  return mayOverlap(dst, src, src.width) ? sharpen<kInPlace>(pel, env, dst, src, taps, strength)
                                         : sharpen<kApart>(pel, env, dst, src, taps, strength);
}

/// The strength of Qframe5ImageFunc_unsharp5x5, for a `dst` and a `src` of luma that it checks.
template <class Sample>
Status strengthOf(Strength& strength, const Image& dst, const Image& src, int32_t level,
                  double threshold) {
  const int width = dst.width;
  const int height = dst.height;
  const int32_t coring = toInt32(threshold * 8.0);
  if (width < kMinBandPassWidth || height < 1 || !holdsLuma<Sample>(dst, width, height) ||
      !holdsLuma<Sample>(src, width, height) || !std::in_range<int16_t>(level) ||
      coring < -kMaxCoring || coring > kMaxCoring) {
    return RAV_INVALID_ARGUMENT;
  }
  strength = {static_cast<int16_t>(level), static_cast<int16_t>(coring)};
  return RAV_OK;
}

}  // namespace

Status checkSharpening(const Image* dst, const Image* src, int32_t level, double threshold) {
  if (!dst || !src) return RAV_INVALID_ARGUMENT;
  return withFrameSample(src->format, [&]<class Sample>(Sample) {
    Strength strength;
    return strengthOf<Sample>(strength, *dst, *src, level, threshold);
  });
}

template <class Sample>
Status sharpenFiltered(Pel* pel, Image* dst, Image* denoised, const FilteredRows<Sample>& filtered,
                       double sigmaWide, double sigmaNarrow, int32_t level, double threshold) {
  if (!dst || !denoised) return RAV_INVALID_ARGUMENT;
  Strength strength;
  RETURN_IF_FAILED(strengthOf<Sample>(strength, *dst, *denoised, level, threshold));
  const Plane<const Sample> source = filtered.source;
  const auto to = planeOf<Sample>(*dst);
  const auto made = planeOf<Sample>(*denoised, 0, to.width, to.height);
  if (source.width != to.width || source.height != to.height) return RAV_INVALID_ARGUMENT;
  // In place where the result or the denoised rows lie over the source.
  const auto run = [&]<Reach kShape>() {
    return sharpenFiltered<kShape>(pel, dst->env, to, made, filtered, {sigmaWide, sigmaNarrow},
                                   strength);
  };
  return mayOverlap(to, source, to.width) || mayOverlap(made, source, to.width)
             ? run.template operator()<kInPlace>()
             : run.template operator()<kApart>();
}

template Status sharpenFiltered(Pel*, Image*, Image*, const FilteredRows<uint8_t>&, double, double,
                                int32_t, double);
template Status sharpenFiltered(Pel*, Image*, Image*, const FilteredRows<uint16_t>&, double, double,
                                int32_t, double);

}  // namespace qf

using namespace qf;

RavStatus Qframe5ImageFunc_unsharp5x5(Pel* pel, Image* dst, const Image* src, double sigmaWide,
                                      double sigmaNarrow, int32_t level, double threshold) {
  if (!dst || !src) return RAV_INVALID_ARGUMENT;
  return withFrameSample(src->format, [&]<class Sample>(Sample) -> Status {
    Strength strength;
    RETURN_IF_FAILED(strengthOf<Sample>(strength, *dst, *src, level, threshold));
    return sharpen<Sample>(pel, dst->env, planeOf<Sample>(*dst),
                           planeOf<const Sample>(*src, 0, dst->width, dst->height),
                           {sigmaWide, sigmaNarrow}, strength);
  });
}

RavStatus Qframe5ImageFunc_gamma() { return RAV_OK; }
