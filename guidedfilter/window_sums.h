// Window sums a row at a time, for callers that use each row at once.
#pragma once

#include <cstdint>

#include "kernels/bands.h"
#include "quietframe/image/record.h"

namespace qf {

/// One step along a line of pixels.
struct Direction {
  int dx;
  int dy;
};

constexpr Direction kHorizontal{1, 0};
constexpr Direction kVertical{0, 1};
constexpr Direction kDiagonal{1, 1};
constexpr Direction kAntiDiagonal{-1, 1};

/// The samples up to `reach` steps before and after a pixel. The line's last samples are repeated.
struct LineWindow {
  Direction direction;
  int reach;
};

/// The sums of row `y` of `src`, whose samples are no wider than the sums. `above`, unless null,
/// holds those of the row before, from which these follow at a cost that is independent of the
/// reach. It is apart from `sums`.
void sumRow(uint16_t* sums, const uint16_t* above, const Image& src, int y, LineWindow window);
void sumRow(uint32_t* sums, const uint32_t* above, const Image& src, int y, LineWindow window);

/// Runs `body(first, count)` for strips of columns, one to a worker.
template <class Body>
Status forEachStrip(Pel* pel, int width, const Body& body) {
  const Bands strips{width, Pel_getNumberOfWorkers(pel), equalHeightSplit<16>};
  return forEachBand(pel, strips, [&](Rows strip) { body(strip.first, strip.size()); });
}

}  // namespace qf
