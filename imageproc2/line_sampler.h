// Bilinear samples along a line through the interior of a plane, a vector at a time.
#pragma once

#include <algorithm>
#include <array>
#include <cstdlib>

#include "kernels/plane.h"
#include "kernels/simd.h"
#include "kernels/warp_blocks.h"

namespace qf {

template <class Sample, int kChannels>
class LineSampler {
 public:
  explicit LineSampler(Plane<const Sample> src)
      : src_(src),
        endX_(src.width * kChannels < kWindowSamples ? 0 : endOfInterior(src.width)),
        endY_(endOfInterior(src.height)) {}

  /// Whether the positions of a vector fit one window, and few rows.
  static bool follows(WidePoint step) {
    return std::abs(step.x) <= 2 * kQ15One && std::abs(step.y) <= 2 * kQ15One;
  }

  /// Whether a position has neighbours to its right and below. In a plane that is narrower than a
  /// window, none counts.
  bool reaches(WidePoint p) const {
    return static_cast<uint64_t>(p.x) < endX_ && static_cast<uint64_t>(p.y) < endY_;
  }

  /// The sampler must follow the line's step, and reach its first and its last pixel.
  HWY_INLINE void sample(Sample* dst, WarpLine line, int count) const {
    const int first = line.start.y + kHalfQ7;
    const int last = first + line.step.y * (count - 1);
    const int row = std::min(first, last) >> 15;
    // Most lines keep to one pair of rows, and then no vector needs to find its own.
    const bool oneRowPair = std::max(first, last) >> 15 == row;
    if constexpr (kBlocks > 1) {
      if (goesRightClearOfEdge(line, count)) {
        if (oneRowPair) return sampleLine<true, true>(dst, line, count, row);
        return sampleLine<false, true>(dst, line, count, row);
      }
    }
    if (oneRowPair) {
      sampleLine<true, false>(dst, line, count, row);
    } else {
      sampleLine<false, false>(dst, line, count, row);
    }
  }

 private:
  /// Rounds the weights by moving the position: 128 for one sample is 0 for the next.
  static constexpr int kHalfQ7 = 128;

  using Lanes = BlockWindowLanes;
  using Vector = hn::Vec<Lanes>;
  static constexpr int kBlocks = kWindowBlocks;
  using BlockColumns = std::array<int, kBlocks>;

  /// A vector of `kEven` in the even lanes and `kOdd` in the odd ones. x86 makes a constant vector
  /// again with three instructions after each call that a loop may make (to a fallback, or for a
  /// clipped line); made once and kept here instead, it serves from memory as an operand. NEON
  /// makes it with one instruction where it is used.
  template <uint16_t kEven, uint16_t kOdd = kEven>
  class Splat {
   public:
#if HWY_ARCH_X86
    HWY_INLINE Vector operator()() const { return value_; }

   private:
    Vector value_ = make();
#else
    HWY_INLINE Vector operator()() const { return make(); }

   private:
#endif
    static HWY_INLINE Vector make() {
      const Lanes d;
      if constexpr (kEven == kOdd) return hn::Set(d, kEven);
      return hn::BitCast(d,
                         hn::Set(hn::Repartition<uint32_t, Lanes>(), uint32_t{kOdd} << 16 | kEven));
    }
  };

  /// Whether the line goes right, so that the least position of a block is that of its first
  /// lane, and no block's window lies at the right edge of the plane, where it would start left of
  /// the block's least position. No block's least position lies right of the line's last pixel.
  HWY_INLINE bool goesRightClearOfEdge(WarpLine line, int count) const {
    const int last = line.start.x + kHalfQ7 + line.step.x * (count - 1);
    return line.step.x >= 0 && last >> 15 <= lastWindowColumn();
  }

  /// The last column where a window starts and still ends inside the row.
  HWY_INLINE int lastWindowColumn() const { return src_.width - kWindowSamples / kChannels; }

  /// With `kOneRowPair`, every position lies between `row` and the next; with `kClear`, the line
  /// goesRightClearOfEdge().
  template <bool kOneRowPair, bool kClear>
  HWY_INLINE void sampleLine(Sample* dst, WarpLine line, int count, int row) const {
    const Lanes d;
    WarpPoint start = line.start + WarpPoint{kHalfQ7, kHalfQ7};
    const Axis across(line.step.x);
    const Axis down(line.step.y);
    const WarpPoint stride = line.step * (kLanes<Lanes> / kChannels);
    // Within one pair of rows, how far each position lies below the upper row is under 2^15, so
    // 16-bit lanes step it from vector to vector without losing a bit.
    Vector below = hn::Add(hn::Set(d, static_cast<uint16_t>(start.y - row * kQ15One)),
                           hn::Mul(pixelOfLanes(), hn::Set(d, static_cast<uint16_t>(line.step.y))));
    const Vector belowStride = hn::Set(d, static_cast<uint16_t>(stride.y));
    forEachVector(d, count * kChannels, [&](int x, auto step) QF_INLINE_LAMBDA {
      // The same for every whole vector.
      const int last = step.count / kChannels - 1;
      const WarpPoint reach = line.step * last;
      // Only a whole vector has a pixel of the line in each lane.
      constexpr bool kOwn = kClear && std::is_same_v<decltype(step), RowStep<true>>;
      const Vector value =
          kOneRowPair
              ? sampleVector<true, kOwn>(start, line.step, last, row * kQ15One, row * kQ15One,
                                         across, down, below)
              : sampleVector<false, kOwn>(start, line.step, last, start.y + least(reach.y, 0),
                                          start.y + most(reach.y, 0), across, down, below);
      step.storeNarrowed(value, dst + x);
      start = start + stride;
      below = hn::Add(below, belowStride);
    });
  }

  /// The least x of each block's lanes, for a vector from `startX` on whose last pixel is `last`.
  /// A block without pixels of the line takes the window of the line's last pixel, which lies
  /// inside the plane.
  static HWY_INLINE BlockColumns leastXOf(int startX, int stepX, int last) {
    BlockColumns leastX;
    if constexpr (kBlocks == 1) {
      leastX[0] = startX + least(stepX * last, 0);
    } else {
      // Written so that whole vectors find the span of a block once for both.
      constexpr int kBlockPixels = kLanes<WindowLanes> / kChannels;
      const int lastOfLow = std::min(kBlockPixels - 1, last);
      const int firstOfHigh = std::min(kBlockPixels, last);
      leastX[0] = startX + least(stepX * lastOfLow, 0);
      leastX[1] = startX + stepX * firstOfHigh + least(stepX * (last - firstOfHigh), 0);
    }
    return leastX;
  }

  /// By value: std::min of two temporaries keeps them in memory.
  static HWY_INLINE int least(int a, int b) { return a < b ? a : b; }
  static HWY_INLINE int most(int a, int b) { return a < b ? b : a; }

  static uint32_t endOfInterior(int64_t size) {
    return static_cast<uint32_t>(
        std::max<int64_t>(std::min<int64_t>((size - 1) * kQ15One, INT32_MAX) - kHalfQ7, 0));
  }

  /// The value of each block in its lanes.
  static HWY_INLINE Vector perBlock(BlockColumns values) {
    const Lanes d;
    if constexpr (kBlocks == 1) {
      return hn::Set(d, static_cast<uint16_t>(values[0]));
    } else {
      // Both values in every 32 bits, then the first one's word across the low block and the
      // second one's across the high block.
      const hn::Repartition<uint32_t, Lanes> d32;
      const hn::Repartition<uint8_t, Lanes> d8;
      alignas(32) static constexpr uint8_t kWords[32] = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0,
                                                         1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3,
                                                         2, 3, 2, 3, 2, 3, 2, 3, 2, 3};
      const auto pair = hn::Set(d32, (static_cast<uint32_t>(values[0]) & 0xFFFF) |
                                         static_cast<uint32_t>(values[1]) << 16);
      return hn::BitCast(d, hn::TableLookupBytes(hn::BitCast(d8, pair), hn::Load(d8, kWords)));
    }
  }

  /// The pixel of each lane: 0, 1, 2 ... of one channel; 0, 0, 1, 1 ... of two.
  static HWY_INLINE Vector pixelOfLanes() {
    return hn::ShiftRight<kChannels - 1>(hn::Iota(Lanes(), 0));
  }

  /// The multiples of a step, split at bit 8 so that they fit 16-bit lanes.
  struct Axis {
    HWY_INLINE explicit Axis(int step) {
      const Lanes d;
      const Vector pixel = pixelOfLanes();
      high = hn::Mul(pixel, hn::Set(d, static_cast<uint16_t>(step >> 8)));
      low = hn::Mul(pixel, hn::Set(d, step & 255));
    }

    /// The Q7 positions from `startQ15`, the position of the first lane.
    HWY_INLINE Vector positionsQ7(int startQ15) const {
      const Lanes d;
      const Vector carry = hn::ShiftRight<8>(hn::Add(low, hn::Set(d, startQ15 & 255)));
      return hn::Add(hn::Add(high, hn::Set(d, startQ15 >> 8)), carry);
    }

    /// The Q7 positions from `startQ15` less each block's column in Q15.
    HWY_INLINE Vector positionsQ7(int startQ15, BlockColumns columns) const {
      if constexpr (kBlocks == 1) return positionsQ7(startQ15 - columns[0] * kQ15One);
      // The columns leave the low 8 bits alone.
      BlockColumns highBits;
      for (int i = 0; i < kBlocks; ++i) highBits[i] = (startQ15 - columns[i] * kQ15One) >> 8;
      return hn::Add(positionsQ7(startQ15 & 255), perBlock(highBits));
    }

    /// positionsQ7(startQ15, columns) of a vector whose lanes all hold pixels of the line, where
    /// each block's column is that of its first lane. A column in Q7 is that lane's position with
    /// its low 7 bits cleared, so it need not come from the columns; 16-bit lanes may wrap, as the
    /// difference is small. `firstLane` holds 0x0100 in every lane, `columnBits` 0xFF80.
    HWY_INLINE Vector inWindows(int startQ15, Vector firstLane, Vector columnBits) const {
      const Vector positions = positionsQ7(startQ15);
      const hn::Repartition<uint8_t, Lanes> d8;
      const Vector first = hn::BitCast(
          Lanes(), hn::TableLookupBytes(hn::BitCast(d8, positions), hn::BitCast(d8, firstLane)));
      return hn::Sub(positions, hn::And(first, columnBits));
    }

    Vector high;
    Vector low;
  };

  /// The samples at two indices of each lane in its block's window of a row. An index beyond the
  /// window gives any value.
  struct Lookup {
#if HWY_TARGET == HWY_NEON && HWY_ARCH_ARM_V7
    // ARMv7 looks bytes up 8 at a time: narrow indices take no copies of the window.
    HWY_INLINE Lookup(Vector left, Vector right) : left_(left), right_(right) {}

    HWY_INLINE std::array<Vector, 2> operator()(const Sample* row, BlockColumns columns) const {
      const Sample* const from = row + columns[0] * kChannels;
      if constexpr (sizeof(Sample) == 1) {
        const ByteWindow window(from);
        return {window[left_], window[right_]};
      } else {
        const SampleWindow<Sample> window(from);
        return {window[left_.lanes()], window[right_.lanes()]};
      }
    }

   private:
    WindowIndices left_;
    WindowIndices right_;

   public:
    static constexpr int kIndexMark = 0;
#else
    HWY_INLINE Lookup(Vector left, Vector right) : left_(left), right_(right) {}

    HWY_INLINE std::array<Vector, 2> operator()(const Sample* row, BlockColumns columns) const {
      typename BlockWindows<Sample>::Places from;
      for (int i = 0; i < kBlocks; ++i) from[i] = row + ptrdiff_t{columns[i]} * kChannels;
      const BlockWindows<Sample> window(from);
      if constexpr (sizeof(Sample) == 1) {
        return {window.atMarkedIndices(left_), window.atMarkedIndices(right_)};
      }
      return {window[left_], window[right_]};
    }

    /// What the indices of 8-bit samples come with, so that a lookup need not mark them.
    static constexpr int kIndexMark = sizeof(Sample) == 1 ? 0x8000 : 0;

   private:
    Vector left_;
    Vector right_;
#endif
  };

  /// Whether ShortLookup serves here. ARMv7 looks 16-bit samples up in a whole window at once.
  static constexpr bool kHasShortLookup =
      sizeof(Sample) == 2 && !(HWY_TARGET == HWY_NEON && HWY_ARCH_ARM_V7);

  /// The Q7 position in a block's window from which a left index reaches 8.
  static constexpr int kShortReach = 8 / kChannels * kQ7One;

  /// Lookup of 16-bit samples whose left indices all lie below 8. Each side is then one byte lookup
  /// in the 16 bytes from its first sample, at the left index.
  struct ShortLookup {
    /// From the Q7 positions in the blocks' windows. `pixelBytes` holds the bytes of a pixel's
    /// samples times 0x0101, and `firstBytes` the byte indices of a lane's sample in the first
    /// pixel: the left index times 0x0202, plus 0x0100, in one step.
    HWY_INLINE ShortLookup(Vector x, Vector pixelBytes, Vector firstBytes)
        : bytes_(hn::Add(hn::Mul(hn::ShiftRight<7>(x), pixelBytes), firstBytes)) {}

    HWY_INLINE std::array<Vector, 2> operator()(const Sample* row, BlockColumns columns) const {
      return {at(row, columns, 0), at(row, columns, kChannels)};
    }

   private:
    HWY_INLINE Vector at(const Sample* row, BlockColumns columns, int offset) const {
      const auto block = [&](int i) QF_INLINE_LAMBDA {
        // Widened first, so that the column's scale goes into the address.
        return hn::LoadU(WindowLanes(), row + ptrdiff_t{columns[i]} * kChannels + offset);
      };
      if constexpr (kBlocks == 1) {
        return hn::TableLookupBytes(block(0), bytes_);
      } else {
        return hn::TableLookupBytes(hn::Combine(Lanes(), block(1), block(0)), bytes_);
      }
    }

    Vector bytes_;
  };

  HWY_INLINE Vector weightQ15(Vector positionQ7) const {
    return hn::And(hn::ShiftLeft<8>(positionQ7), constants_.weightBits());
  }

  /// Every source row that the positions touch is interpolated along x; each lane keeps its two.
  /// `start` is the position of the first lane, `step` the line's step, `last` the vector's last
  /// pixel, and `leastY` and `lowest` the least and the largest y of all lanes. With `kOneRowPair`,
  /// `below` is how far each lane's position lies below the row of `leastY`, in Q15.
  /// With `kOwn`, every lane holds a pixel of a line that goesRightClearOfEdge().
  template <bool kOneRowPair, bool kOwn>
  HWY_INLINE Vector sampleVector(WarpPoint start, WarpPoint step, int last, int leastY, int lowest,
                                 const Axis& across, const Axis& down, Vector below) const {
    const BlockColumns leastX = leastXOf(start.x, step.x, last);
    if constexpr (sizeof(Sample) == 2) {
      Vector value;
      if (sampleNarrow<kOneRowPair, kOwn>(value, start, leastX, leastY, lowest, across, down,
                                          below)) {
        return value;
      }
      // The fallback finds the columns and the axes again, so that the loop need not keep them
      // for it.
      return sampleOutOfLine<kOneRowPair>(start, step, last, leastY, lowest, below);
    }
    return sampleAny<kOneRowPair, kOwn>(start, leastX, leastY, lowest, across, down, below);
  }

  /// The columns of the blocks' windows, and in `x` the Q7 position of each lane in its block's.
  template <bool kOwn>
  HWY_INLINE BlockColumns windowsOf(int startX, BlockColumns leastX, const Axis& across,
                                    Vector& x) const {
    if constexpr (kOwn) {
      BlockColumns column;
      for (int i = 0; i < kBlocks; ++i) column[i] = leastX[i] >> 15;
      x = across.inWindows(startX, constants_.firstBytes(), constants_.columnBits());
      return column;
    } else {
      const BlockColumns column = columnsOf(leastX);
      x = across.positionsQ7(startX, column);
      return column;
    }
  }

  /// A source row, as the base of each window's address.
  HWY_INLINE const Sample* rowOf(int y) const { return heldBase(src_.row(y)); }

  /// The columns of the blocks' windows.
  HWY_INLINE BlockColumns columnsOf(BlockColumns leastX) const {
    BlockColumns column;
    for (int i = 0; i < kBlocks; ++i) {
      column[i] = std::min(leastX[i] >> 15, lastWindowColumn());
    }
    return column;
  }

  /// The left index of each lane in its block's window, from its Q7 position there.
  HWY_INLINE Vector leftIndices(Vector x) const {
    const Vector pixels = hn::ShiftLeft<kChannels - 1>(hn::ShiftRight<7>(x));
    // The constant is kept out of sight of the compiler on x86, which would then add 0.
    if constexpr (kChannels == 1 && Lookup::kIndexMark == 0) return pixels;
    return hn::Add(pixels, constants_.channels());
  }

  /// sampleVector of 16-bit samples below 2^15, as those of 10 bits are, on at most three rows,
  /// unless it says that the vector is not one of those. The mixes then take the quicker form of
  /// bytes, which is exact for them, and lines that advance by at most a pixel a pixel mostly keep
  /// their left indices below 8 and take the short lookup.
  template <bool kOneRowPair, bool kOwn>
  HWY_INLINE bool sampleNarrow(Vector& value, WarpPoint start, BlockColumns leastX, int leastY,
                               int lowest, const Axis& across, const Axis& down,
                               Vector below) const {
    const Lanes d;
    const int row = leastY >> 15;
    const int furtherRows = kOneRowPair ? 0 : (lowest >> 15) - row;
    if (furtherRows > 1) return false;
    Vector x;
    const BlockColumns column = windowsOf<kOwn>(start.x, leastX, across, x);
    const auto lookUp = [&](int index) QF_INLINE_LAMBDA {
      if constexpr (kHasShortLookup) {
        // One channel takes the bytes of the first lane, which are kept already.
        const Vector first = kChannels == 1 ? constants_.firstBytes() : constants_.channelBytes();
        return ShortLookup(x, constants_.pixelBytes(), first)(rowOf(row + index), column);
      } else {
        const Vector left = leftIndices(x);
        return Lookup(left, hn::Add(left, hn::Set(d, kChannels)))(src_.row(row + index), column);
      }
    };
    const auto fitsFifteenBits = [&](Vector all) QF_INLINE_LAMBDA {
      return noneOfBits(all, constants_.highBit());
    };
    const std::array<Vector, 2> first = lookUp(0);
    const std::array<Vector, 2> second = lookUp(1);
    Vector all = hn::Or(hn::Or(first[0], first[1]), hn::Or(second[0], second[1]));
    if constexpr (kHasShortLookup) {
      // The short lookup reads where it may whatever the indices, but serves only left indices
      // below 8: positions below kShortReach. The positions span a few pixels, so adding this
      // sets bit 15 exactly where a position lies beyond, and one test covers both.
      all = hn::Or(all, hn::Add(x, constants_.shortReach()));
    }
    if (!fitsFifteenBits(all)) return false;
    const Vector weight = weightQ15(x);
    Vector top = lerpQ15<uint8_t>(first[0], first[1], weight);
    Vector bottom = lerpQ15<uint8_t>(second[0], second[1], weight);
    if constexpr (kOneRowPair) {
      value = lerpQ15<uint8_t>(top, bottom, hn::And(below, constants_.belowBits()));
      return true;
    }
    const Vector y = down.positionsQ7(start.y - row * kQ15One);
    if (furtherRows > 0) {  // Kept apart, so that the usual vector skips it.
      const std::array<Vector, 2> third = lookUp(2);
      if (!fitsFifteenBits(hn::Or(third[0], third[1]))) return false;
      const auto lower = hn::Gt(y, constants_.lastOfPixel());
      top = hn::IfThenElse(lower, bottom, top);
      bottom = hn::IfThenElse(lower, lerpQ15<uint8_t>(third[0], third[1], weight), bottom);
    }
    value = lerpQ15<uint8_t>(top, bottom, weightQ15(y));
    return true;
  }

  /// For the few vectors that sampleNarrow does not serve, out of the loop, which then keeps its
  /// registers for the usual vector.
  template <bool kOneRowPair>
  HWY_NOINLINE Vector sampleOutOfLine(WarpPoint start, WarpPoint step, int last, int leastY,
                                      int lowest, Vector below) const {
    return sampleAny<kOneRowPair, false>(start, leastXOf(start.x, step.x, last), leastY, lowest,
                                         Axis(step.x), Axis(step.y), below);
  }

  template <bool kOneRowPair, bool kOwn>
  HWY_INLINE Vector sampleAny(WarpPoint start, BlockColumns leastX, int leastY, int lowest,
                              const Axis& across, const Axis& down, Vector below) const {
    const Lanes d;
    Vector x;
    const BlockColumns column = windowsOf<kOwn>(start.x, leastX, across, x);
    const int row = leastY >> 15;
    const int furtherRows = kOneRowPair ? 0 : (lowest >> 15) - row;

    const Vector left = leftIndices(x);
    const Vector right = hn::Add(left, constants_.pixelSamples());
    const Vector weight = weightQ15(x);
    const Lookup lookup(left, right);
    const auto along = [&](int index) QF_INLINE_LAMBDA {
      const auto [a, b] = lookup(rowOf(row + index), column);
      return lerpQ15<Sample>(a, b, weight);
    };

    Vector top = along(0);
    Vector bottom = along(1);
    if constexpr (kOneRowPair) {
      return lerpQ15<Sample>(top, bottom, hn::And(below, constants_.belowBits()));
    }
    const Vector y = down.positionsQ7(start.y - row * kQ15One);
    if (furtherRows > 0) {  // Kept apart, so that the usual vector skips the set-up of the loop.
      for (int index = 1; index <= furtherRows; ++index) {
        const auto lower = hn::Gt(y, hn::Set(d, index * kQ7One - 1));
        top = hn::IfThenElse(lower, bottom, top);
        bottom = hn::IfThenElse(lower, along(index + 1), bottom);
      }
    }
    return lerpQ15<Sample>(top, bottom, weightQ15(y));
  }

  Plane<const Sample> src_;
  uint32_t endX_;
  uint32_t endY_;
  /// The constants of the usual vector.
  struct Constants {
    Splat<kQ15One - 1> weightBits;
    /// The weight of a Q7 position, from the Q15 one.
    Splat<(kQ15One - 1) & ~0xFF> belowBits;
    /// 0 in every lane of one channel; 0, 1, 0, 1 ... of two; each plus the mark of the indices.
    Splat<Lookup::kIndexMark, Lookup::kIndexMark + kChannels - 1> channels;
    Splat<kChannels> pixelSamples;
    Splat<kQ7One - 1> lastOfPixel;
    Splat<0x8000> highBit;
    Splat<0x0100> firstBytes;
    Splat<0x0202 * kChannels> pixelBytes;
    Splat<0x0100, 0x0100 + 0x0202 * (kChannels - 1)> channelBytes;
    Splat<0x8000 - kShortReach> shortReach;
    /// The bits of a Q7 position that give its column.
    Splat<0xFFFF & ~(kQ7One - 1)> columnBits;
  };
#if HWY_ARCH_X86
  Constants constants_;
#else
  // NEON makes each constant where it is used, so the sampler keeps none.
  static constexpr Constants constants_{};
#endif
};

}  // namespace qf
