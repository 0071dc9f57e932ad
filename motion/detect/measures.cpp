// How good the last detection of MvecDetect was.
#include <array>
#include <cstdlib>
#include <numeric>

#include "image/image_util.h"
#include "motion/detect/detector.h"
#include "quietframe/foundation/raw_double.h"

using namespace qf;
using namespace qf::detect;

namespace {

bool isBegun(const MvecDetect* d) { return d && d->baseImages && d->targetImages; }

// Emptiness is tested on the base alone, since the equal size then covers the target too.
bool hasMatchingImages(const MvecDetect* d) {
  return isBegun(d) && !isEmpty(*d->baseImages) && haveSameSize(*d->baseImages, *d->targetImages);
}

int64_t sumOf(GreyPlane area) {
  int64_t sum = 0;
  for (int y = 0; y < area.height; ++y) {
    // The 64-bit start value makes accumulate add in 64 bits, so neither a large plane nor the Q8
    // scaling of later callers can overflow.
    sum = std::accumulate(area.row(y), area.row(y) + area.width, sum);
  }
  return sum;
}

/// The mean difference between the 2x2 quadrants of two 4x4 blocks.
int32_t quadrantDifference(GreyPlane base, Pixel p, GreyPlane target, Pixel q) {
  int64_t sum = 0;
  for (const int dy : {-2, 0}) {
    for (const int dx : {-2, 0}) {
      // The blocks reach from two pixels before p and q to one after. Differences inside a
      // quadrant may cancel, those between quadrants can't, as each quadrant gives its own
      // absolute value. If all 16 pixels are 3 brighter, each quadrant gives 12, and 48 >> 4 = 3.
      sum += std::abs(sumOf(base.crop(p.x + dx, p.y + dy, 2, 2)) -
                      sumOf(target.crop(q.x + dx, q.y + dy, 2, 2)));
    }
  }
  return static_cast<int32_t>(sum >> 4);
}

/// For each 2x2 pixels of the base, half their mean difference; 0 where they leave the target.
void mapDifferences(Plane<uint8_t> map, GreyPlane base, GreyPlane target, const Motion& motion) {
  for (int y = 0; y < map.height; ++y) {
    for (int x = 0; x < map.width; ++x) {
      const Pixel q = motion({2 * x, 2 * y});
      int sum = 0;
      // The upper limits are one short of the size because the pixels at q.x + 1 and q.y + 1 are
      // read as well.
      if (q.x >= 0 && q.x < target.width - 1 && q.y >= 0 && q.y < target.height - 1) {
        for (int i = 0; i < 4; ++i) {
          sum += std::abs(base.row(2 * y + i / 2)[2 * x + i % 2] -
                          target.row(q.y + i / 2)[q.x + i % 2]);
        }
      }
      // Four differences of at most 255 make 1020, and 1020 >> 3 = 127 fits a byte. Four
      // differences of 10 give 40 >> 3 = 5.
      map.row(y)[x] = static_cast<uint8_t>(sum >> 3);
    }
  }
}

}  // namespace

// Adds up nothing here, but hands out the stored spread, and that only while both images are
// present, not empty and of one size.
int32_t MvecDetect_calcFeatSum(const MvecDetect* detector) {
  return hasMatchingImages(detector) ? detector->spread : RAV_DETECT_UNAVAILABLE;
}

int32_t MvecDetect_calcFeatRelSum(const MvecDetect* detector) {
  // An empty list gives 0, which callers can tell from a detection that has not begun.
  if (!isBegun(detector)) return RAV_DETECT_UNAVAILABLE;
  int32_t sum = 0;
  for (const FeatPnt& point : pointsOf(detector->baseLists[0])) sum += point.weight;
  return sum;
}

int32_t MvecDetect_calcDiff(const MvecDetect* detector, const Rect* area) {
  if (!isBegun(detector) || !area) return 0;
  constexpr int kSize = 4, kHalf = kSize / 2;
  const GreyPlane base = planeOf<const uint8_t>(*detector->baseImages);
  const GreyPlane target = planeOf<const uint8_t>(*detector->targetImages);
  const Motion motion(*detector, detector->workingMotion);
  // The first place on the area's grid whose block lies within the base.
  const auto firstFrom = [](int32_t start) {
    // Blocks reach two pixels back from their centre, so a start below 2 moves up to the first
    // place from 2 on with the same remainder modulo 4. A start of 0 becomes 4, -3 becomes 5, and
    // 10 stays 10.
    return std::max(start, kHalf + ((start & 3) ^ kHalf));
  };

  int32_t peak = 0;
  // The end of the area is exclusive, and staying below height - 2 keeps the block's last row, y +
  // 1, inside the base.
  for (int y = firstFrom(area->y0); y < std::min(area->y1, base.height - kHalf); y += kSize) {
    for (int x = firstFrom(area->x0); x < std::min(area->x1, base.width - kHalf); x += kSize) {
      const Pixel moved = motion({x, y});
      if (windowFits(*detector->targetImages, moved, 0, kSize)) {
        peak = std::max(peak, quadrantDifference(base, {x, y}, target, moved));
      }
    }
  }
  // A gain of 32768 leaves the peak as it is: 32768 >> 7 = 256, and 10 * 256 >> 8 = 10. The low
  // seven bits of the gain have no effect, and the product is formed in 64 bits.
  return static_cast<int32_t>((int64_t{peak} * (detector->gain >> 7)) >> 8);
}

int32_t MvecDetect_calcHighFreq(const MvecDetect* detector) {
  if (!isBegun(detector)) return 0;
  const GreyPlane base = planeOf<const uint8_t>(*detector->baseImages);
  if (base.width < 3 || base.height < 3) return 0;
  // Keeps the number of sampled windows near 128 for larger images. At 257 by 129, 256 * 128 >> 7
  // = 256 gives a step of 16, hence 16 by 8 windows. Small images would give 0, which would never
  // advance the loops.
  const int step = std::max(isqrt(((base.width - 1) * (base.height - 1)) >> 7), 1);

  constexpr Pixel kDirections[] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
  std::array<int64_t, std::size(kDirections)> sums{};
  for (int y = 1; y < base.height - 1; y += step) {
    for (int x = 1; x < base.width - 1; x += step) {
      const int64_t all = sumOf(base.crop(x - 1, y - 1, 3, 3));
      for (size_t i = 0; i < sums.size(); ++i) {
        // The six pixels beside a line through the centre, less twice the three on it.
        const auto [dx, dy] = kDirections[i];
        const int line = base.row(y - dy)[x - dx] + base.row(y)[x] + base.row(y + dy)[x + dx];
        // A flat window gives 0 in every direction, and the 1 keeps each sum positive. A
        // horizontal line of 10s on black gives |30 - 90| + 1 = 61 along {1, 0}, but |30 - 30| + 1
        // = 1 along the other three.
        sums[i] += std::abs(all - 3 * line) + 1;
      }
    }
  }
  const auto [weakest, strongest] = std::ranges::minmax(sums);
  // The ratio is in Q8, so about 256 means that no direction stands out.
  return static_cast<int32_t>(strongest * 256 / (weakest + 1));
}

RavStatus MvecDetect_calcYDiff(const MvecDetect* detector, int32_t results[3]) {
  if (!detector || !results) return RAV_INVALID_ARGUMENT;
  // Cleared before the other checks, so that a later failure leaves zeros. The third result stays
  // 0 on success too.
  std::fill_n(results, 3, 0);
  if (!hasMatchingImages(detector)) return RAV_INVALID_STATE;
  const GreyPlane base = planeOf<const uint8_t>(*detector->baseImages);
  if (base.width < 2 || base.height < 2) return RAV_INVALID_STATE;
  ScopedImage differences(detector->env);
  RETURN_IF_FAILED(differences.init(base.width / 2, base.height / 2, RAV_FORMAT_UINT8));

  // Here positions are rounded up from two Q15 units below the half.
  Motion motion(*detector, detector->workingMotion);
  // Entries 2 and 5 are the shifts in x and y.
  for (const int i : {2, 5}) motion.affine.m[i] = wrappingAdd(motion.affine.m[i], 2);
  const Plane<uint8_t> map = planeOf<uint8_t>(differences);
  mapDifferences(map, base, planeOf<const uint8_t>(*detector->targetImages), motion);

  constexpr int kBlock = 6;
  int64_t peak = 0;
  for (int y = 0; y + kBlock <= map.height; y += kBlock) {
    for (int x = 0; x + kBlock <= map.width; x += kBlock) {
      // Only whole blocks count here, each 12 by 12 pixels of the base. What is left at the right
      // and bottom enters just the mean, and a map under 6 on either side leaves the peak at 0.
      peak = std::max(peak, sumOf(map.crop(x, y, kBlock, kBlock)));
    }
  }
  // Dividing by the width first drops a fraction: in a 4 by 4 map, sums of 40 and 42 both give 10
  // * 256 / 4 = 640, or 2.5 in Q8.
  results[0] = static_cast<int32_t>(sumOf(map) / map.width * 256 / map.height);
  results[1] = static_cast<int32_t>(peak * 256 / (kBlock * kBlock));
  return RAV_OK;
}
