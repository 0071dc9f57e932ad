// Bilinear samples of a frame along the rows of warp blocks, without gathers.
//
// Hand shake moves neighbouring pixels almost alike. So a run of them strays from a straight copy
// by less than one sample each way, and reads a window of three rows that is two samples longer
// than the run. The window is loaded as it lies, and each lane selects its four samples from it.
// A run that strays further, or meets the frame's edge, is halved; the last resort is one pixel at
// a time. All ways give the same values.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "engine/frame.h"
#include "kernels/warp_blocks.h"

namespace qf {

/// Where a position lies in the source.
enum Coverage : int16_t { kInterior, kBorder, kOutside };

/// Rows are done in strips, stage by stage: short loops keep more of a processor busy than one long
/// chain of steps, and a strip stays in the nearest cache. x86 has the registers and the cache for
/// strips twice as wide, which halve what each strip costs to plan.
constexpr int kStripWidth = (HWY_TARGET == HWY_NEON ? 8 : 16) * kWarpBlockSide;

/// The luma samples, or the interleaved chroma, of one row of a strip.
struct WarpedRow {
  alignas(WordVector) int16_t value[kStripWidth];
  /// Luma only: the low 16 bits of the Q7 value that `value` was rounded from.
  int16_t unrounded[kStripWidth];
  int16_t coverage[kStripWidth];  ///< Only written when the row is clipped.
  bool clipped;                   ///< Whether any of it is not interior.

  void clip(int index, Coverage kind) {
    if (!std::exchange(clipped, true)) std::fill_n(coverage, kStripWidth, kInterior);
    coverage[index] = kind;
  }
};

/// The Q7 weight, 0 to 128, of the sample after a Q15 position.
constexpr int weightAt(int32_t position) { return roundingShift<8>(position & (kQ15One - 1)); }

constexpr int kStripBlocks = kStripWidth / kWarpBlockSide;
/// A bit for each run of a strip, the first one lowest.
using StripBits = uint32_t;

/// The index of the lowest bit that is set, of bits that are not all 0.
HWY_INLINE int lowestBit(StripBits bits) { return __builtin_ctz(bits); }

/// The first column of a run, as its uses offset their pointers by it. x86 takes it in 64 bits
/// from the start, as each run would otherwise widen it again for each pointer.
#if HWY_TARGET == HWY_NEON
using RunColumn = int;
#else
using RunColumn = size_t;
#endif

/// The bits of the first `count` runs.
constexpr StripBits lowBits(int count) { return (StripBits{1} << count) - 1; }

/// The whole runs of a strip, decided together: whether each lies in one interior window, where,
/// and which ways its lanes carry (kind 0 to 3: 2 for the window's next column, 1 for its next
/// row).
struct StripRuns {
#if HWY_TARGET == HWY_NEON
  alignas(64) int32_t firstColumn[kStripBlocks];
  int32_t firstRow[kStripBlocks];
#else
  /// The address of each run's window, as an integer: x86 makes them for all runs at once, which
  /// saves each run a multiplication and two sums. (NEON has too few registers to gain by it.)
  alignas(64) intptr_t window[kStripBlocks];
#endif
  int32_t acrossOffset[kStripBlocks];
  int32_t acrossStep[kStripBlocks];
  int32_t acrossLeast[kStripBlocks];
  int32_t downOffset[kStripBlocks];
  int32_t downStep[kStripBlocks];
  int32_t downLeast[kStripBlocks];
#if HWY_TARGET != HWY_NEON
  /// Where a run takes two vectors of words: the offsets of the second one's first lane.
  int32_t acrossLater[kStripBlocks];
  int32_t downLater[kStripBlocks];
#endif
  /// From the window to the row to prefetch: in bytes where x86 asks for both lines of a 16-bit
  /// window, as it then adds them to the window once for both; otherwise in samples.
  int32_t rowsAhead[kStripBlocks];
#if HWY_TARGET == HWY_NEON
  int32_t kind[kStripBlocks];  ///< -1 for a run that must be fetched otherwise.
#else
  // x86 moves the masks of a vector to bits in one instruction.
  StripBits fitting;  ///< Runs in one interior window.
  StripBits right;    ///< Of those, the runs with lanes in the window's next column,
  StripBits lower;    ///< and those with lanes in its next row.
#endif

  /// The runs of each kind, and the others, of the first `count` samples.
  struct Sets {
    StripBits ofKind[4];
    StripBits others;
  };

  HWY_INLINE Sets sets(int count) const {
    Sets sets{};
    const int wholeRuns = count / kWarpBlockSide;
#if HWY_TARGET == HWY_NEON
    StripBits planned = 0;  ///< Bit kStripBlocks * kind + block of each planned whole run.
    for (int block = 0; block < divideRoundingUp(count, kWarpBlockSide); ++block) {
      if (HWY_LIKELY(block < wholeRuns && kind[block] >= 0)) {
        planned |= StripBits{1} << (kStripBlocks * kind[block] + block);
      } else {
        sets.others |= StripBits{1} << block;
      }
    }
    static_assert(4 * kStripBlocks <= 32, "the runs of all kinds take a bit each");
    for (int i = 0; i < 3; ++i) {
      sets.ofKind[i] = planned >> kStripBlocks * i & lowBits(kStripBlocks);
    }
    sets.ofKind[3] = planned >> 3 * kStripBlocks;
#else
    const StripBits planned = fitting & lowBits(wholeRuns);
    sets.others = lowBits(divideRoundingUp(count, kWarpBlockSide)) & ~planned;
    sets.ofKind[0] = planned & ~right & ~lower;
    sets.ofKind[1] = planned & ~right & lower;
    sets.ofKind[2] = planned & right & ~lower;
    sets.ofKind[3] = planned & right & lower;
#endif
    return sets;
  }
};

/// The lanes of the runs of a strip, one block to a lane.
using RunTag = hn::CappedTag<int32_t, kStripBlocks>;

/// The lines of the blocks of a strip for a row pair: start x and y, step x and y of each. The
/// chroma line lies between the two luma lines, and takes steps twice as long.
struct StripLines {
  struct Row {
#if HWY_TARGET == HWY_NEON
    // NEON loads four interleaved words in one instruction: the four of a block lie together.
    alignas(64) int32_t fields[4 * kStripBlocks];

    HWY_INLINE void load(int i, hn::Vec<RunTag>& startX, hn::Vec<RunTag>& startY,
                         hn::Vec<RunTag>& stepX, hn::Vec<RunTag>& stepY) const {
      hn::LoadInterleaved4(RunTag(), fields + 4 * i, startX, startY, stepX, stepY);
    }
#else
    alignas(64) int32_t startX[kStripBlocks];
    int32_t startY[kStripBlocks];
    int32_t stepX[kStripBlocks];
    int32_t stepY[kStripBlocks];

    HWY_INLINE void load(int i, hn::Vec<RunTag>& x, hn::Vec<RunTag>& y, hn::Vec<RunTag>& xStep,
                         hn::Vec<RunTag>& yStep) const {
      const RunTag d;
      x = hn::Load(d, startX + i);
      y = hn::Load(d, startY + i);
      xStep = hn::Load(d, stepX + i);
      yStep = hn::Load(d, stepY + i);
    }
#endif
  };

  Row even;
  Row odd;
  Row chroma;
};

/// The chroma line's start: the even row's start plus half the step down, rounded up.
template <class V>
HWY_INLINE V chromaStart(V evenStart, V down) {
  return hn::Add(evenStart, hn::ShiftRight<1>(hn::Add(down, hn::Set(hn::DFromV<V>(), 1))));
}

/// The chroma line's step: the mean of the two rows' steps, rounded up to even.
template <class V>
HWY_INLINE V chromaStep(V evenStep, V oddStep) {
  const hn::DFromV<V> d;
  return hn::And(hn::Add(hn::Add(evenStep, oddStep), hn::Set(d, 1)), hn::Set(d, ~1));
}

/// The lines of rows `rowInBlock` and `rowInBlock + 1` of `count` blocks, and of their chroma; the
/// rest are 0.
HWY_NOINLINE inline void lineStrip(StripLines& lines, const WarpBlock* blocks, int rowInBlock,
                                   int count) {
#if HWY_TARGET == HWY_NEON
  const hn::FixedTag<int32_t, 4> d;
  const auto row = hn::Set(d, rowInBlock);
  for (int i = 0; i < count; ++i) {
    const int32_t* block = &blocks[i].corner.x;
    const auto down = hn::LoadU(d, block + 4);  // down and cross
    const auto even = hn::Add(hn::LoadU(d, block), hn::Mul(down, row));
    const auto odd = hn::Add(even, down);
    hn::Store(even, d, lines.even.fields + 4 * i);
    hn::Store(odd, d, lines.odd.fields + 4 * i);
    hn::Store(hn::IfThenElse(hn::FirstN(d, 2), chromaStart(even, down), chromaStep(even, odd)), d,
              lines.chroma.fields + 4 * i);
  }
  if (count < kStripBlocks) {
    for (StripLines::Row* rows : {&lines.even, &lines.odd, &lines.chroma}) {
      std::fill(rows->fields + 4 * count, rows->fields + 4 * kStripBlocks, 0);
    }
  }
#else
  // The fields of the blocks are taken a vector of blocks at a time, so the blocks of a strip that
  // ends early are read from a copy.
  WarpBlock padded[kStripBlocks];
  if (count < kStripBlocks) {
    std::fill(std::copy_n(blocks, count, padded), padded + kStripBlocks, WarpBlock{});
    blocks = padded;
  }
  const RunTag d;
  using V = hn::Vec<RunTag>;
  constexpr int kLanesOf = kLanes<RunTag>;
  static_assert(sizeof(WarpBlock) == 8 * sizeof(int32_t) && kStripBlocks % kLanesOf == 0);
  const V row = hn::Set(d, rowInBlock);
  for (int i = 0; i < kStripBlocks; i += kLanesOf) {
    // Each interleaved load takes half the blocks: its lanes alternate between a block's first
    // four fields and its last four.
    V first[4];
    V second[4];
    hn::LoadInterleaved4(d, &blocks[i].corner.x, first[0], first[1], first[2], first[3]);
    hn::LoadInterleaved4(d, &blocks[i + kLanesOf / 2].corner.x, second[0], second[1], second[2],
                         second[3]);
    const auto field = [&](int index) QF_INLINE_LAMBDA {
      return index < 4 ? hn::ConcatEven(d, second[index], first[index])
                       : hn::ConcatOdd(d, second[index - 4], first[index - 4]);
    };
    const V downX = field(4);
    const V downY = field(5);
    const V crossX = field(6);
    const V crossY = field(7);
    const V evenX = hn::Add(field(0), hn::Mul(downX, row));
    const V evenY = hn::Add(field(1), hn::Mul(downY, row));
    const V evenStepX = hn::Add(field(2), hn::Mul(crossX, row));
    const V evenStepY = hn::Add(field(3), hn::Mul(crossY, row));
    const V oddStepX = hn::Add(evenStepX, crossX);
    const V oddStepY = hn::Add(evenStepY, crossY);
    const auto store = [&](StripLines::Row& into, V x, V y, V xStep, V yStep) QF_INLINE_LAMBDA {
      hn::Store(x, d, into.startX + i);
      hn::Store(y, d, into.startY + i);
      hn::Store(xStep, d, into.stepX + i);
      hn::Store(yStep, d, into.stepY + i);
    };
    store(lines.even, evenX, evenY, evenStepX, evenStepY);
    store(lines.odd, hn::Add(evenX, downX), hn::Add(evenY, downY), oddStepX, oddStepY);
    store(lines.chroma, chromaStart(evenX, downX), chromaStart(evenY, downY),
          chromaStep(evenStepX, oddStepX), chromaStep(evenStepY, oddStepY));
  }
#endif
}

/// The luma (one channel) or the chroma (two) of a frame. Positions count luma pixels in both.
template <class Sample, int kChannels>
class WarpSource {
 public:
  explicit WarpSource(const Image& frame)
      : plane_(windowPlane(frame)),
        lastColumn_(frame.width - kChannels),
        lastRow_(frame.height - kChannels),
        aheadStep_(static_cast<int32_t>(std::min<ptrdiff_t>(
            kPrefetchesBothLines ? plane_.pitch : stride(), INT32_MAX / kRowsAhead))) {}

  /// Fetches `count` samples of row `rowInBlock` of the strip's blocks (for chroma, of the row pair
  /// that starts there), whose whole runs planRuns() has planned, and hands them to `use` a vector
  /// of words at a time (first calling use.prefetchAhead(x) for each run from column x, where the
  /// use has it):
  /// use.template vector<kFromRow>(x, step, value, unrounded, row). A whole run in one window goes
  /// from the registers that sampled it; any other is fetched into `spill` first, which `row` then
  /// is, and its coverage tells which lanes are not interior. Chroma passes its values as
  /// `unrounded` too.
  template <class Use>
  HWY_INLINE void fetchInto(WarpedRow& spill, int count, const WarpBlock* blocks, int rowInBlock,
                            const StripRuns& runs, Use use) const {
    const WarpSource source = *this;  // The stores cannot alias a copy.
    // The runs of one kind are fetched together, so that what that kind's loop needs is set up
    // once a strip rather than once a run. Each run has columns of its own: the order is free.
    const StripRuns::Sets sets = runs.sets(count);
    source.fetchPlanned<false, false>(runs, sets.ofKind[0], use, spill);
    source.fetchPlanned<false, true>(runs, sets.ofKind[1], use, spill);
    source.fetchPlanned<true, false>(runs, sets.ofKind[2], use, spill);
    source.fetchPlanned<true, true>(runs, sets.ofKind[3], use, spill);
    StripBits others = sets.others;
    for (; others != 0; others &= others - 1) {
      const int block = lowestBit(others);
      const int x = block * kWarpBlockSide;
      if constexpr (requires { use.prefetchAhead(x); }) use.prefetchAhead(x);
      const WarpLine line = lineOf(blocks[block], rowInBlock);
      spill.clipped = false;
      if (!source.fetchRun<kWarpBlockSide>(line, Into{spill}, x)) {
        fetchHalves<kWarpBlockSide>(line, spill, x);
      }
      const WarpedRow& row = spill;
      forEachVector(Words(), x, std::min(count, x + kWarpBlockSide),
                    [=, &row](int at, auto step) QF_INLINE_LAMBDA {
                      const WordVector value = hn::Load(Words(), row.value + at);
                      const WordVector unrounded =
                          kChannels == 1 ? hn::Load(Words(), row.unrounded + at) : value;
                      use.template vector<true>(at, step, value, unrounded, row);
                    });
    }
  }

  /// Luma follows a row of a block. The chroma of a row pair lies between its two rows, and takes
  /// steps twice as long.
  static WarpLine lineOf(const WarpBlock& block, int row) {
    if constexpr (kChannels == 1) return block.line(row);
    const WarpLine even = block.line(row);
    const WarpLine odd = block.line(row + 1);
    const WarpPoint gap = odd.start - even.start + WarpPoint{1, 1};
    const WarpPoint steps = even.step + odd.step + WarpPoint{1, 1};
    return {even.start + WarpPoint{gap.x >> 1, gap.y >> 1}, {steps.x & ~1, steps.y & ~1}};
  }

 private:
  /// Where fetchRun puts its vectors: into a row,
  struct Into {
    WarpedRow& row;

    template <class D>
    HWY_INLINE void operator()(int at, D d, hn::Vec<D> value, hn::Vec<D> unrounded) const {
      hn::StoreU(value, d, row.value + at);
      if constexpr (kChannels == 1) hn::StoreU(unrounded, d, row.unrounded + at);
    }
  };

  /// or straight to their use, which takes whole vectors of words.
  template <class Use>
  struct Direct {
    Use use;
    const WarpedRow& unused;

    template <class D>
    HWY_INLINE void operator()(int at, D, hn::Vec<D> value, hn::Vec<D> unrounded) const {
      static_assert(std::is_same_v<D, Words>, "a run of a block fills whole vectors of words");
      use.template vector<false>(at, RowStep<true>{kLanes<D>}, value, unrounded, unused);
    }

    /// Whether the use narrows and stores the two vectors of a run together.
    static constexpr bool kStoresPairs = requires(const Use& u, WordVector v) {
      u.storePair(0, v, v);
    };

    HWY_INLINE WordVector blended(int at, WordVector value, WordVector unrounded) const {
      return use.template vector<false, RowStep<true>, false>(at, RowStep<true>{kLanes<Words>},
                                                              value, unrounded, unused);
    }
    HWY_INLINE void storePair(int at, WordVector first, WordVector second) const {
      use.storePair(at, first, second);
    }
  };

  /// A use that cannot start at a later column by itself.
  template <class Use>
  struct Shifted {
    Use use;
    int offset;

    template <bool kFromRow, class Step>
    HWY_INLINE void vector(int x, Step step, WordVector value, WordVector unrounded,
                           const WarpedRow& row) const {
      use.template vector<kFromRow>(offset + x, step, value, unrounded, row);
    }
  };

  /// `use` from column `x` on. A use that can shift its own pointers keeps fewer sums in the loop.
  template <class Use>
  static HWY_INLINE auto shifted(const Use& use, RunColumn x) {
    if constexpr (requires { use.shifted(x); }) {
      return use.shifted(x);
    } else {
      return Shifted<Use>{use, static_cast<int>(x)};
    }
  }

  template <class Use>
  static HWY_INLINE Direct<Use> direct(const Use& use, const WarpedRow& unused) {
    return {use, unused};
  }

  static constexpr int kShift = kChannels - 1;
  static constexpr int kFractionBits = 15 + kShift;  ///< Of a position, in this plane's pixels.
  static constexpr int kPixel = 1 << kFractionBits;
  static constexpr int kShortestRun = 8;
  /// Where a whole run takes two vectors of words, the second vector's fractions are the first
  /// one's products of pixel and step plus an offset of its own, which planRuns() gives: neither
  /// the step nor the first offset need outlive the first vector.
  /// (With 16-bit samples, which keep more in registers, the offset would be one more to keep.)
  static constexpr bool kTwoVectors =
      HWY_TARGET != HWY_NEON && sizeof(Sample) == 1 && kWarpBlockSide == 2 * kLanes<Words>;
  /// The pixels of a run before its second vector.
  static constexpr int kLaterPixels = kLanes<Words> / kChannels;
  /// Luma weights are rounded by moving the position: 128 for one sample is 0 for the next.
  static constexpr int kBias = kChannels == 1 ? 128 : 0;

  /// What the lanes of a run need of one direction: the low 16 bits of the offset of its start from
  /// pixel first(), of its step, and of lowest().
  struct RunLanes {
    int16_t offset;
    int16_t step;
    int16_t least;
#if HWY_TARGET != HWY_NEON
    int16_t later = 0;  ///< The offset of the second vector of a run of two; see kTwoVectors.
#endif

    /// The low 16 bits of the positions, counted from pixel first().
    template <class D>
    HWY_INLINE hn::Vec<D> fractions(D d, hn::Vec<D> pixels) const {
      return hn::Add(hn::Set(d, offset), hn::Mul(pixels, hn::Set(d, step)));
    }

    /// The lanes that lie in the pixel after first().
    template <class D>
    HWY_INLINE hn::Mask<D> carries(D d, hn::Vec<D> fractions) const {
      if constexpr (kChannels == 1) return hn::Lt(fractions, hn::Zero(d));
      const hn::RebindToUnsigned<D> du;
      const auto lowest = hn::Set(du, static_cast<uint16_t>(least));
      return hn::RebindMask(d, hn::Lt(hn::BitCast(du, fractions), lowest));
    }
  };

  /// One direction of a run of `kPixels` pixels, less the steps of a straight copy.
  template <int kPixels>
  struct Drift {
    int32_t start;
    int32_t step;

    bool isSlight() const {
      constexpr uint32_t kLimit = (kPixel - 1) / (kPixels - 1);
      return static_cast<uint32_t>(step) + kLimit <= 2 * kLimit;
    }
    int32_t lowest() const { return wrappingAdd(start, std::min(step, 0) * (kPixels - 1)); }
    int first() const { return (static_cast<uint32_t>(lowest()) + kBias) >> kFractionBits; }

    /// Whether any lane lies in the pixel after first(). The positions rise or fall steadily, so
    /// the two ends of the run tell. Only for a slight drift from a position that is not negative.
    bool mayCarry() const {
      const int32_t offset = start + kBias - first() * kPixel;
      return offset + std::max(step, 0) * (kPixels - 1) >= kPixel;
    }

    /// (NEON keeps the one expression for the offset, which ARMv7 compiles into fewer steps.)
    RunLanes lanes() const {
#if HWY_TARGET != HWY_NEON
      const int32_t offset = start + kBias - first() * kPixel;
      return {static_cast<int16_t>(offset), static_cast<int16_t>(step),
              static_cast<int16_t>(lowest()),
              static_cast<int16_t>(wrappingAdd(offset, step * kLaterPixels))};
#else
      return {static_cast<int16_t>(start + kBias - first() * kPixel), static_cast<int16_t>(step),
              static_cast<int16_t>(lowest())};
#endif
    }
  };

 public:
  /// fetchRun's tests and set-up, for the whole runs of a strip at once, given their lines. The
  /// arithmetic is that of Drift, lane by lane.
  HWY_NOINLINE void planRuns(StripRuns& runs, const StripLines::Row& lines) const {
    constexpr int kPixels = kWarpBlockSide / kChannels;
    constexpr int32_t kLimit = (kPixel - 1) / (kPixels - 1);
    const RunTag d;
    const hn::RebindToUnsigned<decltype(d)> du;
    using V = hn::Vec<decltype(d)>;
    const auto isSlight = [&](V step) QF_INLINE_LAMBDA {
      return hn::RebindMask(d, hn::Lt(hn::BitCast(du, hn::Add(step, hn::Set(d, kLimit))),
                                      hn::Set(du, 2 * kLimit + 1)));
    };
    const auto lowest = [&](V start, V step) QF_INLINE_LAMBDA {
      return hn::Add(start, hn::Mul(hn::Min(step, hn::Zero(d)), hn::Set(d, kPixels - 1)));
    };
    const auto first = [&](V least) QF_INLINE_LAMBDA {
      return hn::BitCast(
          d, hn::ShiftRight<kFractionBits>(hn::BitCast(du, hn::Add(least, hn::Set(d, kBias)))));
    };
    const auto offset = [&](V start, V firstPixel) QF_INLINE_LAMBDA {
      return hn::Sub(hn::Add(start, hn::Set(d, kBias)), hn::ShiftLeft<kFractionBits>(firstPixel));
    };
    const auto mayCarry = [&](V offsets, V step) QF_INLINE_LAMBDA {
      const V last = hn::Add(offsets, hn::Mul(hn::Max(step, hn::Zero(d)), hn::Set(d, kPixels - 1)));
      return hn::Gt(last, hn::Set(d, kPixel - 1));
    };
#if HWY_TARGET != HWY_NEON
    runs.fitting = runs.right = runs.lower = 0;
#endif
    for (int i = 0; i < kStripBlocks; i += kLanes<decltype(d)>) {
      V startX, startY, stepX, stepY;
      lines.load(i, startX, startY, stepX, stepY);
      const V acrossStep = hn::Sub(stepX, hn::Set(d, kPixel));
      const V leastX = lowest(startX, acrossStep);
      const V leastY = lowest(startY, stepY);
      const V firstX = first(leastX);
      const V firstY = first(leastY);
      const auto fits =
          hn::And(hn::And(isSlight(acrossStep), isSlight(stepY)),
                  hn::And(hn::Not(hn::Lt(hn::Or(leastX, leastY), hn::Zero(d))),
                          hn::And(hn::Lt(firstX, hn::Set(d, plane_.width - kPixels - 1)),
                                  hn::Lt(firstY, hn::Set(d, plane_.height - 2)))));
      const V offsetX = offset(startX, firstX);
      const V offsetY = offset(startY, firstY);
      const auto isRight = mayCarry(offsetX, acrossStep);
      const auto isLower = mayCarry(offsetY, stepY);
#if HWY_TARGET == HWY_NEON
      const V kind = hn::Or(hn::IfThenElseZero(isRight, hn::Set(d, 2)),
                            hn::IfThenElseZero(isLower, hn::Set(d, 1)));
      hn::Store(hn::IfThenElse(fits, kind, hn::Set(d, -1)), d, runs.kind + i);
#else
      runs.fitting |= static_cast<StripBits>(laneBits(d, fits) << i);
      runs.right |= static_cast<StripBits>(laneBits(d, isRight) << i);
      runs.lower |= static_cast<StripBits>(laneBits(d, isLower) << i);
#endif
#if HWY_TARGET == HWY_NEON
      hn::Store(firstX, d, runs.firstColumn + i);
      hn::Store(firstY, d, runs.firstRow + i);
#else
      storeWindows(runs.window + i, firstX, firstY);
#endif
      hn::Store(offsetX, d, runs.acrossOffset + i);
      hn::Store(acrossStep, d, runs.acrossStep + i);
      hn::Store(offsetY, d, runs.downOffset + i);
      hn::Store(stepY, d, runs.downStep + i);
      const V ahead =
          hn::Min(hn::Sub(hn::Set(d, plane_.height - 1), firstY), hn::Set(d, kRowsAhead));
      hn::Store(hn::Mul(ahead, hn::Set(d, aheadStep_)), d, runs.rowsAhead + i);
      if constexpr (kChannels == 2) {  // Luma lanes carry by their sign.
        hn::Store(leastX, d, runs.acrossLeast + i);
        hn::Store(leastY, d, runs.downLeast + i);
      }
#if HWY_TARGET != HWY_NEON
      if constexpr (kTwoVectors) {
        const auto later = [&](V offsets, V step) QF_INLINE_LAMBDA {
          return hn::Add(offsets, hn::Mul(step, hn::Set(d, kLaterPixels)));
        };
        hn::Store(later(offsetX, acrossStep), d, runs.acrossLater + i);
        hn::Store(later(offsetY, stepY), d, runs.downLater + i);
      }
#endif
    }
  }

 private:
  /// Fetches the whole runs of `blocks`, one bit each, that planRuns() found in one window with
  /// the selection of `kRight` and `kLower`.
  template <bool kRight, bool kLower, class Use>
  HWY_INLINE void fetchPlanned(const StripRuns& runs, StripBits blocks, const Use& use,
                               const WarpedRow& unused) const {
    for (; blocks != 0; blocks &= blocks - 1) {
      const RunColumn block = static_cast<unsigned>(lowestBit(blocks));
      if constexpr (requires { use.prefetchAhead(0); }) use.prefetchAhead(block * kWarpBlockSide);
      const bool isChroma = kChannels == 2;
      RunLanes across{static_cast<int16_t>(runs.acrossOffset[block]),
                      static_cast<int16_t>(runs.acrossStep[block]),
                      static_cast<int16_t>(isChroma ? runs.acrossLeast[block] : 0)};
      RunLanes down{static_cast<int16_t>(runs.downOffset[block]),
                    static_cast<int16_t>(runs.downStep[block]),
                    static_cast<int16_t>(isChroma ? runs.downLeast[block] : 0)};
#if HWY_TARGET != HWY_NEON
      if constexpr (kTwoVectors) {
        across.later = static_cast<int16_t>(runs.acrossLater[block]);
        down.later = static_cast<int16_t>(runs.downLater[block]);
      }
#endif
#if HWY_TARGET == HWY_NEON
      const Sample* window = windowAt<kWarpBlockSide>(runs.firstColumn[block], runs.firstRow[block],
                                                      runs.rowsAhead[block]);
#else
      const Sample* window = prefetched<kWarpBlockSide>(
          reinterpret_cast<const Sample*>(runs.window[block]), runs.rowsAhead[block]);
#endif
      fetchWindow<kWarpBlockSide, kRight, kLower>(
          across, down, window, stride(), direct(shifted(use, block * kWarpBlockSide), unused), 0);
    }
  }

  /// Fetches `kCount` samples for `out` from `offset` on, if they lie in one interior window.
  template <int kCount, class Out>
  HWY_INLINE bool fetchRun(WarpLine line, Out out, int offset) const {
    constexpr int kPixels = kCount / kChannels;
    const Drift<kPixels> across{line.start.x, wrappingSub(line.step.x, kPixel)};
    const Drift<kPixels> down{line.start.y, line.step.y};
    if (!across.isSlight() || !down.isSlight()) return false;
    if ((across.lowest() | down.lowest()) < 0) return false;
    if (across.first() + kPixels + 2 > plane_.width || down.first() + 3 > plane_.height) {
      return false;
    }

    fetchAt<kCount>((across.mayCarry() ? 2 : 0) | (down.mayCarry() ? 1 : 0), across.first(),
                    down.first(), across.lanes(), down.lanes(), out, offset);
    return true;
  }

  ptrdiff_t stride() const { return plane_.pitch / ptrdiff_t{sizeof(Sample)}; }

  /// Slanted lines keep changing rows, which no processor foresees: a window asks for the row of
  /// the next pair, or the last row.
  static constexpr int kRowsAhead = 4 - kShift;

  /// A window of 16-bit samples spans two lines, and on slanted lines the run that ends where it
  /// starts is not the one fetched before it: x86 asks for both. (Byte windows gain nothing from
  /// it, nor does NEON.)
  static constexpr bool kPrefetchesBothLines = sizeof(Sample) == 2 && HWY_TARGET != HWY_NEON;

  /// The window at (`column`, `row`) of a run of `kCount` samples, and the distance from it to the
  /// row ahead, as StripRuns::rowsAhead counts it.
  template <int kCount>
  HWY_INLINE const Sample* windowAt(int column, int row, ptrdiff_t ahead) const {
    return prefetched<kCount>(plane_.row(row) + column * kChannels, ahead);
  }
  template <int kCount>
  HWY_INLINE const Sample* prefetched(const Sample* window, ptrdiff_t ahead) const {
    if constexpr (kPrefetchesBothLines) {
      const char* below = reinterpret_cast<const char*>(window) + ahead;
      prefetchOnX86(below + kCount * sizeof(Sample));
      prefetchOnX86(below);
    } else {
      __builtin_prefetch(window + ahead + kCount);
    }
    return window;
  }
  template <int kCount>
  HWY_INLINE const Sample* windowAt(int column, int row) const {
    // Spelled out as in the constructor: through a function of its own, the unit costs ARMv7
    // registers in the loops of the fetch.
    return windowAt<kCount>(column, row,
                            std::min(kRowsAhead, plane_.height - 1 - row) *
                                (kPrefetchesBothLines ? plane_.pitch : stride()));
  }

#if HWY_TARGET != HWY_NEON
  /// Stores the addresses of the windows at (`columns`, `rows`). A plane may span more than 2 GB,
  /// so each address is made in 64 bits; its pitch fits 32, as the image record holds it.
  HWY_INLINE void storeWindows(intptr_t* windows, hn::Vec<RunTag> columns,
                               hn::Vec<RunTag> rows) const {
    const RunTag d;
    const hn::Half<RunTag> dh;
    const hn::Rebind<int64_t, decltype(dh)> dw;
    static_assert(sizeof(intptr_t) == sizeof(int64_t), "addresses take 64 bits");
    const auto pitch = hn::Set(d, static_cast<int32_t>(plane_.pitch));
    const auto base = hn::Set(dw, static_cast<int64_t>(reinterpret_cast<intptr_t>(plane_.data)));
    const auto bytes = hn::ShiftLeft<kColumnShift>(columns);
    const auto store = [&](auto rowHalf, auto byteHalf, intptr_t* to) QF_INLINE_LAMBDA {
      // MulEven multiplies the low half of each 64-bit lane, which holds the row.
      const auto rowStart = hn::MulEven(hn::BitCast(d, hn::PromoteTo(dw, rowHalf)), pitch);
      hn::Store(hn::Add(hn::Add(rowStart, hn::PromoteTo(dw, byteHalf)), base), dw,
                reinterpret_cast<int64_t*>(to));
    };
    store(hn::LowerHalf(dh, rows), hn::LowerHalf(dh, bytes), windows);
    store(hn::UpperHalf(dh, rows), hn::UpperHalf(dh, bytes), windows + hn::Lanes(dw));
  }
  /// The bytes of a pixel, as a shift.
  static constexpr int kColumnShift = kChannels * sizeof(Sample) == 1   ? 0
                                      : kChannels * sizeof(Sample) == 2 ? 1
                                                                        : 2;
  static_assert(kChannels * sizeof(Sample) == size_t{1} << kColumnShift);
#endif

  /// Fetches a run from the window at (`column`, `row`), with the selection of `kind`.
  template <int kCount, class Out>
  HWY_INLINE void fetchAt(int kind, int column, int row, RunLanes across, RunLanes down, Out out,
                          int offset) const {
    const Sample* window = windowAt<kCount>(column, row);
    // Most runs stay in one column and one row of the window, and then need no selection.
    switch (kind) {
      case 0:
        fetchWindow<kCount, false, false>(across, down, window, stride(), out, offset);
        break;
      case 1:
        fetchWindow<kCount, false, true>(across, down, window, stride(), out, offset);
        break;
      case 2:
        fetchWindow<kCount, true, false>(across, down, window, stride(), out, offset);
        break;
      default:
        fetchWindow<kCount, true, true>(across, down, window, stride(), out, offset);
    }
  }

  /// Samples a run from its window; without `kRight` or `kLower`, no lane carries that way.
  template <int kCount, bool kRight, bool kLower, class Out>
  HWY_INLINE void fetchWindow(RunLanes across, RunLanes down, const Sample* window,
                              ptrdiff_t stride, Out out, int offset) const {
    const hn::CappedTag<int16_t, kCount> d;
    // Narrow vectors take many steps along a run: there the fractions of each step are those of
    // the last plus the steps of a vector's pixels, which is exact as they wrap at 16 bits. Wide
    // vectors take a step or two, and multiply for the first.
    constexpr int kSteps = kCount / kLanes<decltype(d)>;
    constexpr bool kAdvance = kSteps > 2;
    constexpr int kPixelsPerVector = kLanes<decltype(d)> / kChannels;
    auto x = across.fractions(d, hn::LoadU(d, kPixelOfSample.data()));
    auto y = down.fractions(d, hn::LoadU(d, kPixelOfSample.data()));
#if HWY_TARGET != HWY_NEON
    constexpr bool kSharesProducts = kTwoVectors && kSteps == 2;
    // Of the first vector's pixels, which the second one's share: their fractions differ by a
    // constant, which wraps alike.
    const auto xProducts = hn::Mul(hn::LoadU(d, kPixelOfSample.data()), hn::Set(d, across.step));
    const auto yProducts = hn::Mul(hn::LoadU(d, kPixelOfSample.data()), hn::Set(d, down.step));
    // Runs of two vectors that share no products make the second one's fractions with the first
    // one's, as those plus the steps of a vector's pixels: then neither the step nor the offset
    // waits in a register through the first vector.
    constexpr bool kAddsLater = !kSharesProducts && kSteps == 2;
    static_assert(std::has_single_bit(static_cast<unsigned>(kPixelsPerVector)));
    constexpr int kVectorShift = std::countr_zero(static_cast<unsigned>(kPixelsPerVector));
    auto xLater = x;
    auto yLater = y;
    if constexpr (kAddsLater) {
      xLater = hn::Add(x, hn::ShiftLeft<kVectorShift>(hn::Set(d, across.step)));
      yLater = hn::Add(y, hn::ShiftLeft<kVectorShift>(hn::Set(d, down.step)));
    }
#endif
    const auto xAdvance = hn::Set(d, static_cast<int16_t>(across.step * kPixelsPerVector));
    const auto yAdvance = hn::Set(d, static_cast<int16_t>(down.step * kPixelsPerVector));
    // Where the use takes two vectors together, the first one's blend waits in a register.
    constexpr bool kPairs = kSteps == 2 && requires { requires Out::kStoresPairs; };
    hn::Vec<decltype(d)> pending = hn::Zero(d);
    const auto emit = [&](int at, hn::Vec<decltype(d)> value, hn::Vec<decltype(d)> unrounded)
                          QF_INLINE_LAMBDA {
                            if constexpr (kPairs) {
                              const auto blend = out.blended(at, value, unrounded);
                              if (at == offset) {
                                pending = blend;
                              } else {
                                out.storePair(offset, pending, blend);
                              }
                            } else {
                              out(at, d, value, unrounded);
                            }
                          };
#pragma GCC unroll 1  // Unrolled, its addresses would not fit the registers of ARMv7.
    for (int i = 0; i < kCount; i += kLanes<decltype(d)>) {
#if HWY_TARGET != HWY_NEON
      if constexpr (kSharesProducts) {
        x = hn::Add(xProducts, hn::Set(d, i == 0 ? across.offset : across.later));
        y = hn::Add(yProducts, hn::Set(d, i == 0 ? down.offset : down.later));
      } else if constexpr (kAddsLater) {
        if (i != 0) {
          x = xLater;
          y = yLater;
        }
      } else
#endif
          if constexpr (!kAdvance) {
        const auto pixels = hn::LoadU(d, kPixelOfSample.data() + i);
        x = across.fractions(d, pixels);
        y = down.fractions(d, pixels);
      }
      const auto [top, bottom] = mixRows<kRight, kLower>(
          d, window + i, stride, across.carries(d, x), down.carries(d, y), weightsAcross(d, x));
      const auto weight = weightsDown(d, y);
      const auto value = mixWith(top, bottom, weight);
      if constexpr (kChannels == 1) {
        const auto rise = hn::Mul(hn::Sub(bottom, top), hn::ShiftRight<8>(weight));
        emit(offset + i, value, hn::Add(hn::ShiftLeft<7>(top), rise));
      } else {
        emit(offset + i, value, value);
      }
      if constexpr (kAdvance) {
        x = hn::Add(x, xAdvance);
        y = hn::Add(y, yAdvance);
      }
    }
  }

  /// The frame's plane, as wide as whole runs' windows may reach. ARMv7 slides the columns of a row
  /// of bytes out of one load of 16, which reaches up to 8 - 2 * kChannels bytes beyond them: into
  /// the next row where the rows follow one another in memory, else past the row, so that there
  /// the windows keep clear of its last pixels. (The pixels' own tests use lastColumn_.)
  static Plane<const Sample> windowPlane(const Image& frame) {
    Plane<const Sample> plane =
        planeOf<const Sample>(frame, kShift, frame.width >> kShift, frame.height >> kShift);
#if HWY_TARGET == HWY_NEON && HWY_ARCH_ARM_V7
    constexpr int kBeyond =
        sizeof(Sample) == 1 ? (8 - 2 * kChannels + kChannels - 1) / kChannels : 0;
    if (plane.pitch < int64_t{plane.width} * kChannels * int{sizeof(Sample)}) {
      plane.width = std::max(plane.width - kBeyond, 0);
    }
#endif
    return plane;
  }

#if HWY_TARGET == HWY_NEON && HWY_ARCH_ARM_V7
  /// Whether the samples of vectors of `D` are mixed as bytes, with widening products, rather than
  /// widened first.
  template <class D>
  static constexpr bool kMixesBytes = sizeof(Sample) == 1 && kLanes<D> == 8;
#endif

  /// The horizontal blends in the upper and the lower row of each lane.
  template <bool kRight, bool kLower, class D>
  static HWY_INLINE std::array<hn::Vec<D>, 2> mixRows(D d, const Sample* window, ptrdiff_t stride,
                                                      hn::Mask<D> right, hn::Mask<D> lower,
                                                      hn::Vec<D> weight) {
    const hn::Rebind<Sample, D> ds;
    using Row = std::array<hn::Vec<decltype(ds)>, 3>;
    Row upperRow;
    Row lowerRow;
    constexpr int kColumns = kRight ? 3 : 2;
    const auto select = [&](int i, hn::Vec<decltype(ds)> top,
                            hn::Vec<decltype(ds)> middle) QF_INLINE_LAMBDA {
      if constexpr (kLower) {
        const auto isLower = maskFor(ds, lower);
        const Sample* bottom = window + i * kChannels + 2 * stride;
        upperRow[i] = hn::IfThenElse(isLower, middle, top);
        lowerRow[i] = hn::IfThenElse(isLower, hn::LoadU(ds, bottom), middle);
      } else {
        upperRow[i] = top;
        lowerRow[i] = middle;
      }
    };
#if HWY_TARGET == HWY_NEON && HWY_ARCH_ARM_V7
    if constexpr (sizeof(Sample) == 1 && kLanes<D> == 8) {
      // ARMv7 has no offset in a vector load. 16 bytes from the first column of each of the
      // window's first two rows hold the later columns too; they reach into the next row of the
      // plane at most, or stay in their own (see windowPlane).
      Row top;
      Row middle;
      slideBytes<kChannels, kColumns>(window, top);
      slideBytes<kChannels, kColumns>(window + stride, middle);
      for (int i = 0; i < kColumns; ++i) select(i, top[i], middle[i]);
    } else
#endif
    {
      for (int i = 0; i < kColumns; ++i) {
        const Sample* column = window + i * kChannels;
        const auto middle = hn::LoadU(ds, column + stride);
        select(i, hn::LoadU(ds, column), middle);
      }
    }
    const auto mixRow = [&](const Row& row) QF_INLINE_LAMBDA {
#if HWY_TARGET == HWY_NEON && HWY_ARCH_ARM_V7
      if constexpr (kMixesBytes<D>) {
        auto first = row[0];
        auto second = row[1];
        if constexpr (kRight) {
          const auto isRight = maskFor(ds, right);
          first = hn::IfThenElse(isRight, row[1], row[0]);
          second = hn::IfThenElse(isRight, row[2], row[1]);
        }
        // mixWith()'s weights, as bytes.
        return mixQ7Widened(d, first, second, q7WeightsOfHighBytes<kChannels != 1>(weight));
      } else
#endif
      {
        if constexpr (kRight) {
          const auto isRight = maskFor(ds, right);
          return mixWith(toWords(d, hn::IfThenElse(isRight, row[1], row[0])),
                         toWords(d, hn::IfThenElse(isRight, row[2], row[1])), weight);
        } else {
          return mixWith(toWords(d, row[0]), toWords(d, row[1]), weight);
        }
      }
    };
    return {mixRow(upperRow), mixRow(lowerRow)};
  }

  /// The mix of the weights below. Luma weights stay below 128, and come as 256 * weight; chroma
  /// weights reach 128, and come negated.
  template <class V>
  static HWY_INLINE V mixWith(V a, V b, V weight) {
    if constexpr (kChannels == 1) return mixQ7Shifted(a, b, weight);
    return mixQ7Negated(a, b, weight);
  }

  /// Weights for mixWith(). Chroma takes the fraction of the luma position, not of its own pixel.
  template <class D>
  static HWY_INLINE hn::Vec<D> weightsAcross(D d, hn::Vec<D> fractions) {
    if constexpr (kChannels == 1) return hn::And(fractions, hn::Set(d, 0x7F00));
    return negatedWeights(d, hn::And(fractions, hn::Set(d, 0x7FFF)));
  }

  /// From an even luma row, chroma does not reach into the next row.
  template <class D>
  static HWY_INLINE hn::Vec<D> weightsDown(D d, hn::Vec<D> fractions) {
    if constexpr (kChannels == 1) return weightsAcross(d, fractions);
    return negatedWeights(d, hn::Max(hn::Xor(fractions, hn::SignBit(d)), hn::Zero(d)));
  }

  /// weightAt(fractions) * -256.
  template <class D>
  static HWY_INLINE hn::Vec<D> negatedWeights(D d, hn::Vec<D> fractions) {
    return hn::And(hn::Sub(hn::Set(d, 127), fractions), hn::Set(d, -256));
  }

  template <int kCount>
  HWY_NOINLINE void fetchHalves(WarpLine line, WarpedRow& out, int offset) const {
    if (liesOutside(line, kCount / kChannels)) {
      std::fill_n(out.value + offset, kCount, 0);
      std::fill_n(out.unrounded + offset, kCount, 0);
      for (int i = 0; i < kCount; ++i) out.clip(offset + i, kOutside);
      return;
    }
    if constexpr (kCount == kShortestRun) {
      for (int i = 0; i < kCount; i += kChannels) {
        fetchPixel(line.at(i / kChannels), out, offset + i);
      }
    } else {
      for (int i = 0; i < kCount; i += kCount / 2) {
        const WarpLine half = line.from(i / kChannels);
        if (!fetchRun<kCount / 2>(half, Into{out}, offset + i)) {
          fetchHalves<kCount / 2>(half, out, offset + i);
        }
      }
    }
  }

  /// Whether every pixel of a line lies outside the frame on one side. Positions that do not wrap
  /// along it are monotonic, so its two ends tell.
  bool liesOutside(WarpLine line, int pixels) const {
    const auto ends = [&](int32_t start, int32_t step) {
      return std::array<int64_t, 2>{start, start + int64_t{step} * (pixels - 1)};
    };
    const auto [left, right] = ends(line.start.x, line.step.x);
    const auto [top, bottom] = ends(line.start.y, line.step.y);
    if (std::max(right, bottom) > INT32_MAX || std::min(right, bottom) < INT32_MIN) return false;
    const auto beyond = [](int64_t a, int64_t b, int last) {
      return std::max(a, b) < 0 || std::min(a >> 15, b >> 15) > last;
    };
    return beyond(left, right, lastColumn_) || beyond(top, bottom, lastRow_);
  }

  /// The last column and row are taken without interpolation.
  HWY_INLINE void fetchPixel(WarpPoint position, WarpedRow& out, int offset) const {
    const int x = position.x >> 15;
    const int y = position.y >> 15;
    const Coverage coverage = x < 0 || y < 0 || x > lastColumn_ || y > lastRow_ ? kOutside
                              : x == lastColumn_ || y == lastRow_               ? kBorder
                                                                                : kInterior;
    for (int channel = 0; channel < kChannels; ++channel) {
      const auto sample = [&](int row, int next) {
        const Sample* pixel = plane_.row(row >> kShift) + ((x >> kShift) + next) * kChannels;
        return std::min<int>(pixel[channel], kMaxSample<Sample>);
      };
      const auto mixRow = [&](int row) {
        const int weight = weightAt(position.x);
        return roundingShift<7>(sample(row, 0) * (kQ7One - weight) + sample(row, 1) * weight);
      };
      int value = 0;  // Q7
      if (coverage == kBorder) value = sample(y, 0) * kQ7One;
      if (coverage == kInterior) {
        value = mixRow(y) * (kQ7One - weightAt(position.y)) + mixRow(y + 1) * weightAt(position.y);
      }
      out.value[offset + channel] = static_cast<int16_t>(roundingShift<7>(value));
      out.unrounded[offset + channel] = static_cast<int16_t>(value);
      if (coverage != kInterior) out.clip(offset + channel, coverage);
    }
  }

  static constexpr auto kPixelOfSample = [] {
    std::array<int16_t, kWarpBlockSide> pixels{};
    for (int i = 0; i < kWarpBlockSide; ++i) pixels[i] = static_cast<int16_t>(i / kChannels);
    return pixels;
  }();

  Plane<const Sample> plane_;  ///< See windowPlane.
  int lastColumn_;             ///< In luma pixels, like the positions.
  int lastRow_;
  /// What a row ahead adds to a prefetch. Rows too long for the distance to fit a word are asked
  /// for short of the row ahead, inside the plane still.
  int32_t aheadStep_;
};

}  // namespace qf
