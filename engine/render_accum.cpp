// Adds a warped frame to the running merge.
#include "engine/render_accum.h"

#include <algorithm>
#include <array>

#include "engine/frame.h"
#include "engine/warp_line.h"
#include "foundation/memory/allocate.h"
#include "kernels/bands.h"
#include "kernels/resize.h"
#include "kernels/warp_blocks.h"
#include "quietframe/engine/image_func.h"
#include "quietframe/imageproc2.h"

namespace qf {
namespace {

constexpr int kMinTextureLevel = 2;

/// Entry i is 1 / (i + 1) in Q15.
constexpr WordTable kTextureReciprocals([](int i) { return std::min(kQ15One / (i + 1), 32767); });

/// textureTerm() of 10-bit samples, for differences of up to 17 bits, given the low 16 bits of
/// 128 * base - unrounded: taken as 128 * whole + rest, with |rest| <= 64. Out of line, as it is
/// seldom needed, and its constants would take registers from the loop around it.
HWY_NOINLINE WordVector farTextureTerm(WordVector twiceGain, WordVector base, WordVector value,
                                       WordVector wrappedDifference) {
  const Words d;
  const WordVector full = hn::Set(d, kQ7One);
  const WordVector signedWhole = hn::Sub(base, value);
  // unrounded - 128 * value, from the difference: all of it wraps alike.
  const WordVector residue =
      hn::ShiftLeft<8>(hn::Sub(hn::ShiftLeft<7>(signedWhole), wrappedDifference));
  const auto isPositive = hn::Gt(signedWhole, hn::ShiftRight<15>(residue));
  const WordVector rest = hn::IfThenElse(isPositive, hn::Neg(residue), residue);  // Q8
  const WordVector whole = hn::Abs(signedWhole);
  const WordVector gain = hn::ShiftRight<1>(twiceGain);
  const WordVector product = hn::Add(hn::Mul(gain, whole), hn::MulHigh(twiceGain, rest));
  // A coarse product tells where that one has overflowed, long after the term has reached 128.
  const auto isFull = hn::Gt(hn::MulFixedPoint15(gain, hn::ShiftLeft<5>(whole)), hn::Set(d, 24));
  return hn::IfThenElse(isFull, full, hn::Min(roundingShift<7>(product), full));
}

/// How much of the old pixel a difference from the base frame asks to keep, in Q7:
/// min(128, (2 * gain * |128 * base - unrounded| + 16384) >> 15).
template <class Sample>
HWY_INLINE WordVector textureTerm(WordVector twiceGain, WordVector base, WordVector value,
                                  WordVector unrounded) {
  const Words d;
  const WordVector full = hn::Set(d, kQ7One);
  if constexpr (sizeof(Sample) == 1) {
    // Both lie in 0 to 255 * 128.
    const WordVector difference = absDiffOfNear(hn::ShiftLeft<7>(base), unrounded);
    return hn::Min(hn::MulFixedPoint15(twiceGain, difference), full);
  } else {
    // Where base and value lie at most 255 apart, and unrounded within 64 of 128 * value,
    // |128 * base - unrounded| <= 32704: a lane holds it as it wraps.
    // The far path takes the difference, which the near path needs anyway, so that the loop need
    // not keep `unrounded`.
    const WordVector wrapped = hn::Sub(hn::ShiftLeft<7>(base), unrounded);
    const WordVector apart = hn::Abs(hn::Sub(base, value));
    if (HWY_UNLIKELY(!noneOfBits(apart, hn::Set(d, static_cast<int16_t>(~255))))) {
      return farTextureTerm(twiceGain, base, value, wrapped);
    }
    return hn::Min(hn::MulFixedPoint15(twiceGain, hn::Abs(wrapped)), full);
  }
}

/// Moves a factor towards a higher texture term, by about factor / texture of the way.
HWY_INLINE WordVector raiseFactor(WordVector factor, WordVector texture) {
  const Words d;
  const auto excess = [=](WordVector over) QF_INLINE_LAMBDA {
    const Full<uint16_t> du;
    return hn::BitCast(d, hn::SaturatedSub(hn::BitCast(du, texture), hn::BitCast(du, over)));
  };
  const WordVector reciprocal = kTextureReciprocals[hn::ShiftRight<2>(excess(hn::Set(d, 4)))];
  const WordVector share =
      hn::Min(hn::MulFixedPoint15(hn::ShiftLeft<5>(factor), reciprocal), hn::Set(d, kQ7One));
  // The excess is below 128, for a factor of 0 has no texture term.
  return hn::Add(factor, hn::MulFixedPoint15(hn::ShiftLeft<8>(excess(factor)), share));
}

/// mixQ7() of the samples of a blend. x86 negates the weight by the sign of a constant, which it
/// reads from memory, rather than from a zero, which would take a register from the loop.
template <class Sample>
HWY_INLINE WordVector blendQ7(WordVector value, WordVector old, WordVector factor) {
#if HWY_ARCH_X86
  return mixQ7Negated(value, old, withSignOf(hn::ShiftLeft<8>(factor), hn::Set(Words(), -1)));
#else
  return mixQ7<Sample>(value, old, factor);
#endif
}

/// The two rows of the stretched map between which a row pair lies.
struct MapRows {
  const uint8_t* upper;
  const uint8_t* lower;
  int16_t weight;  ///< Of the lower one, in Q7.
};

/// The factors, all in Q7, of a row pair of a strip.
struct PairFactors {
  alignas(WordVector) int16_t fromMap[kStripWidth];
  int16_t twiceTextureGain[kStripWidth];
  int16_t savedSum[kStripWidth];  ///< Of the final factors of the interior pixels of a column.
};

/// Where a blend keeps the factors of its columns.
struct FactorColumns {
  int16_t* fromMap;
  int16_t* twiceTextureGain;
  int16_t* savedSum;

  explicit FactorColumns(PairFactors& factors)
      : fromMap(factors.fromMap),
        twiceTextureGain(factors.twiceTextureGain),
        savedSum(factors.savedSum) {}
  FactorColumns shifted(RunColumn x) const {
    return {fromMap + x, twiceTextureGain + x, savedSum + x};
  }

 private:
  FactorColumns(int16_t* a, int16_t* b, int16_t* c)
      : fromMap(a), twiceTextureGain(b), savedSum(c) {}
};

HWY_INLINE hn::Mask<Words> lanesWith(Coverage coverage, const WarpedRow& warped, int x) {
  return hn::Eq(hn::Load(Words(), warped.coverage + x), hn::Set(Words(), coverage));
}

#if HWY_ARCH_X86 && HWY_TARGET == HWY_AVX2
/// Stores the blends of two vectors of byte samples from `dst` on, narrowed together.
HWY_INLINE void storeBlendPair(uint8_t* dst, WordVector first, WordVector second) {
  hn::StoreU(saturatedBytes(first, second), Full<uint8_t>(), dst);
}
#endif

/// On x86 the rows of the next pair are asked for run by run, as the strip goes: asked for all at
/// the start of a strip, they fill the queue of misses, and the gathers of the strip wait behind
/// them. (On ARMv7 the distances alone take registers that the fetch needs.)
constexpr bool kPrefetchesByRun = HWY_TARGET != HWY_NEON;

/// From a row to the row to prefetch, in samples; nothing where the rows are asked for by strip.
#if HWY_TARGET != HWY_NEON
struct RowAhead {
  explicit RowAhead(ptrdiff_t rows) : samples(rows) {}
  ptrdiff_t samples;
};
#else
struct RowAhead {
  explicit RowAhead(ptrdiff_t) {}
};
#endif

/// Blends the warped luma of one row of a strip into the result, and adds its final factors to the
/// column sums for the chroma. The first row of a pair reads the factors from the map, and keeps
/// them for the second. `kOntoBase` blends onto the base rather than onto what `dst` holds.
template <class Sample, bool kFirstOfPair, bool kOntoBase>
struct LumaBlend {
  Sample* dst;
  const Sample* base;
  FactorColumns factors;
  MapRows map;  ///< From the strip's first column.
  int16_t textureStep;
  [[no_unique_address]] RowAhead dstAhead;
  [[no_unique_address]] RowAhead baseAhead;

  /// The same blend from column `x` on.
  LumaBlend shifted(RunColumn x) const {
    return {dst + x,     base + x, factors.shifted(x), {map.upper + x, map.lower + x, map.weight},
            textureStep, dstAhead, baseAhead};
  }

#if HWY_ARCH_X86 && HWY_TARGET == HWY_AVX2
  /// Stores the blends of the two vectors from column `x` on.
  HWY_INLINE void storePair(int x, WordVector first, WordVector second) const
      requires(sizeof(Sample) == 1) {
    storeBlendPair(dst + x, first, second);
  }
#endif

#if HWY_TARGET != HWY_NEON
  /// Asks for the rows of the next pair under the run from column `x` on: for the line where it
  /// starts, as the next run asks for the line where this one ends.
  HWY_INLINE void prefetchAhead(RunColumn x) const {
    prefetchOnX86(dst + x + dstAhead.samples);
    prefetchOnX86(base + x + baseAhead.samples);
  }
#endif

  /// Lanes of a row that is not clipped are all interior. Without `kStores`, gives the blend for
  /// storePair() instead of storing it.
  template <bool kFromRow, class Step, bool kStores = true>
  HWY_INLINE auto vector(int x, Step step, WordVector value, WordVector unrounded,
                         const WarpedRow& row) const {
    const Words d;
    WordVector fromMap;
    WordVector twiceGain;
    if constexpr (kFirstOfPair) {
      const hn::Rebind<uint8_t, Words> bytes;
      const WordVector mixed = mixQ7Widened(d, step.load(bytes, map.upper + x),
                                            step.load(bytes, map.lower + x), map.weight);
      fromMap = hn::Min(mixed, hn::Set(d, kQ7One));
      const WordVector gain =
          hn::MulFixedPoint15(hn::ShiftLeft<7>(fromMap), hn::Set(d, textureStep));
      twiceGain = hn::Add(gain, gain);
      hn::Store(fromMap, d, factors.fromMap + x);
      hn::Store(twiceGain, d, factors.twiceTextureGain + x);
    } else {
      fromMap = hn::Load(d, factors.fromMap + x);
      twiceGain = hn::Load(d, factors.twiceTextureGain + x);
    }
    const WordVector texture =
        textureTerm<Sample>(twiceGain, loadWords(step, base + x), value, unrounded);
    WordVector factor = raiseFactor(fromMap, texture);
    WordVector saved = factor;
    if (kFromRow && row.clipped) {
      saved = hn::IfThenElseZero(lanesWith(kInterior, row, x), factor);
      factor = hn::IfThenElse(lanesWith(kBorder, row, x), fromMap, factor);
      factor = hn::IfThenElse(lanesWith(kOutside, row, x), hn::Set(d, kQ7One), factor);
    }
    if constexpr (!kFirstOfPair) saved = hn::Add(hn::Load(d, factors.savedSum + x), saved);
    hn::Store(saved, d, factors.savedSum + x);
    // Loaded again rather than kept: ARMv7 has no register to spare for it.
    const WordVector old = loadWords(step, (kOntoBase ? base : dst) + x);
    if constexpr (kStores) {
      step.storeNarrowed(blendQ7<Sample>(value, old, factor), dst + x);
    } else {
      return blendQ7<Sample>(value, old, factor);
    }
  }
};

/// Blends the warped chroma of a row pair with the mean final factor of the four luma pixels.
template <class Sample>
struct ChromaBlend {
  Sample* dst;
  const int16_t* savedSum;

  ChromaBlend shifted(RunColumn x) const { return {dst + x, savedSum + x}; }

#if HWY_ARCH_X86 && HWY_TARGET == HWY_AVX2
  HWY_INLINE void storePair(int x, WordVector first, WordVector second) const
      requires(sizeof(Sample) == 1) {
    storeBlendPair(dst + x, first, second);
  }
#endif

  template <bool kFromRow, class Step, bool kStores = true>
  HWY_INLINE auto vector(int x, Step step, WordVector value, WordVector /*unrounded*/,
                         const WarpedRow& row) const {
    return blendOnto<kFromRow, Step, kStores>(x, step, value, row, dst + x);
  }

  /// The blend onto the old pixels at `old`.
  template <bool kFromRow, class Step, bool kStores>
  HWY_INLINE auto blendOnto(int x, Step step, WordVector value, const WarpedRow& row,
                            const Sample* old) const {
    const Words d;
    const WordVector columns = hn::Load(d, savedSum + x);
    WordVector factor = roundingShiftSigned<2>(hn::Add(columns, swapPairs(columns)));
    if (kFromRow && row.clipped) {
      factor = hn::IfThenElse(lanesWith(kOutside, row, x), hn::Set(d, kQ7One), factor);
    }
    if constexpr (kStores) {
      step.storeNarrowed(blendQ7<Sample>(value, loadWords(step, old), factor), dst + x);
    } else {
      return blendQ7<Sample>(value, loadWords(step, old), factor);
    }
  }
};

/// The same blend onto the chroma of the base. (On ARMv7 the pointer more would cost registers
/// in the loops of the fetch, more than a copy of the chroma costs.)
template <class Sample>
struct ChromaBlendOntoBase {
  ChromaBlend<Sample> blend;
  const Sample* base;

  ChromaBlendOntoBase shifted(RunColumn x) const { return {blend.shifted(x), base + x}; }

#if HWY_ARCH_X86 && HWY_TARGET == HWY_AVX2
  HWY_INLINE void storePair(int x, WordVector first, WordVector second) const
      requires(sizeof(Sample) == 1) {
    blend.storePair(x, first, second);
  }
#endif

  template <bool kFromRow, class Step, bool kStores = true>
  HWY_INLINE auto vector(int x, Step step, WordVector value, WordVector /*unrounded*/,
                         const WarpedRow& row) const {
    return blend.template blendOnto<kFromRow, Step, kStores>(x, step, value, row, base + x);
  }
};

/// A strip is too short for a processor to find the stream by itself.
template <class Sample>
HWY_INLINE void prefetch(const Sample* samples, int count) {
  constexpr int kLineSamples = kCacheLineBytes / sizeof(Sample);
  const auto lines = [=](int end) QF_INLINE_LAMBDA {
    for (int x = 0; x < end; x += kLineSamples) __builtin_prefetch(samples + x);
  };
  // All strips but the last of a row are whole, and then need no test for each line. (On ARMv7 the
  // second loop costs more registers than the tests, and NEON keeps the tests.)
  if (HWY_TARGET != HWY_NEON && HWY_LIKELY(count == kStripWidth)) {
    lines(kStripWidth);
  } else {
    lines(count);
  }
}

/// `kOntoBase` takes the old luma from the base, and where kBlendsChromaOntoBase, the old chroma.
template <class Sample, bool kOntoBase>
struct Accumulation {
  static constexpr bool kChromaOntoBase = kOntoBase && kBlendsChromaOntoBase;

  Plane<Sample> luma;
  Plane<Sample> chroma;
  Plane<const Sample> base;
  Plane<const Sample> baseChroma;  ///< Read only with kChromaOntoBase.
  Plane<const uint8_t> map;
  WarpSource<Sample, 1> sourceLuma;
  WarpSource<Sample, 2> sourceChroma;
  const double* matrix;
  int16_t textureStep;  ///< 1 / texturePreservationLevel in Q15.

  void addBand(Rows band, WarpBlock* blocks) const {
    const int64_t height = luma.height;
    const int64_t mapHeight = map.height;
    const int64_t mapStep = (2 * mapHeight * kQ15One + height / 2) / height;
    for (int top = band.first; top < band.last; top += kWarpBlockSide) {
      mapBlockRow(blocks, matrix, luma.width, luma.height, top);
      // Both rows of a pair read the map at the centre of the second one.
      int64_t mapY = (((2 * top + 3) * mapHeight - height) * kQ15One + height) / (2 * height);
      for (int y = top; y < std::min(top + kWarpBlockSide, band.last); y += 2, mapY += mapStep) {
        const int mapRow = static_cast<int>(mapY >> 15);
        addRowPair(blocks, y - top, y,
                   {map.clampedRow(mapRow), map.clampedRow(mapRow + 1),
                    static_cast<int16_t>(weightAt(static_cast<int32_t>(mapY)))});
      }
    }
  }

  /// The last row of an odd height has no partner, and no chroma.
  void addRowPair(const WarpBlock* blocks, int rowInBlock, int y, MapRows mapRows) const {
    const int rows = std::min(2, luma.height - y);
    PairFactors factors;
    WarpedRow warped;
    for (int x = 0; x < luma.width; x += kStripWidth, blocks += kStripWidth / kWarpBlockSide) {
      const int count = std::min(kStripWidth, luma.width - x);
      if (!kPrefetchesByRun) {
        prefetch(luma.clampedRow(y + 2) + x, count);
        prefetch(base.clampedRow(y + 2) + x, count);
      }
      const MapRows strip{mapRows.upper + x, mapRows.lower + x, mapRows.weight};
      StripLines lines;
      lineStrip(lines, blocks, rowInBlock, divideRoundingUp(count, kWarpBlockSide));
      StripRuns runs;
      sourceLuma.planRuns(runs, lines.even);
      sourceLuma.fetchInto(warped, count, blocks, rowInBlock, runs,
                           LumaBlend<Sample, true, kOntoBase>{
                               luma.row(y) + x, base.row(y) + x, FactorColumns(factors), strip,
                               textureStep, RowAhead(luma.clampedRow(y + 2) - luma.row(y)),
                               RowAhead(base.clampedRow(y + 2) - base.row(y))});
      if (rows < 2) continue;
      if (!kPrefetchesByRun) {
        prefetch(luma.clampedRow(y + 3) + x, count);
        prefetch(base.clampedRow(y + 3) + x, count);
      }
      sourceLuma.planRuns(runs, lines.odd);
      sourceLuma.fetchInto(
          warped, count, blocks, rowInBlock + 1, runs,
          LumaBlend<Sample, false, kOntoBase>{luma.row(y + 1) + x, base.row(y + 1) + x,
                                              FactorColumns(factors), strip, textureStep,
                                              RowAhead(luma.clampedRow(y + 3) - luma.row(y + 1)),
                                              RowAhead(base.clampedRow(y + 3) - base.row(y + 1))});
      prefetch(chroma.clampedRow(y / 2 + 1) + x, count);
      sourceChroma.planRuns(runs, lines.chroma);
      const ChromaBlend<Sample> chromaBlend{chroma.row(y / 2) + x, factors.savedSum};
      if constexpr (kChromaOntoBase) {
        sourceChroma.fetchInto(warped, count & ~1, blocks, rowInBlock, runs,
                               ChromaBlendOntoBase<Sample>{chromaBlend, baseChroma.row(y / 2) + x});
      } else {
        sourceChroma.fetchInto(warped, count & ~1, blocks, rowInBlock, runs, chromaBlend);
      }
    }
  }
};

/// Whether the matrix sends the corners of the image to finite positions.
bool canMapCorners(const double* matrix, const Image& image) {
  for (const int y : {0, image.height}) {
    for (const int x : {0, image.width}) {
      if (!mapCorner(matrix, x, y).isFinite()) return false;
    }
  }
  return true;
}

/// The chroma that the blends leave out: the last pair of each row of an odd width, and the last
/// row of an odd height.
template <class Sample>
void copyUnblendedChroma(Plane<Sample> dst, Plane<const Sample> base, int width, int height) {
  for (int y = 0; width % 2 != 0 && y < dst.height; ++y) {
    std::copy_n(base.row(y) + 2 * (dst.width - 1), 2, dst.row(y) + 2 * (dst.width - 1));
  }
  if (height % 2 != 0) {
    std::copy_n(base.row(dst.height - 1), 2 * dst.width, dst.row(dst.height - 1));
  }
}

template <class Sample, bool kOntoBase>
Status accumulate(ImageProc2* imageProc, Image* dst, const Image* src, const Image* base,
                  const Image* map, const double* matrix, int textureLevel) {
  if (!imageProc || !dst || !src || !base || !map || !matrix) return RAV_INVALID_ARGUMENT;
  if (textureLevel < kMinTextureLevel ||
      std::max({src->width, src->height, dst->width, dst->height}) > kMaxFrameSide) {
    return RAV_INVALID_ARGUMENT;
  }
  if (isEmpty(*dst)) return RAV_OK;
  if (isEmpty(*src) || isEmpty(*map) || !holdsFrame<Sample>(*dst, dst->width, dst->height) ||
      !holdsFrame<Sample>(*src, src->width, src->height) ||
      !holdsLuma<Sample>(*base, dst->width, dst->height) ||
      !holdsLuma<uint8_t>(*map, dst->width, map->height)) {
    return RAV_INVALID_ARGUMENT;
  }
  if (kOntoBase && kBlendsChromaOntoBase && !holdsFrame<Sample>(*base, dst->width, dst->height)) {
    return RAV_INVALID_ARGUMENT;
  }
  if (!canMapCorners(matrix, *dst)) return RAV_FAILED;

  Pel* pel = imageProc->pel;
  const int blocksPerRow = warpBlockCount(dst->width);
  ScopedBuffer<WarpBlock> blocks(imageProc->env);
  RETURN_IF_FAILED(blocks.allocate(Pel_getNumberOfWorkers(pel) * blocksPerRow));

  using Run = Accumulation<Sample, kOntoBase>;
  const Plane<const Sample> baseChroma =
      Run::kChromaOntoBase ? chroma420Of<const Sample>(*base) : Plane<const Sample>{};
  const Run accumulation{planeOf<Sample>(*dst),
                         chroma420Of<Sample>(*dst),
                         planeOf<const Sample>(*base),
                         baseChroma,
                         planeOf<const uint8_t>(*map),
                         WarpSource<Sample, 1>(*src),
                         WarpSource<Sample, 2>(*src),
                         matrix,
                         static_cast<int16_t>(kQ15One / textureLevel)};
  if constexpr (Run::kChromaOntoBase) {
    copyUnblendedChroma(accumulation.chroma, baseChroma, dst->width, dst->height);
  }
  const Bands bands{dst->height, pel ? balancedBandCount(pel, dst->height) : 1, evenSplit};
  return forEachBand(pel, bands, [&](Band band) {
    accumulation.addBand(band, &blocks[band.worker * blocksPerRow]);
  });
}

/// Resamples the rows of `map` to the width of `stretched`.
Status stretchRows(Pel* pel, Plane<uint8_t> stretched, Plane<const uint8_t> map) {
  if (stretched.empty()) return RAV_OK;
  if (!canResize(map.width, 1, stretched.width, 1)) return RAV_INVALID_ARGUMENT;
  const RowResampler resampler(map.width, stretched.width);
  return forEachBand(pel, map.height, [&](Rows rows) {
    for (int y : rows) resampler.resample(stretched.row(y), map.row(y));
  });
}

/// Stretches the map to the width of `dst`, then accumulates.
template <bool kOntoBase>
Status stretchAndAccumulate(ImageProc2* imageProc, Image* dst, const Image* src, const Image* base,
                            const Image* blendFactorMap, const double matrix[9],
                            int32_t texturePreservationLevel) {
  if (!imageProc || !dst || !src || !blendFactorMap) return RAV_INVALID_ARGUMENT;
  const Image& map = *blendFactorMap;
  if (texturePreservationLevel < kMinTextureLevel || isEmpty(map) ||
      !holdsLuma<uint8_t>(map, map.width, map.height)) {
    return RAV_INVALID_ARGUMENT;
  }
  return withFrameSample(src->format, [&]<class Sample>(Sample) {
    ScopedImage stretched(dst->env);
    RETURN_IF_FAILED(stretched.init(dst->width, map.height, RAV_FORMAT_UINT8));
    RETURN_IF_FAILED(
        stretchRows(imageProc->pel, planeOf<uint8_t>(stretched), planeOf<const uint8_t>(map)));
    return accumulate<Sample, kOntoBase>(imageProc, dst, src, base, &stretched, matrix,
                                         texturePreservationLevel);
  });
}

}  // namespace

Status renderAccumOntoBase(ImageProc2* imageProc, Image* dst, const Image* src, const Image* base,
                           const Image* blendFactorMap, const double matrix[9],
                           int32_t texturePreservationLevel) {
  return stretchAndAccumulate<true>(imageProc, dst, src, base, blendFactorMap, matrix,
                                    texturePreservationLevel);
}

}  // namespace qf

using namespace qf;

RavStatus Qframe5ImageFunc_yuv420s_renderAccum(ImageProc2* imageProc, Image* dst, const Image* src,
                                               const Image* base, const Image* stretchedMap,
                                               const double matrix[9],
                                               int32_t texturePreservationLevel) {
  return accumulate<uint8_t, false>(imageProc, dst, src, base, stretchedMap, matrix,
                                    texturePreservationLevel);
}

RavStatus Qframe5ImageFunc_yuv10b420s_renderAccum(ImageProc2* imageProc, Image* dst,
                                                  const Image* src, const Image* base,
                                                  const Image* stretchedMap, const double matrix[9],
                                                  int32_t texturePreservationLevel) {
  return accumulate<uint16_t, false>(imageProc, dst, src, base, stretchedMap, matrix,
                                     texturePreservationLevel);
}

RavStatus Qframe5ImageFunc_renderAccum(ImageProc2* imageProc, Image* dst, const Image* src,
                                       const Image* base, const Image* blendFactorMap,
                                       const double matrix[9], int32_t texturePreservationLevel) {
  return stretchAndAccumulate<false>(imageProc, dst, src, base, blendFactorMap, matrix,
                                     texturePreservationLevel);
}
