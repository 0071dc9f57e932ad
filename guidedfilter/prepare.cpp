#include "guidedfilter/geometry.h"
#include "guidedfilter/stages.h"
#include "kernels/bands.h"
#include "kernels/simd.h"

namespace qf {
namespace {

template <class Sample>
using SquareOf = hwy::MakeWide<Sample>;

template <class Sample>
void squareRow(SquareOf<Sample>* squares, const Sample* samples, int width) {
  const Full<SquareOf<Sample>> d;
  coverWithVectors(d, 0, width, [=](int x, auto step) QF_INLINE_LAMBDA {
    const auto v = step.loadWidened(d, samples + x);
    step.store(hn::Mul(v, v), d, squares + x);
  });
}

using Ints = hn::Vec<Full<int32_t>>;

struct Moments {
  Ints sums;
  Ints squares;
};

/// A lane for each pair of columns, from column `x` on.
template <class Sample, size_t kSide, class Step>
HWY_INLINE Moments sumColumnPairs(const std::array<const Sample*, kSide>& rows, int x, Step step) {
  const Full<int16_t> words;
  const Full<int32_t> d;
  auto columns = hn::Zero(words);
  Ints squares = hn::Zero(d);
  Ints moreSquares = hn::Zero(d);
  for (const Sample* row : rows) {
    const auto v = step.loadWidened(words, row + x);
    columns = hn::Add(columns, v);
    squares = hn::ReorderWidenMulAccumulate(d, v, v, squares, moreSquares);
  }
  Ints moreSums = hn::Zero(d);
  const Ints sums =
      hn::ReorderWidenMulAccumulate(d, columns, hn::Set(words, 1), hn::Zero(d), moreSums);
  return {hn::RearrangeToOddPlusEven(sums, moreSums),
          hn::RearrangeToOddPlusEven(squares, moreSquares)};
}

HWY_INLINE Ints addNeighbours(Ints left, Ints right) {
  const Full<int32_t> d;
  return hn::Add(hn::ConcatEven(d, right, left), hn::ConcatOdd(d, right, left));
}

/// The moments of blocks of 4 x 4 bytes, from column `x` on. The bytes are summed and squared by
/// widening operations and added in pairs, so that no lane is widened by itself: quicker on NEON,
/// slower than the widened products elsewhere.
template <class Step>
HWY_INLINE Moments sumByteBlocks(const std::array<const uint8_t*, 4>& rows, int x, Step step) {
  const Full<uint8_t> bytes;
  const Full<uint32_t> d;
  auto columnPairs = hn::Zero(Full<uint16_t>());
  auto lowSquares = hn::Zero(d);
  auto highSquares = hn::Zero(d);
  for (const uint8_t* row : rows) {
    const auto v = step.load(bytes, row + x);
    columnPairs = addSumsOfPairs(columnPairs, v);
    const auto [low, high] = squaresOfBytes(v);
    lowSquares = addSumsOfPairs(lowSquares, low);
    highSquares = addSumsOfPairs(highSquares, high);
  }
  const Ints squares =
      hn::BitCast(Full<int32_t>(), hn::Add(hn::ConcatEven(d, highSquares, lowSquares),
                                           hn::ConcatOdd(d, highSquares, lowSquares)));
  return {hn::BitCast(Full<int32_t>(), addSumsOfPairs(hn::Zero(d), columnPairs)), squares};
}

/// The moments of the blocks from block `x` on, stored at `sums + x` and `squares + x`.
template <int kSide, class Sample, class Step>
HWY_INLINE void storeBlocks(const std::array<const Sample*, kSide>& rows, int x, Step step,
                            uint16_t* sums, uint32_t* squares) {
  const Full<uint32_t> d;
  if constexpr (kSide == 4 && std::is_same_v<Sample, uint8_t> && HWY_TARGET == HWY_NEON) {
    const Moments block = sumByteBlocks(rows, kSide * x, step.times(kSide));
    step.storeLowBits(hn::BitCast(d, block.sums), sums + x);
    step.store(hn::BitCast(d, block.squares), d, squares + x);
    return;
  }
  Moments block = sumColumnPairs(rows, kSide * x, step.times(kSide));
  if constexpr (kSide == 4) {
    constexpr int kColumns = kLanes<Full<int16_t>>;
    const Moments right =
        sumColumnPairs(rows, kSide * x + kColumns, step.times(kSide).after(kColumns));
    block = {addNeighbours(block.sums, right.sums), addNeighbours(block.squares, right.squares)};
  }
  step.storeLowBits(hn::BitCast(d, block.sums), sums + x);
  step.store(hn::BitCast(d, block.squares), d, squares + x);
}

template <int kSide, class Sample>
std::array<const Sample*, kSide> rowsOfBlocks(Plane<const Sample> src, int top) {
  std::array<const Sample*, kSide> rows;
  for (int i = 0; i < kSide; ++i) rows[i] = src.clampedRow(top + i);
  return rows;
}

/// The blocks from `wholeBlocks` on, which the last columns of the source fill only in part.
template <int kSide, class Sample>
void sumPartBlocks(const std::array<const Sample*, kSide>& rows, int wholeBlocks, int blocks,
                   int width, uint16_t* sums, uint32_t* squares) {
  for (int x = wholeBlocks; x < blocks; ++x) {
    sums[x] = 0;
    squares[x] = 0;
    for (const Sample* row : rows) {
      for (int i = 0; i < kSide; ++i) {
        const uint32_t sample = row[std::min(kSide * x + i, width - 1)];
        sums[x] += sample;
        squares[x] += sample * sample;
      }
    }
  }
}

/// Rows y to y + kCount - 1 of blocks, a vector of each at a time: a core reads the source rows of
/// two rows of blocks side by side from memory faster than those of one.
template <int kSide, int kCount, class Sample>
void sumBlockRows(Plane<uint16_t> sums, Plane<uint32_t> squares, Plane<const Sample> src, int y) {
  std::array<std::array<const Sample*, kSide>, kCount> rows;
  std::array<uint16_t*, kCount> sumRows;
  std::array<uint32_t*, kCount> squareRows;
  for (int i = 0; i < kCount; ++i) {
    rows[i] = rowsOfBlocks<kSide>(src, (y + i) * kSide);
    sumRows[i] = sums.row(y + i);
    squareRows[i] = squares.row(y + i);
  }
  const int wholeBlocks = src.width / kSide;
  coverWithVectors(Full<uint32_t>(), 0, wholeBlocks, [=](int x, auto step) QF_INLINE_LAMBDA {
    for (int i = 0; i < kCount; ++i) {
      storeBlocks<kSide>(rows[i], x, step, sumRows[i], squareRows[i]);
    }
  });
  for (int i = 0; i < kCount; ++i) {
    sumPartBlocks<kSide>(rows[i], wholeBlocks, sums.width, src.width, sumRows[i], squareRows[i]);
  }
}

/// Rows of wider samples, which read twice the bytes, are summed in pairs.
template <int kSide, class Sample>
void sumWideBlockRows(Plane<uint16_t> sums, Plane<uint32_t> squares, Plane<const Sample> src,
                      Rows rows) {
  inPairsOfRows(rows,
                [&]<int kCount>(int y) { sumBlockRows<kSide, kCount>(sums, squares, src, y); });
}

}  // namespace

template <class Sample>
Status prepareGuide(Pel* pel, const Image& sums, const Image& squares, Plane<const Sample> src,
                    int shrink) {
  if (shrink == 0) {
    if (squares.format != kPlaneFormat<SquareOf<Sample>>) return RAV_UNSUPPORTED;
    return forEachBand(pel, src.height, [&](Rows rows) {
      for (int y : rows) {
        squareRow(planeOf<SquareOf<Sample>>(squares).row(y), src.row(y), src.width);
      }
    });
  }
  if constexpr (sizeof(Sample) > 1) {
    const auto sumBlocks = shrink == 1 ? sumWideBlockRows<2, Sample> : sumWideBlockRows<4, Sample>;
    return forEachBand(pel, sums.height, [&](Rows rows) {
      sumBlocks(planeOf<uint16_t>(sums), planeOf<uint32_t>(squares), src, rows);
    });
  } else {
    const auto sumBlocks = shrink == 1 ? sumBlockRows<2, 1, Sample> : sumBlockRows<4, 1, Sample>;
    return forEachBand(pel, sums.height, [&](Rows rows) {
      for (int y : rows) sumBlocks(planeOf<uint16_t>(sums), planeOf<uint32_t>(squares), src, y);
    });
  }
}

template Status prepareGuide(Pel*, const Image&, const Image&, Plane<const uint8_t>, int);
template Status prepareGuide(Pel*, const Image&, const Image&, Plane<const uint16_t>, int);

}  // namespace qf
