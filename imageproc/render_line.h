// The source positions along one destination row of the warp, and where they leave the source.
#pragma once

#include <algorithm>
#include <cstdint>

#include "foundation/math/integer.h"
#include "kernels/range.h"
#include "kernels/warp_blocks.h"

namespace qf {

/// A source position or a step, Q15. Positions fit 32 bits; their differences need not.
using SourcePoint = WidePoint;

/// The positions of a destination row, from column `columns.first` on. The x of the step is at
/// least 1.
struct RenderLine : WideLine {
  Columns columns;
  SourcePoint end;  ///< Where the quad puts column `columns.last`. The steps may fall short of it.

  SourcePoint at(int column) const { return WideLine::at(column - columns.first); }
};

/// Both lie within their line, also when empty, and `inner` within `inside`.
struct LineZones {
  Columns inside;  ///< The positions that lie in the source.
  Columns inner;   ///< Those at least a pixel from its edges, which have four samples around them.

  /// An empty `inside` moves to the end of the line, and an empty `inner` to the start of `inside`.
  static LineZones of(Columns line, Columns inside, Columns inner) {
    if (inside.empty()) inside = {line.last, line.last};
    return {inside, inner.empty() ? Columns{inside.first, inside.first} : inner};
  }
};

/// The columns whose positions keep `margin` pixels from the edges of the source. Where the line
/// leaves that area, the last column in it counts as outside.
inline Columns clipLine(const RenderLine& line, int width, int height, int margin) {
  int64_t first = 0;
  int64_t last = line.columns.size();
  const auto clipRising = [&](int64_t start, int64_t end, int64_t step, int64_t low, int64_t high) {
    if (start < low) first = std::max(first, divideRoundingUp(low - start, step));
    if (end > high) last = std::min(last, (high - 1 - start) / step);
  };
  const int64_t low = int64_t{margin} * kQ15One;
  const int64_t right = (int64_t{width} - margin) * kQ15One;
  const int64_t bottom = (int64_t{height} - margin) * kQ15One;
  clipRising(line.start.x, line.end.x, line.step.x, low, right);
  if (line.step.y > 0) {
    clipRising(line.start.y, line.end.y, line.step.y, low, bottom);
  } else if (line.step.y < 0) {
    if (line.start.y >= bottom) first = std::max(first, (bottom - line.start.y) / line.step.y + 1);
    if (line.end.y < low) last = std::min(last, (low - line.start.y) / line.step.y);
  } else if (line.start.y < low || line.start.y >= bottom) {
    last = 0;
  }
  if (last <= first) return {};
  return {line.columns.first + static_cast<int>(first),
          line.columns.first + static_cast<int>(last)};
}

inline LineZones clipLine(const RenderLine& line, int width, int height) {
  return LineZones::of(line.columns, clipLine(line, width, height, 0),
                       clipLine(line, width, height, 1));
}

}  // namespace qf
