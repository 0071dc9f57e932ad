// Enlarging the coefficients and applying them. The weights along an axis add up to 8, so an
// enlarged coefficient has 6 bits of fraction, and even a 10-bit offset fits 16 bits.
#include <algorithm>
#include <array>
#include <utility>

#include "guidedfilter/filtered_rows.h"
#include "guidedfilter/geometry.h"
#include "guidedfilter/stages.h"
#include "kernels/simd.h"

namespace qf {
namespace {

constexpr int kAxisWeight = 8;
constexpr int kFractionBits = 6;

using Words = hn::Vec<Full<uint16_t>>;

/// The half that rounds an enlarged offset, which comes with it.
constexpr int kRounding = 1 << (kFractionBits - 1);

/// Gains of bytes come in Q7, those of wider samples in Q6; the offset holds kRounding besides.
/// What saturates on the way is above the largest sample anyway; a gain of at most 255 in Q7 stays
/// below 2^15. No result lies above the largest sample, which the sharpening of the rows relies on:
/// a 16-bit sum shifted right by the fraction bits has the bits of a wide sample.
template <class Sample, class Step>
HWY_INLINE void applyToVector(Sample* dst, const Sample* src, Words a, Words offset, Step step) {
  const Full<uint16_t> d;
  if constexpr (sizeof(Sample) == 1) {
    const hn::Rebind<uint8_t, decltype(d)> bytes;
    const Words scaled = mulBytesShift8(a, step.load(bytes, src));
    step.store(saturatedShiftNarrow<kFractionBits>(hn::SaturatedAdd(scaled, offset)), bytes, dst);
  } else {
    static_assert(16 - kFractionBits == kSampleBits<Sample>);
    const Words scaled = saturatedMulShiftBelow2p15<7>(a, step.loadWidened(d, src));
    step.storeNarrowed(hn::ShiftRight<kFractionBits>(hn::SaturatedAdd(scaled, offset)), dst);
  }
}

/// The fraction bits of a gain as applyToVector takes it.
template <class Sample>
constexpr int kGainBits = kFractionBits + (sizeof(Sample) == 1);

/// applyToVector(), but gains of wide samples come in Q8, which takes one operation fewer on x86.
template <class Sample, class Step>
HWY_INLINE void applyQ8ToVector(Sample* dst, const Sample* src, Words a, Words offset, Step step) {
  if constexpr (sizeof(Sample) == 1) {
    applyToVector(dst, src, a, offset, step);
  } else {
    static_assert(kSampleBits<Sample> == 10);
    step.storeNarrowed(saturatedMulAddShift(a, step.loadWidened(Full<uint16_t>(), src), offset),
                       dst);
  }
}

/// The fraction bits of a gain as applyQ8ToVector takes it.
template <class Sample>
constexpr int kQ8GainBits = sizeof(Sample) == 1 ? kGainBits<Sample> : 8;

template <class Sample>
void applyUnshrunk(Sample* dst, const Sample* src, const uint8_t* a, const Sample* b, int width) {
  const Full<uint16_t> d;
  const hn::Rebind<uint8_t, decltype(d)> bytes;
  forEachVector(d, width, [=](int x, auto step) QF_INLINE_LAMBDA {
    // Bytes are widened as they are shifted, which NEON does at once.
    Words offset;
    if constexpr (sizeof(Sample) == 1) {
      offset = widenedShiftLeft<kFractionBits>(d, step.load(bytes, b + x));
    } else {
      offset = hn::ShiftLeft<kFractionBits>(step.loadWidened(d, b + x));
    }
    const Words gain = widenedShiftLeft<kGainBits<Sample>>(d, step.load(bytes, a + x));
    applyToVector(dst + x, src + x, gain, hn::Add(offset, hn::Set(d, kRounding)), step);
  });
}

/// One axis of the enlargement. A group is the kSide pixels between the centres of two blocks. The
/// pixels before the first group and after the last are the border, which follows one block only.
template <int kSide>
struct Axis {
  static constexpr int kFirstPixel = kSide / 2;
  /// From one pixel of a group to the next, this much weight moves on to the second block.
  static constexpr int kWeightStep = kAxisWeight / kSide;

  struct Tap {
    int first;
    int second;
    int secondWeight;
    bool border;
  };

  int groups;
  int lastBlock;

  Axis(int pixels, int blocks)
      : groups((pixels - 2) / kSide), lastBlock(std::min(groups, blocks - 1)) {}

  static int startOf(int group) { return kFirstPixel + group * kSide; }

  Tap tapAt(int pixel) const {
    if (pixel < kFirstPixel) return {0, 0, 0, true};
    const int group = (pixel - kFirstPixel) / kSide;
    return {std::min(group, lastBlock), std::min(group + 1, lastBlock),
            (pixel - startOf(group)) * kWeightStep + kWeightStep / 2, group >= groups};
  }
};

/// The kSide values that lie between those of two neighbouring blocks, weighed by kAxisWeight, from
/// kAxisWeight times the first block's value and the second's less the first's. The difference may
/// wrap; the results do not.
template <int kSide>
HWY_INLINE std::array<Words, kSide> interpolateFrom(Words weighedFirst, Words difference) {
  static_assert(kSide == 2 || kSide == 4);
  const Words halfStep = kSide == 2 ? hn::Add(difference, difference) : difference;
  std::array<Words, kSide> values;
  values[0] = hn::Add(weighedFirst, halfStep);
  for (int i = 1; i < kSide; ++i) values[i] = hn::Add(values[i - 1], hn::Add(halfStep, halfStep));
  return values;
}

template <int kSide>
HWY_INLINE std::array<Words, kSide> interpolate(Words first, Words second) {
  return interpolateFrom<kSide>(hn::ShiftLeft<3>(first), hn::Sub(second, first));
}

template <int kSide, class Sample>
class Enlarger {
 public:
  Enlarger(Plane<Sample> dst, Plane<const Sample> src, const Coefficients<Sample>& coefficients)
      : dst_(dst),
        src_(src),
        a_(coefficients.a),
        b_(coefficients.b),
        columns_(src.width, a_.width),
        rows_(src.height, a_.height) {}

  /// Row y as run() makes it, from the source's row `src` into `dst`. `state` keeps the enlarged
  /// rows of blocks from one row to the next.
  void makeRow(int y, const Sample* src, Sample* dst, FilteredRowsState& state) const {
    const int group = y < Geometry::kFirstPixel ? -1 : (y - Geometry::kFirstPixel) / kSide;
    if (group < 0 || group >= rows_.groups) {
      applyToPixels(y, src, dst, 0, src_.width);
      return;
    }
    const int vectorGroups = columns_.lastBlock;
    if (group != state.group) {
      enlargeRowPair(state, vectorGroups, group, group == state.group + 1);
      state.group = group;
    }
    // Row i of a group is what interpolate() gives it: 8 * above + (2i + 1) * halfStep.
    const Full<uint16_t> d;
    const int halfSteps = (2 * (y - Geometry::startOf(group)) + 1) * (kSide == 2 ? 2 : 1);
    const Words multiple = hn::Set(d, static_cast<uint16_t>(halfSteps));
    const auto between = [=](const uint16_t* above, const uint16_t* step, int x) QF_INLINE_LAMBDA {
      return hn::Add(hn::LoadU(d, above + x), hn::Mul(hn::LoadU(d, step + x), multiple));
    };
    // The rows by value: a store of the result could otherwise change them, for all the compiler
    // knows, and they would be read again for every vector.
    const int left = Geometry::kFirstPixel;
    forEachVector(
        d, vectorGroups * kSide,
        [=, gains = state.gains, offsets = state.offsets](int x, auto step) QF_INLINE_LAMBDA {
          applyQ8ToVector(dst + left + x, src + left + x, between(gains[0], gains[1], x),
                          between(offsets[0], offsets[1], x), step);
        });
    applyToPixels(y, src, dst, 0, Geometry::kFirstPixel);
    applyToPixels(y, src, dst, Geometry::startOf(vectorGroups), src_.width);
  }

  /// The elements of each row of blocks that makeRow() enlarges.
  int64_t enlargedRowLength() const {
    return kSide * roundUp<int64_t>(columns_.lastBlock, kLanes<Full<uint16_t>>);
  }

  Status run(Pel* pel) const {
    // The top and the bottom border count as one more group each.
    return forEachBand(pel, rows_.groups + 2, [&](Rows band) {
      for (int index = band.first; index < band.last;) {
        const int group = index - 1;
        const bool border = group < 0 || group == rows_.groups;
        const int count =
            border ? 1 : std::min({kChunkGroups, band.last - index, rows_.groups - group});
        applyToRowGroups(group, count, border);
        index += count;
      }
    });
  }

 private:
  using Geometry = Axis<kSide>;
  /// A tile spans 1024 pixels: runs along each row long enough for the processor to fetch them
  /// ahead by itself, though a chunk works on many rows at once.
  static constexpr int kTileGroups = 1024 / kSide;
  /// Row groups that are enlarged together, so that each shares its rows of blocks with those next
  /// to it.
  static constexpr int kChunkGroups = 8;

  /// Part of a row of coefficients, enlarged along the row.
  struct Tile {
    alignas(64) uint16_t values[kTileGroups * kSide];

    template <int kExtraBits = 0, int kBias = 0, class Coefficient>
    HWY_INLINE void enlarge(const Coefficient* blocks, int groups) {
      enlargeInto<kExtraBits, kBias>(values, blocks, groups);
    }

    HWY_INLINE Words at(int x) const { return hn::Load(Full<uint16_t>(), values + x); }
  };

  /// `groups` blocks of a row of coefficients, enlarged along the row into `values`, and shifted
  /// left by `kExtraBits`, as the gains of bytes are, plus kBias. `values` has room for kSide
  /// values for each block, the blocks rounded up to whole vectors.
  template <int kExtraBits = 0, int kBias = 0, class Coefficient>
  static HWY_INLINE void enlargeInto(uint16_t* values, const Coefficient* blocks, int groups) {
    const Full<uint16_t> d;
    forEachVector(d, groups, [=](int x, auto step) QF_INLINE_LAMBDA {
      Words weighedFirst;
      Words difference;
      if constexpr (sizeof(Coefficient) == 1) {
        // Widened as they are shifted and subtracted, which NEON does at once.
        const hn::Rebind<uint8_t, decltype(d)> bytes;
        const auto first = step.load(bytes, blocks + x);
        const auto second = step.load(bytes, blocks + x + 1);
        weighedFirst = widenedShiftLeft<kExtraBits + 3>(d, first);
        difference = hn::ShiftLeft<kExtraBits>(widenedDifference(first, second));
      } else {
        const Words first = hn::ShiftLeft<kExtraBits>(step.loadWidened(d, blocks + x));
        weighedFirst = hn::ShiftLeft<3>(first);
        difference = hn::Sub(hn::ShiftLeft<kExtraBits>(step.loadWidened(d, blocks + x + 1)), first);
      }
      if constexpr (kBias != 0) weighedFirst = hn::Add(weighedFirst, hn::Set(d, kBias));
      const auto v = interpolateFrom<kSide>(weighedFirst, difference);
      if constexpr (kSide == 2) hn::StoreInterleaved2(v[0], v[1], d, values + 2 * x);
      if constexpr (kSide == 4) hn::StoreInterleaved4(v[0], v[1], v[2], v[3], d, values + 4 * x);
    });
  }

  /// Eight times the enlarged gains and offsets of the row of blocks above row group `group`, and
  /// the steps from those to the ones below, into `state`; from those of the group above where
  /// `next`. The enlargement is linear, so that the steps are the enlarged differences of the two
  /// rows of blocks; the bias of the offsets drops out of them. All of it wraps as the enlargement
  /// does.
  void enlargeRowPair(FilteredRowsState& state, int groups, int group, bool next) const {
    constexpr int kExtraGainBits = kQ8GainBits<Sample> - kFractionBits;
    constexpr int kRoundingPerRow = kRounding / kAxisWeight;
    const int above = std::min(group, rows_.lastBlock);
    const int below = std::min(group + 1, rows_.lastBlock);
    if (!next) {
      enlargeInto<kExtraGainBits + 3>(state.gains[0], a_.row(above), groups);
      enlargeInto<3, kAxisWeight * kRoundingPerRow>(state.offsets[0], b_.row(above), groups);
    }
    const auto steps = [&](auto stepsDown) {
      enlargeStepsInto<kExtraGainBits, stepsDown.value>(state.gains, a_.row(above), a_.row(below),
                                                        groups);
      enlargeStepsInto<0, stepsDown.value>(state.offsets, b_.row(above), b_.row(below), groups);
    };
    next ? steps(std::true_type()) : steps(std::false_type());
  }

  /// enlargeInto() of the differences `below` less `above` of two rows of blocks, unbiased, into
  /// rows[1]. With kStepsDown rows[0], eight times an enlarged row of blocks, first becomes eight
  /// times the next one, by the steps that rows[1] holds.
  template <int kExtraBits, bool kStepsDown, class Coefficient>
  static HWY_INLINE void enlargeStepsInto(const std::array<uint16_t*, 2>& rows,
                                          const Coefficient* above, const Coefficient* below,
                                          int groups) {
    const Full<uint16_t> d;
    uint16_t* const weighed = rows[0];
    uint16_t* const values = rows[1];
    forEachVector(d, groups, [=](int x, auto step) QF_INLINE_LAMBDA {
      if constexpr (kStepsDown) {
        // Whole vectors, which the rows are padded to.
        for (int k = 0; k < kSide; ++k) {
          const int i = kSide * x + k * kLanes<Full<uint16_t>>;
          const Words steps = hn::ShiftLeft<3>(hn::LoadU(d, values + i));
          hn::StoreU(hn::Add(hn::LoadU(d, weighed + i), steps), d, weighed + i);
        }
      }
      const auto difference = [&](int at) QF_INLINE_LAMBDA {
        return hn::ShiftLeft<kExtraBits>(
            hn::Sub(step.loadWidened(d, below + at), step.loadWidened(d, above + at)));
      };
      const Words first = difference(x);
      const auto v =
          interpolateFrom<kSide>(hn::ShiftLeft<3>(first), hn::Sub(difference(x + 1), first));
      if constexpr (kSide == 2) hn::StoreInterleaved2(v[0], v[1], d, values + 2 * x);
      if constexpr (kSide == 4) hn::StoreInterleaved4(v[0], v[1], v[2], v[3], d, values + 4 * x);
    });
  }

  /// The gains and the offsets of a row of blocks, enlarged along the row.
  struct TilePair {
    Tile a;
    Tile b;
  };

  /// `count` row groups from `first` on, which are border groups only if `border`.
  void applyToRowGroups(int first, int count, bool border) const {
    const int vectorGroups = border ? 0 : columns_.lastBlock;
    for (int left = 0; left < vectorGroups; left += kTileGroups) {
      applyToTiles(left, std::min(kTileGroups, vectorGroups - left), first, count);
    }
    for (int group = first; group < first + count; ++group) {
      const int top = Geometry::startOf(group);
      for (int y : Rows{std::max(top, 0), std::min(top + kSide, src_.height)}) {
        applyToPixels(y, src_.row(y), dst_.row(y), 0, Geometry::kFirstPixel);
        applyToPixels(y, src_.row(y), dst_.row(y), Geometry::startOf(vectorGroups), src_.width);
      }
    }
  }

  void applyToTiles(int firstGroup, int groups, int firstRowGroup, int rowGroups) const {
    // The rows of blocks that the row groups lie between, each enlarged once, just before the row
    // group below it is applied: two tiles at a time.
    std::array<TilePair, 2> tiles;
    TilePair* above = &tiles[0];
    TilePair* below = &tiles[1];
    enlargeRowOfBlocks(*above, firstGroup, groups, firstRowGroup);
    for (int i = 0; i < rowGroups; ++i) {
      enlargeRowOfBlocks(*below, firstGroup, groups, firstRowGroup + i + 1);
      applyBetween(*above, *below, firstGroup, groups, firstRowGroup + i);
      std::swap(above, below);
    }
  }

  void enlargeRowOfBlocks(TilePair& tile, int firstGroup, int groups, int rowGroup) const {
    enlargeRowOfBlocks(tile.a.values, tile.b.values, firstGroup, groups, rowGroup);
  }

  void enlargeRowOfBlocks(uint16_t* a, uint16_t* b, int firstGroup, int groups,
                          int rowGroup) const {
    constexpr int kExtraGainBits = kGainBits<Sample> - kFractionBits;
    // The rounding, spread over both rows, comes out of the enlargement down the column whole.
    constexpr int kRoundingPerRow = kRounding / kAxisWeight;
    const int blocks = std::min(rowGroup, rows_.lastBlock);
    enlargeInto<kExtraGainBits>(a, a_.row(blocks) + firstGroup, groups);
    enlargeInto<0, kRoundingPerRow>(b, b_.row(blocks) + firstGroup, groups);
  }

  void applyBetween(const TilePair& above, const TilePair& below, int firstGroup, int groups,
                    int rowGroup) const {
    const int left = Geometry::startOf(firstGroup);
    const int top = Geometry::startOf(rowGroup);
    const Plane<Sample> dst = dst_.crop(left, top, groups * kSide, kSide);
    const Plane<const Sample> src = src_.crop(left, top, groups * kSide, kSide);
    forEachVector(Full<uint16_t>(), src.width, [&](int x, auto step) QF_INLINE_LAMBDA {
      const auto a = interpolate<kSide>(above.a.at(x), below.a.at(x));
      const auto b = interpolate<kSide>(above.b.at(x), below.b.at(x));
      for (int y = 0; y < kSide; ++y) {
        applyToVector(dst.row(y) + x, src.row(y) + x, a[y], b[y], step);
      }
    });
  }

  void applyToPixels(int y, const Sample* src, Sample* dst, int begin, int end) const {
    const auto row = rows_.tapAt(y);
    const auto mix = [](uint32_t first, uint32_t second, int weight) {
      return first * (kAxisWeight - weight) + second * weight;
    };
    for (int x = begin; x < end; ++x) {
      const auto column = columns_.tapAt(x);
      // Border rows use whole coefficients, and so do the border columns of the smaller blocks.
      const bool whole = row.border || (kSide == 2 && column.border);
      const auto enlarged = [&](auto plane) {
        const auto alongRow = [&](const auto* blocks) {
          return mix(blocks[column.first], blocks[column.second], column.secondWeight);
        };
        const uint32_t value =
            mix(alongRow(plane.row(row.first)), alongRow(plane.row(row.second)), row.secondWeight);
        return whole ? roundingShift<kFractionBits>(value) << kFractionBits : value;
      };
      const uint32_t result =
          roundingShift<kFractionBits>((enlarged(a_) * src[x] >> 7) + enlarged(b_));
      dst[x] = static_cast<Sample>(std::min<uint32_t>(result, kMaxSample<Sample>));
    }
  }

  Plane<Sample> dst_;
  Plane<const Sample> src_;
  Plane<const uint8_t> a_;
  Plane<const Sample> b_;
  Geometry columns_;
  Geometry rows_;
};

}  // namespace

template <class Sample>
Status applyCoefficients(Pel* pel, Plane<Sample> dst, Plane<const Sample> src,
                         const Coefficients<Sample>& coefficients, int shrink) {
  if (shrink == 1) return Enlarger<2, Sample>(dst, src, coefficients).run(pel);
  if (shrink == 2) return Enlarger<4, Sample>(dst, src, coefficients).run(pel);
  return forEachBand(pel, src.height, [&](Rows rows) {
    for (int y : rows) {
      applyUnshrunk(dst.row(y), src.row(y), coefficients.a.row(y), coefficients.b.row(y),
                    src.width);
    }
  });
}

template <class Sample>
int64_t FilteredRows<Sample>::scratchLength() const {
  return 4 * Enlarger<4, Sample>({}, source, coefficients).enlargedRowLength();
}

template <class Sample>
FilteredRowsState FilteredRows<Sample>::stateOn(uint16_t* scratch) const {
  const int64_t length = scratchLength() / 4;
  return {{scratch, scratch + length}, {scratch + 2 * length, scratch + 3 * length}};
}

template <class Sample>
void FilteredRows<Sample>::make(int y, const Sample* src, Sample* dst,
                                FilteredRowsState& state) const {
  Enlarger<4, Sample>({}, source, coefficients).makeRow(y, src, dst, state);
}

template struct FilteredRows<uint8_t>;
template struct FilteredRows<uint16_t>;

template Status applyCoefficients(Pel*, Plane<uint8_t>, Plane<const uint8_t>,
                                  const Coefficients<uint8_t>&, int);
template Status applyCoefficients(Pel*, Plane<uint16_t>, Plane<const uint16_t>,
                                  const Coefficients<uint16_t>&, int);

}  // namespace qf
