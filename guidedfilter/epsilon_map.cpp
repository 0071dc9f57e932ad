// The epsilon map at the size of the coefficients, made from the caller's map in one pass.
#include "guidedfilter/epsilon_map.h"

#include <algorithm>

#include "kernels/bands.h"
#include "kernels/plane.h"
#include "kernels/resize.h"

namespace qf {
namespace {

/// Both resizes interpolate: neither side is kept or about halved, and the positions fit.
bool interpolates(int srcWidth, int srcHeight, int dstWidth, int dstHeight) {
  if (std::min({srcWidth, srcHeight, dstWidth, dstHeight}) < 1) return false;
  if (srcWidth == dstWidth && srcHeight == dstHeight) return false;
  if (isAboutHalf(dstWidth, srcWidth) && isAboutHalf(dstHeight, srcHeight)) return false;
  return canResize(srcWidth, srcHeight, dstWidth, dstHeight);
}

/// Per band: two resampled rows of the map and two stretched rows, of the full width, and two
/// resampled stretched rows of the shrunk width.
int64_t bandBytes(int fullWidth, int shrunkWidth) {
  return 4 * int64_t{fullWidth} + 2 * int64_t{shrunkWidth};
}

int64_t workBytes(const Image& work) {
  return work.plane[0] ? int64_t{work.pitch[0]} * work.height : 0;
}

/// The Q15 position of row `y` of `dstHeight` rows in a side of `srcHeight`: the rows it lies
/// between, clamped to the side, and the weight of the lower one.
struct RowPosition {
  int upper;
  int lower;
  int weight;

  RowPosition(int srcHeight, int dstHeight, int y) {
    const int64_t position = centrePosition(srcHeight, dstHeight, y);
    const int above = static_cast<int>(position >> 15);
    upper = std::clamp(above, 0, srcHeight - 1);
    lower = std::clamp(above + 1, 0, srcHeight - 1);
    weight = static_cast<int>(position & (kQ15One - 1));
  }
};

}  // namespace

bool shrinksMapDirectly(const GuidedFilter& filter, const Image& src, const Image& map,
                        int shrunkWidth, int shrunkHeight) {
  const Rect& rect = filter.rect;
  return map.format == RAV_FORMAT_UINT8 && map.plane[0] &&
         interpolates(map.width, map.height, src.width, src.height) &&
         interpolates(rect.x1 - rect.x0, rect.y1 - rect.y0, shrunkWidth, shrunkHeight) &&
         workBytes(filter.epsMapFull) >= bandBytes(src.width, shrunkWidth);
}

Status shrinkMapDirectly(const GuidedFilter& filter, const Image& shrunk, const Image& src,
                         const Image& map) {
  const Rect& rect = filter.rect;
  const int fullWidth = src.width;
  const int fullHeight = src.height;
  const int rectWidth = rect.x1 - rect.x0;
  const int rectHeight = rect.y1 - rect.y0;
  const auto from = planeOf<const uint8_t>(map);
  const auto to = planeOf<uint8_t>(shrunk);
  const RowResampler stretcher(from.width, fullWidth);
  const RowResampler shrinker(rectWidth, to.width);

  // The rows are worked on in the full-size map, which is not needed whole.
  Pel* pel = filter.imageProc.pel;
  const int64_t perBand = bandBytes(fullWidth, to.width);
  const int64_t wanted = pel ? 2 * Pel_getNumberOfWorkers(pel) : 1;
  const int count = static_cast<int>(std::min(wanted, workBytes(filter.epsMapFull) / perBand));
  return forEachBand(pel, Bands{to.height, count, ceilingSplit}, [&](Band band) {
    uint8_t* const scratch = filter.epsMapFull.plane[0] + perBand * band.index;
    RowCache<uint8_t> mapRows(scratch, fullWidth);
    uint8_t* const stretched[] = {scratch + 2 * fullWidth, scratch + 3 * fullWidth};
    RowCache<uint8_t> shrunkRows(scratch + 4 * fullWidth, to.width);

    const auto resampleMap = [&](uint8_t* row, int y) { stretcher.resample(row, from.row(y)); };
    const auto resampleMapRows = [&](uint8_t* upper, uint8_t* lower, int upperY, int lowerY) {
      stretcher.resample(upper, lower, from.row(upperY), from.row(lowerY));
    };
    // Row y of the rectangle of the map stretched to the full size.
    const auto stretch = [&](uint8_t* row, int y) {
      const RowPosition at(from.height, fullHeight, rect.y0 + y);
      const auto [a, b] = mapRows.rows(at.upper, at.lower, resampleMap, resampleMapRows);
      blendRows(row, a, b, fullWidth, at.weight);
      return row + rect.x0;
    };
    const auto resampleStretched = [&](uint8_t* row, int y) {
      shrinker.resample(row, stretch(stretched[0], y));
    };
    const auto resampleStretchedRows = [&](uint8_t* upper, uint8_t* lower, int upperY, int lowerY) {
      // In order, so that the map rows of the upper one are at hand for the lower one.
      const uint8_t* const upperRow = stretch(stretched[0], upperY);
      shrinker.resample(upper, lower, upperRow, stretch(stretched[1], lowerY));
    };
    for (const int y : band) {
      const RowPosition at(rectHeight, to.height, y);
      const auto [a, b] =
          shrunkRows.rows(at.upper, at.lower, resampleStretched, resampleStretchedRows);
      blendRows(to.row(y), a, b, to.width, at.weight);
    }
  });
}

}  // namespace qf
