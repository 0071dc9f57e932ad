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

/// How a division of a position or a step rounds.
enum class Rounding {
  kTowardZero,
  kHalfAdded,  ///< Adds half the divisor, then truncates toward zero.
};

/// A position in the source, or a step between two, in Q15. 32 bits hold the positions of a block
/// grid, and wrap with a wild matrix; 64 bits also hold the distances between saturated corners.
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

  /// For a divisor above 0.
  template <Rounding kRounding>
  BasicWarpPoint dividedBy(int divisor) const {
    const BasicWarpPoint sum = kRounding == Rounding::kHalfAdded
                                   ? *this + BasicWarpPoint{divisor >> 1, divisor >> 1}
                                   : *this;
    return {Int(sum.x / divisor), Int(sum.y / divisor)};
  }

  /// The pixel that holds the position, and the fraction of the way to the next one.
  int column() const { return static_cast<int>(x >> 15); }
  int row() const { return static_cast<int>(y >> 15); }
  int fractionX() const { return static_cast<int>(x & (kQ15One - 1)); }
  int fractionY() const { return static_cast<int>(y & (kQ15One - 1)); }

  template <class To>
  BasicWarpPoint<To> narrowed() const {
    return {static_cast<To>(x), static_cast<To>(y)};
  }

 private:
  using Bits = std::make_unsigned_t<Int>;
};

/// The positions along a line of destination pixels, from its first one on.
template <class Int>
struct BasicWarpLine {
  BasicWarpPoint<Int> start;
  BasicWarpPoint<Int> step;

  BasicWarpPoint<Int> at(int column) const { return start + step * column; }
  BasicWarpLine from(int column) const { return {at(column), step}; }

  template <class To>
  BasicWarpLine<To> narrowed() const {
    return {start.template narrowed<To>(), step.template narrowed<To>()};
  }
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
/// For positions whose differences need not fit 32 bits.
using WidePoint = BasicWarpPoint<int64_t>;
using WideLine = BasicWarpLine<int64_t>;

constexpr int warpBlockCount(int width) { return divideRoundingUp(width, kWarpBlockSide); }

/// Where the matrix sends a corner of destination pixels: the source position in Q15, and the
/// depth that it was divided by.
struct MappedCorner {
  double x;
  double y;
  double depth;

  bool isFinite() const { return __builtin_isfinite(x) && __builtin_isfinite(y); }

  /// Whether the corner lies deeper than `leastDepth` in front of the camera, and its position no
  /// further than `farthest` from 0 on either axis.
  bool liesWithin(double leastDepth, double farthest) const {
    const auto near = [=](double position) {
      return position >= -farthest && position <= farthest;
    };
    return depth > leastDepth && near(x) && near(y);
  }

  /// Rounded by adding a half and truncating toward zero, saturated to 32 bits; what is not a
  /// number becomes 0.
  template <class Int = int32_t>
  BasicWarpPoint<Int> point() const {
    return {toInt32(x + 0.5), toInt32(y + 0.5)};
  }
};

inline MappedCorner mapCorner(const double* matrix, int column, int row) {
  const auto product = [=](const double* m) { return m[0] * column + m[1] * row + m[2]; };
  const double z = product(matrix + 6);
  return {product(matrix) * kQ15One / z, product(matrix + 3) * kQ15One / z, z};
}

/// Fills the blocks that start at row `top` of the destination, from column `first` up to `width`.
template <class Int>
void mapBlockRow(BasicWarpBlock<Int>* blocks, const double* matrix, int width, int height, int top,
                 int first = 0) {
  const int rows = std::min(kWarpBlockSide, height - top);
  auto topLeft = mapCorner(matrix, first, top).point<Int>();
  auto bottomLeft = mapCorner(matrix, first, top + rows).point<Int>();
  for (int left = first; left < width; left += kWarpBlockSide) {
    const int columns = std::min(kWarpBlockSide, width - left);
    const auto topRight = mapCorner(matrix, left + columns, top).point<Int>();
    const auto bottomRight = mapCorner(matrix, left + columns, top + rows).point<Int>();
    const auto blockOf = [&](int across, int down) -> BasicWarpBlock<Int> {
      constexpr Rounding kHalf = Rounding::kHalfAdded;
      return {
          topLeft, (topRight - topLeft).template dividedBy<kHalf>(across),
          (bottomLeft - topLeft).template dividedBy<kHalf>(down),
          (bottomRight - topRight - bottomLeft + topLeft).template dividedBy<kHalf>(across * down)};
    };
    // Whole blocks divide by constants: ARMv7 has no integer division.
    const bool whole = columns == kWarpBlockSide && rows == kWarpBlockSide;
    *blocks++ = whole ? blockOf(kWarpBlockSide, kWarpBlockSide) : blockOf(columns, rows);
    topLeft = topRight;
    bottomLeft = bottomRight;
  }
}

}  // namespace qf
