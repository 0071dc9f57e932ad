// The order of the offsets on a search's spiral.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace qf {

/// The place of an offset on the spiral (0, 0), (1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0) and so on.
/// Searches run row by row, and of equal costs keep the one that comes first here.
inline int64_t spiralRank(int dx, int dy) {
  const int64_t ring = std::max(std::abs(dx), std::abs(dy));
  const int64_t bottomRight = 4 * ring * ring - 2 * ring;
  if (dy == -ring) return bottomRight + 5 * ring + dx;
  if (dx == -ring) return bottomRight + 3 * ring - dy;
  if (dy == ring) return bottomRight + ring - dx;
  return bottomRight - ring + dy;
}

}  // namespace qf
