// The rows of a plane resized to another size, made one at a time, so that an operation can take
// them as they come instead of storing the whole resized plane first. ImageProc2_resizeImage stores
// them; a blur or a blend takes them into its own rows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "foundation/function_ref.h"
#include "foundation/math/arm_semantics.h"
#include "foundation/memory/allocate.h"
#include "kernels/bands.h"
#include "kernels/plane.h"
#include "kernels/resize.h"
#include "kernels/simd.h"
#include "quietframe/imageproc2.h"

namespace qf {

/// Rows that are made as they are asked for. `withRows(scratch, use)` calls `use(fill)` once, and
/// `fill(to, y)` writes row y, 0 <= y < height, into `to`. One band's calls share `scratch`, of
/// `scratchBytes`, and ask for their rows from the top down, so that each source row is made once.
template <class Sample>
struct RowSource {
  using Fill = FunctionRef<void(Sample* to, int y)>;

  int width = 0;  ///< In pixels: what `fill` writes.
  int height = 0;
  int64_t scratchBytes = 0;
  FunctionRef<void(void* scratch, FunctionRef<void(Fill fill)> use)> withRows;
};

/// The rounded means of the 2 x 2 blocks of two rows. An odd last column averages its two rows.
template <int kChannels, class Sample>
void halveRow(Sample* dst, const Sample* upper, const Sample* lower, int width, int srcWidth) {
  int done = 0;
  if constexpr (std::is_unsigned_v<Sample>) {
    using D = Full<Sample>;
    const D d;
    const hn::Repartition<hwy::UnsignedFromSize<sizeof(Sample) * kChannels>, D> pixels;
    done = std::min(width, srcWidth / 2);
    if constexpr (kChannels == 1 && sizeof(Sample) <= 2) {
      // Pairwise sums of each row, and one narrowing.
      coverWithVectors(d, 0, done, [=](int x, auto step) QF_INLINE_LAMBDA {
        const auto halves = [=](const Sample* row) QF_INLINE_LAMBDA {
          return std::pair(step.times(2).load(d, row + 2 * x),
                           step.times(2).after(kLanes<D>).load(d, row + 2 * x + kLanes<D>));
        };
        const auto [a, b] = halves(upper);
        const auto [c, e] = halves(lower);
        step.store(meanOfBlocks(a, b, c, e), d, dst + x);
      });
    } else {
      coverWithVectors(d, 0, done * kChannels, [=](int x, auto step) QF_INLINE_LAMBDA {
        const auto evenAndOdd = [=](const Sample* row) QF_INLINE_LAMBDA {
          const auto low = hn::BitCast(pixels, step.times(2).load(d, row + 2 * x));
          const auto high =
              hn::BitCast(pixels, step.times(2).after(kLanes<D>).load(d, row + 2 * x + kLanes<D>));
          const auto [even, odd] = evenAndOddInBlocks(low, high);
          return std::pair(hn::BitCast(d, even), hn::BitCast(d, odd));
        };
        const auto [a, b] = evenAndOdd(upper);
        const auto [c, e] = evenAndOdd(lower);
        step.store(inOrderOfBlocks(meanOfFour(a, b, c, e)), d, dst + x);
      });
    }
  }
  for (int x = done; x < width; ++x) {
    const int left = 2 * x * kChannels;
    const int right = std::min(2 * x + 1, srcWidth - 1) * kChannels;
    for (int c = 0; c < kChannels; ++c) {
      const int64_t sum =
          int64_t{upper[left + c]} + upper[right + c] + lower[left + c] + lower[right + c];
      dst[x * kChannels + c] = static_cast<Sample>(roundingShift<2>(sum));
    }
  }
}

/// Row y of `src` halved: source rows 2y and 2y + 1, the last row repeating.
template <int kChannels, class Sample>
void halvedRow(Sample* dst, Plane<const Sample> src, int width, int y) {
  halveRow<kChannels>(dst, src.row(2 * y), src.clampedRow(2 * y + 1), width, src.width);
}

/// blendQ5Rows of the Q5 values of two rows of words, 32 * a and 32 * b, made straight from the
/// words: floor(32 * a * weight / 2^15) is floor(a * weight / 2^10). With four times the weight,
/// that is 16 times the high half of a 16-bit product plus the top 4 bits of its low half, so the
/// high halves pass the rounding shift by 4 whole and only the low ones are rounded. The result is
/// at most 65535, which bounds the sum of the high halves too. The end weights, whose quadruple
/// would take 17 bits, give one row as it is.
inline void blendWordsAsQ5(uint16_t* dst, const uint16_t* a, const uint16_t* b, int count,
                           int weightQ14) {
  if (weightQ14 == 0 || weightQ14 == kQ15One / 2) {
    std::copy_n(weightQ14 == 0 ? a : b, count, dst);
    return;
  }
  const Full<uint16_t> d;
  const auto weightA = hn::Set(d, static_cast<uint16_t>(4 * (kQ15One / 2 - weightQ14)));
  const auto weightB = hn::Set(d, static_cast<uint16_t>(4 * weightQ14));
  coverInPairs(d, count, [=](int x, auto step) QF_INLINE_LAMBDA {
    const auto first = step.load(d, a + x);
    const auto second = step.load(d, b + x);
    const auto high = hn::Add(hn::MulHigh(first, weightA), hn::MulHigh(second, weightB));
    const auto low = hn::Add(hn::ShiftRight<12>(hn::Mul(first, weightA)),
                             hn::ShiftRight<12>(hn::Mul(second, weightB)));
    step.store(hn::Add(high, roundingShift<4>(low)), d, dst + x);
  });
}

/// Bilinear rows: each band resamples a source row once, into one of its two cached rows, and
/// blends the pair around each destination row.
template <class Sample, int kChannels>
class InterpolatedRows {
 public:
  /// Pairs are resampled to Q5.
  using Element = std::conditional_t<kChannels == 1, Sample, hwy::MakeWide<Sample>>;

  /// The sizes are not empty, and canResize holds for them.
  InterpolatedRows(Plane<const Sample> src, int width, int height)
      : src_(src), height_(height), resampler_(src.width, width, kChannels) {
    length_ = width * kChannels;
  }

  /// The elements of the two rows that a band keeps.
  int64_t cacheElements() const { return int64_t{2} * length_; }

  /// Serves one band from `cache`, of cacheElements().
  class Band {
   public:
    Band(const InterpolatedRows& rows, Element* cache)
        : rows_(rows), cache_(cache, rows.length_), positions_(rows.src_.height, rows.height_) {}

    void row(Sample* dst, int y) {
      const Plane<const Sample> src = rows_.src_;
      const RowResampler& resampler = rows_.resampler_;
      const auto resample = [&](Element* to, int at) {
        if constexpr (kChannels == 1) resampler.resample(to, src.row(at));
        if constexpr (kChannels == 2) resampler.resamplePairs(to, src.row(at));
      };
      const auto resampleBoth = [&](Element* upper, Element* lower, int upperY, int lowerY) {
        if constexpr (std::is_same_v<Element, uint8_t>) {
          resampler.resample(upper, lower, src.row(upperY), src.row(lowerY));
        } else {
          resample(upper, upperY);
          resample(lower, lowerY);
        }
      };
      const int64_t position = positions_.at(y);
      const int upper = static_cast<int>(position >> 15);
      const int weight = static_cast<int>(position & (kQ15One - 1));
      if constexpr (std::is_same_v<Sample, uint16_t>) {
        // Words that keep their width are blended from their rows as they are.
        if (resampler.keepsWidth()) {
          const uint16_t* const a = src.row(std::clamp(upper, 0, src.height - 1));
          const uint16_t* const b = src.row(std::clamp(upper + 1, 0, src.height - 1));
          if constexpr (kChannels == 1) return blendRows(dst, a, b, rows_.length_, weight);
          if constexpr (kChannels == 2) {
            return blendWordsAsQ5(dst, a, b, rows_.length_, (weight + 1) >> 1);
          }
        }
      }
      const auto [a, b] =
          cache_.rows(std::clamp(upper, 0, src.height - 1),
                      std::clamp(upper + 1, 0, src.height - 1), resample, resampleBoth);
      if constexpr (kChannels == 1) blendRows(dst, a, b, rows_.length_, weight);
      if constexpr (kChannels == 2) blendQ5Rows(dst, a, b, rows_.length_, (weight + 1) >> 1);
    }

   private:
    const InterpolatedRows& rows_;
    RowCache<Element> cache_;
    CentrePositions positions_;  ///< Of the rows, which a band asks for from the top down.
  };

 private:
  Plane<const Sample> src_;
  int height_;
  int length_;
  RowResampler resampler_;
};

/// Whether ImageProc2_resizeImage takes the 2:1 path, for all planes of an image alike.
inline bool resizesByHalf(const Image& dst, const Image& src) {
  return isAboutHalf(dst.width, src.width) && isAboutHalf(dst.height, src.height);
}

/// Calls `body(const RowSource<Sample>&)` with the rows of `src` resized to `width` by `height` as
/// ImageProc2_resizeImage makes them, 2:1 when `half`, else bilinear. Sizes that it refuses give
/// its statuses.
template <int kChannels, class Sample, class Body>
Status withResizedRows(Plane<const Sample> src, int width, int height, bool half,
                       const Body& body) {
  if (half) {
    const auto withRows = [&](void*, FunctionRef<void(typename RowSource<Sample>::Fill)> use) {
      use([&](Sample* to, int y) { halvedRow<kChannels>(to, src, width, y); });
    };
    return body(RowSource<Sample>{width, height, 0, withRows});
  }
  if (width < 1 || height < 1 || src.empty()) return RAV_FAILED;
  if (!canResize(src.width, src.height, width, height)) return RAV_INVALID_ARGUMENT;

  using Interpolated = InterpolatedRows<Sample, kChannels>;
  const Interpolated rows(src, width, height);
  const int64_t cacheBytes = rows.cacheElements() * int64_t{sizeof(typename Interpolated::Element)};
  const auto withRows = [&](void* scratch,
                            FunctionRef<void(typename RowSource<Sample>::Fill)> use) {
    typename Interpolated::Band band(rows, static_cast<typename Interpolated::Element*>(scratch));
    use([&](Sample* to, int y) { band.row(to, y); });
  };
  return body(RowSource<Sample>{width, height, cacheBytes, withRows});
}

/// Writes the rows into `dst`, of their size, in bands on the Pel of `proc`, and calls
/// `finish(y)` after row y is written.
template <class Sample, class Finish>
Status writeRows(const ImageProc2& proc, Plane<Sample> dst, const RowSource<Sample>& rows,
                 const Finish& finish) {
  if (rows.width != dst.width || rows.height != dst.height) return RAV_INVALID_ARGUMENT;
  // Bands that cache rows each resample one or two rows beyond their own, so they are fewer.
  const Bands bands =
      rows.scratchBytes == 0
          ? Bands{dst.height, balancedBandCount(proc.pel, dst.height)}
          : Bands{dst.height, proc.pel ? 2 * Pel_getNumberOfWorkers(proc.pel) : 1, ceilingSplit};
  ScopedBuffer<uint8_t> scratch(proc.env);
  if (rows.scratchBytes > 0) RETURN_IF_FAILED(scratch.allocate(rows.scratchBytes * bands.count));
  return forEachBand(proc.pel, bands, [&](Band band) {
    rows.withRows(scratch.data() + rows.scratchBytes * band.index,
                  [&](typename RowSource<Sample>::Fill fill) {
                    for (const int y : band) {
                      fill(dst.row(y), y);
                      finish(y);
                    }
                  });
  });
}

}  // namespace qf
