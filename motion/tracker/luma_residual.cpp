// How well a motion explains a level: the motion is exact on a mesh and bilinear in its cells.
#include <array>

#include "foundation/memory/allocate.h"
#include "motion/tracker/stages.h"

using namespace qf;

namespace {

// Lies above any real result, since a mean squared difference of bytes is at most 255 * 255 =
// 65025.
constexpr int32_t kNothingCompared = 0x40000000;

/// Where a square of the base level lands.
struct Cell {
  std::array<Q15Point, 4> corners;  ///< The top two, then the bottom two.
  int log2Size;

  // Mixes along the rows first and then between them, with weights that add up to the side. With a
  // side of 8 and u = 2, corners at 0 and 65536 give (6 * 0 + 2 * 65536) >> 3 = 16384. The
  // products are 64-bit because Q15 positions leave little room in 32.
  Q15Point at(int u, int v) const {
    const auto mix = [&](int64_t a, int64_t b, int weight) {
      return (((1 << log2Size) - weight) * a + weight * b) >> log2Size;
    };
    const auto along = [&](int32_t Q15Point::*axis) {
      return static_cast<int32_t>(mix(mix(corners[0].*axis, corners[1].*axis, u),
                                      mix(corners[2].*axis, corners[3].*axis, u), v));
    };
    return {along(&Q15Point::x), along(&Q15Point::y)};
  }
};

// A margin of 1 is the least that sampleAt needs, as it also reads the pixels to the right and
// below.
bool keepsClear(Plane<const uint8_t> image, Q15Point point, int farMargin) {
  return point.x >= 0 && point.y >= 0 && point.x >> 15 < image.width - farMargin &&
         point.y >> 15 < image.height - farMargin;
}

/// With fractions of `bits` bits, of which `dropped` are dropped between the two directions.
int sampleAt(Plane<const uint8_t> image, Q15Point point, int bits, int dropped) {
  const int fx = (point.x & (kQ15One - 1)) >> (15 - bits);
  const int fy = (point.y & (kQ15One - 1)) >> (15 - bits);
  const auto mix = [=](int a, int b, int weight) {
    return ((1 << bits) - weight) * a + weight * b;
  };
  const uint8_t* const upper = image.row(point.y >> 15) + (point.x >> 15);
  const uint8_t* const lower = upper + image.pitch;
  return mix(mix(upper[0], upper[1], fx) >> dropped, mix(lower[0], lower[1], fx) >> dropped, fy) >>
         (2 * bits - dropped);
}

struct Residual {
  int64_t squares = 0;
  int64_t pixels = 0;

  /// Adds the squared differences of a cell, less what their mean accounts for.
  void add(Plane<const uint8_t> base, Plane<const uint8_t> current, const Cell& cell) {
    // Points of a cell are mixes of its corners, so four corners inside mean that all of it is.
    // That spares the test per pixel and allows the sampling with short fractions.
    const bool wellInside = std::ranges::all_of(
        cell.corners, [&](Q15Point corner) { return keepsClear(current, corner, 2); });
    int64_t sum = 0, count = 0;
    for (int v = 0; v < base.height; ++v) {
      for (int u = 0; u < base.width; ++u) {
        const Q15Point point = cell.at(u, v);
        if (!wellInside && !keepsClear(current, point, 1)) continue;
        const int difference = base.row(v)[u] - (wellInside ? sampleAt(current, point, 8, 0)
                                                            : sampleAt(current, point, 15, 15));
        sum += difference;
        squares += difference * difference;
        ++count;
      }
    }
    // Removing the mean makes an even change of brightness cost nothing: differences 3, 3, 3, 3
    // give 36 - 12 * 12 / 4 = 0, while 1 and 3 give 10 - 16 / 2 = 2. Each cell has its own mean.
    if (count > 0) squares -= sum * sum / count;
    pixels += count;
  }
};

}  // namespace

RavStatus Tracker_calcYDiff(const Tracker* tracker, int32_t* difference, const Mvec8Real* motion,
                            int32_t level, int32_t cellSize, int32_t log2CellSize) {
  if (!difference || !motion) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(checkReached(tracker, RAV_TRACKER_INITIALISED));
  if (level < 0 || level >= tracker->levelCount || log2CellSize < 0 || log2CellSize > 30 ||
      cellSize != 1 << log2CellSize) {
    return RAV_INVALID_ARGUMENT;
  }
  for (const Image* image : {&tracker->baseLevels[level], &tracker->currentLevels[level]}) {
    if (!image->plane[0]) return RAV_INVALID_STATE;
    if (image->format != RAV_FORMAT_UINT8) return RAV_UNSUPPORTED;
  }
  const auto base = planeOf<const uint8_t>(tracker->baseLevels[level]);
  const auto current = planeOf<const uint8_t>(tracker->currentLevels[level]);

  // There is one more mesh point than there are whole cells. A width of 100 with cells of 16 gives
  // 7 points for 6 cells, and the last 4 columns are not compared.
  const int columns = (base.width >> log2CellSize) + 1;
  ScopedBuffer<Q15Point> mesh(tracker->env);
  RETURN_IF_FAILED(mesh.allocate(2 * int64_t{columns}));
  Q15Point* above = mesh.data();
  Q15Point* below = above + columns;
  Residual residual;
  // Two rows of mesh points are enough: swapping makes the row just computed the upper edge of the
  // next cells.
  for (int y = 0; y <= base.height; y += cellSize, std::swap(above, below)) {
    for (int j = 0; j < columns; ++j) {
      const int x = j * cellSize;
      below[j] = Q15Point{x << 15, y << 15}.movedBy(*motion);
      // The first row and column only supply corners, as no cell ends there. At y = 0 the row
      // above is not filled yet.
      if (x == 0 || y == 0) continue;
      residual.add(base.crop(x - cellSize, y - cellSize, cellSize, cellSize), current,
                   {{above[j - 1], above[j], below[j - 1], below[j]}, log2CellSize});
    }
  }
  *difference = residual.pixels > 0 ? static_cast<int32_t>(residual.squares / residual.pixels)
                                    : kNothingCompared;
  return RAV_OK;
}
