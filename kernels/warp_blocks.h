// The source positions of a homography warp. Only the corners of each block of 32 x 32 pixels go
// through the matrix; the positions between them are interpolated in integers.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>

#include "foundation/math/arm_semantics.h"
#include "foundation/math/integer.h"

namespace qf {

constexpr int kWarpBlockSide = 32;

/// A position in the source, or a step between two, in Q15. A wild matrix makes 32 bits wrap, but
/// never 64.
template <class Int>
struct BasicWarpPoint {
  Int x;
  Int y;

  BasicWarpPoint operator+(BasicWarpPoint b) const {
    return {Int(Bits(x) + b.x), Int(Bits(y) + b.y)};
  }
  BasicWarpPoint operator-(BasicWarpPoint b) const {
    return {Int(Bits(x) - b.x), Int(Bits(y) - b.y)};
  }
  BasicWarpPoint operator*(int factor) const {
    return {Int(Bits(x) * factor), Int(Bits(y) * factor)};
  }

  /// Adds a half and truncates toward zero.
  BasicWarpPoint dividedBy(int divisor) const {
    const BasicWarpPoint sum = *this + BasicWarpPoint{divisor >> 1, divisor >> 1};
    return {sum.x / divisor, sum.y / divisor};
  }

 private:
  using Bits = std::make_unsigned_t<Int>;
};

/// The positions along one row of a block.
template <class Int>
struct BasicWarpLine {
  BasicWarpPoint<Int> start;
  BasicWarpPoint<Int> step;

  BasicWarpPoint<Int> at(int column) const { return start + step * column; }
  BasicWarpLine from(int column) const { return {at(column), step}; }
};

template <class Int>
struct BasicWarpBlock {
  BasicWarpPoint<Int> corner;  ///< Of the top left pixel.
  BasicWarpPoint<Int> right;   ///< The step along the top edge.
  BasicWarpPoint<Int> down;    ///< The step along the left edge.
  BasicWarpPoint<Int> cross;   ///< What each row adds to `right`.

  BasicWarpLine<Int> line(int row) const { return {corner + down * row, right + cross * row}; }
};

using WarpPoint = BasicWarpPoint<int32_t>;
using WarpLine = BasicWarpLine<int32_t>;
using WarpBlock = BasicWarpBlock<int32_t>;

constexpr int warpBlockCount(int width) { return divideRoundingUp(width, kWarpBlockSide); }

/// The Q15 source position of a destination pixel, with a half added.
inline std::array<double, 2> project(const double* matrix, int column, int row) {
  const auto product = [=](const double* m) { return m[0] * column + m[1] * row + m[2]; };
  const double z = product(matrix + 6);
  return {product(matrix) * kQ15One / z + 0.5, product(matrix + 3) * kQ15One / z + 0.5};
}

/// Saturates to 32 bits; what is not a number becomes 0.
template <class Int = int32_t>
BasicWarpPoint<Int> mapCorner(const double* matrix, int column, int row) {
  const auto [x, y] = project(matrix, column, row);
  return {toInt32(x), toInt32(y)};
}

/// Fills the blocks that start at row `top` of the destination, from column `first` up to `width`.
template <class Int>
void mapBlockRow(BasicWarpBlock<Int>* blocks, const double* matrix, int width, int height, int top,
                 int first = 0) {
  const int rows = std::min(kWarpBlockSide, height - top);
  auto topLeft = mapCorner<Int>(matrix, first, top);
  auto bottomLeft = mapCorner<Int>(matrix, first, top + rows);
  for (int left = first; left < width; left += kWarpBlockSide) {
    const int columns = std::min(kWarpBlockSide, width - left);
    const auto topRight = mapCorner<Int>(matrix, left + columns, top);
    const auto bottomRight = mapCorner<Int>(matrix, left + columns, top + rows);
    const auto blockOf = [&](int across, int down) -> BasicWarpBlock<Int> {
      return {topLeft, (topRight - topLeft).dividedBy(across),
              (bottomLeft - topLeft).dividedBy(down),
              (bottomRight - topRight - bottomLeft + topLeft).dividedBy(across * down)};
    };
    // Whole blocks divide by constants: ARMv7 has no integer division.
    const bool whole = columns == kWarpBlockSide && rows == kWarpBlockSide;
    *blocks++ = whole ? blockOf(kWarpBlockSide, kWarpBlockSide) : blockOf(columns, rows);
    topLeft = topRight;
    bottomLeft = bottomRight;
  }
}

}  // namespace qf
