// The source positions of a homography warp. Only the corners of each block of 32 x 32 pixels go
// through the matrix; the positions between them are interpolated in integers.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "foundation/math/arm_semantics.h"
#include "foundation/math/integer.h"

namespace qf {

constexpr int kWarpBlockSide = 32;

/// A position in the source, or a step between two, in Q15. Only a wild matrix makes it wrap.
struct WarpPoint {
  int32_t x;
  int32_t y;

  WarpPoint operator+(WarpPoint b) const { return {wrappingAdd(x, b.x), wrappingAdd(y, b.y)}; }
  WarpPoint operator-(WarpPoint b) const { return {wrappingSub(x, b.x), wrappingSub(y, b.y)}; }
  WarpPoint operator*(int factor) const { return {wrappingMul(x, factor), wrappingMul(y, factor)}; }

  /// Adds a half and truncates toward zero.
  WarpPoint dividedBy(int divisor) const {
    return {wrappingAdd(x, divisor >> 1) / divisor, wrappingAdd(y, divisor >> 1) / divisor};
  }
};

/// The positions along one row of a block.
struct WarpLine {
  WarpPoint start;
  WarpPoint step;

  WarpPoint at(int column) const { return start + step * column; }
  WarpLine from(int column) const { return {at(column), step}; }
};

struct WarpBlock {
  WarpPoint corner;  ///< Of the top left pixel.
  WarpPoint right;   ///< The step along the top edge.
  WarpPoint down;    ///< The step along the left edge.
  WarpPoint cross;   ///< What each row adds to `right`.

  WarpLine line(int row) const { return {corner + down * row, right + cross * row}; }
};

constexpr int warpBlockCount(int width) { return divideRoundingUp(width, kWarpBlockSide); }

/// The Q15 source position of a destination pixel, with a half added.
inline std::array<double, 2> project(const double* matrix, int column, int row) {
  const auto product = [=](const double* m) { return m[0] * column + m[1] * row + m[2]; };
  const double z = product(matrix + 6);
  return {product(matrix) * kQ15One / z + 0.5, product(matrix + 3) * kQ15One / z + 0.5};
}

/// Saturates; what is not a number becomes 0.
inline WarpPoint mapCorner(const double* matrix, int column, int row) {
  const auto [x, y] = project(matrix, column, row);
  return {toInt32(x), toInt32(y)};
}

/// Fills the warpBlockCount(width) blocks that start at row `top` of the destination.
inline void mapBlockRow(WarpBlock* blocks, const double* matrix, int width, int height, int top) {
  const int rows = std::min(kWarpBlockSide, height - top);
  WarpPoint topLeft = mapCorner(matrix, 0, top);
  WarpPoint bottomLeft = mapCorner(matrix, 0, top + rows);
  for (int left = 0; left < width; left += kWarpBlockSide) {
    const int columns = std::min(kWarpBlockSide, width - left);
    const WarpPoint topRight = mapCorner(matrix, left + columns, top);
    const WarpPoint bottomRight = mapCorner(matrix, left + columns, top + rows);
    *blocks++ = {topLeft, (topRight - topLeft).dividedBy(columns),
                 (bottomLeft - topLeft).dividedBy(rows),
                 (bottomRight - topRight - bottomLeft + topLeft).dividedBy(columns * rows)};
    topLeft = topRight;
    bottomLeft = bottomRight;
  }
}

}  // namespace qf
