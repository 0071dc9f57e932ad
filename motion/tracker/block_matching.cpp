// Exhaustive search for the least zero-mean sum of absolute differences.
#include <numeric>

#include "foundation/math/integer.h"
#include "foundation/memory/unaligned.h"
#include "motion/tracker/block.h"
#include "motion/tracker/dot_product.h"
#include "motion/tracker/spiral.h"

using namespace qf;

namespace {

// Finds where a 7x7 template fits best in another image by trying all whole-pixel offsets within a
// radius. The state must first be filled by init or unpack with the template's samples and their
// mean. align checks that the search area lies in the image, then findMatch costs the candidates a
// Tile at a time and offers them to a Match, which keeps the best and the second best cost.
// Because the means are taken out, a uniform change of brightness hardly affects the cost.
static_assert(sizeof(TrackerBlockBM7x7) == 68, "the state is its own packed record");

/// Above any cost: 49 differences of 256, in Q16.
constexpr int32_t kNoMatch = kBlockArea << 24;

/// Candidates are costed in square tiles, one to a lane and a row at a time.
constexpr int kTile = kLanes<BlockLanes>;
// Neighbouring candidates share pixels, so eight blocks of seven span 14 pixels, not 56.
constexpr int kTileReach = kTile + kBlockSide - 1;

/// Q16. The two factors stand for 65536 / 49.
constexpr int32_t blockMean(int32_t sum) { return sum * 1337 + (sum * 15381 >> 15); }

/// The pixels under a tile of candidates.
class Tile {
 public:
  Tile(const Image& image, int x, int y, int columns, int rows) {
    const BlockLanes d;
    const auto from = planeOf<const uint8_t>(image).crop(
        x - kBlockRadius, y - kBlockRadius, columns + kBlockSide - 1, rows + kBlockSide - 1);
    for (int r = 0; r < from.height; ++r) widenRow(pixels_[r], from.row(r), from.width);
    for (int r = 0; r < from.height; ++r) {
      // Lane i gathers the seven pixels that candidate i covers in this row.
      auto sum = at(r, 0);
      for (int c = 1; c < kBlockSide; ++c) sum = hn::Add(sum, at(r, c));
      hn::StoreU(sum, d, rowSums_[r]);
    }
  }

  /// The sum of |m + (template - pixel) * 65536| for each candidate of a row, m being the
  /// difference of the means in Q16. With m = whole * 65536 + fraction that is 65536 times the sum
  /// of |whole + template - pixel|, and the fraction with the sign of each term: 16 bits are
  /// enough.
  void costRow(int32_t (&costs)[kTile], const int16_t* samples, int32_t mean, int row) const {
    const BlockLanes d;
    auto sums = hn::Zero(d);
    // A block's sum is at most 49 * 255 = 12495, which fits a signed 16-bit lane.
    for (int r = 0; r < kBlockSide; ++r) sums = hn::Add(sums, hn::LoadU(d, rowSums_[row + r]));
    int16_t lanes[kTile];
    int32_t fractions[kTile];
    hn::StoreU(sums, d, lanes);
    for (int i = 0; i < kTile; ++i) {
      const int32_t meanDifference = wrappingSub(blockMean(lanes[i]), mean);
      // The shift rounds down, so the fraction is never negative. A mean difference of -0.25 is
      // whole = -1 and fraction = 49152; with template - pixel = 3 the term is 2 and the result 2
      // * 65536 + 49152, which is 2.75 in Q16.
      lanes[i] = static_cast<int16_t>(meanDifference >> 16);
      fractions[i] = meanDifference & 0xFFFF;
    }

    const auto whole = hn::LoadU(d, lanes);
    auto magnitudes = hn::Zero(d), negatives = hn::Zero(d);
    for (int r = 0; r < kBlockSide; ++r, samples += kBlockSide) {
      for (int c = 0; c < kBlockSide; ++c) {
        const auto term = hn::Sub(hn::Add(whole, hn::Set(d, samples[c])), at(row + r, c));
        magnitudes = hn::Add(magnitudes, hn::Abs(term));
        negatives = hn::Add(negatives, hn::ShiftRight<15>(term));  // Counts downwards.
      }
    }
    int16_t counts[kTile];
    hn::StoreU(magnitudes, d, lanes);
    hn::StoreU(negatives, d, counts);
    for (int i = 0; i < kTile; ++i) {
      // counts holds minus the number n of negative terms, so the factor is 49 - 2n: the fraction
      // is subtracted for those terms and added for the others.
      costs[i] = wrappingAdd(lanes[i] << 16, fractions[i] * (kBlockArea + 2 * counts[i]));
    }
  }

 private:
  static void widenRow(int16_t* to, const uint8_t* from, int count) {
    const BlockLanes d;
    // Comes first because the copies below overlap it. Lanes past the last candidate then read
    // zeros, not unset memory.
    hn::StoreU(hn::Zero(d), d, to + kTileReach - kTile);
    if (count < kTile) {
      std::copy_n(from, kBlockSide, to);
    } else {
      // Two loads that may overlap cover the row without reading past it: for 10 pixels they take
      // 0 to 7 and 2 to 9.
      hn::StoreU(loadEightSamples(from), d, to);
      hn::StoreU(loadEightSamples(from + count - kTile), d, to + count - kTile);
    }
  }

  BlockVector at(int row, int column) const {
    return hn::LoadU(BlockLanes(), pixels_[row] + column);
  }

  int16_t pixels_[kTileReach][kTileReach];
  int16_t rowSums_[kTileReach][kTile];  ///< Of seven pixels.
};

struct Match {
  int dx = 0;
  int dy = 0;
  int32_t cost = kNoMatch;
  int32_t runnerUpCost = kNoMatch;

  // Keeps cost <= runnerUpCost. Costs of 50, 30 and 40 in turn leave 30 as the best and 40 as the
  // runner-up. A tie goes to the lower spiralRank, not to the tile that was scanned first.
  void offer(int x, int y, int32_t newCost) {
    if (newCost > runnerUpCost) return;
    runnerUpCost = std::max(cost, newCost);
    if (newCost < cost || (newCost == cost && spiralRank(x, y) < spiralRank(dx, dy))) {
      *this = {x, y, newCost, runnerUpCost};
    }
  }
};

/// The blocks of all candidates must lie in the image.
Match findMatch(const void* state, const Image& image, int x, int y, int radius) {
  const auto& block = *static_cast<const TrackerBlockBM7x7*>(state);
  int16_t samples[kBlockArea];
  std::ranges::copy(block.samples, samples);

  Match match;
  for (int top = -radius; top <= radius; top += kTile) {
    for (int left = -radius; left <= radius; left += kTile) {
      // Clips the last tiles to the radius: at radius 5 the offsets split into -5 to 2 and 3 to 5.
      const int rows = std::min(kTile, radius + 1 - top);
      const int columns = std::min(kTile, radius + 1 - left);
      const Tile tile(image, x + left, y + top, columns, rows);
      for (int j = 0; j < rows; ++j) {
        int32_t costs[kTile];
        tile.costRow(costs, samples, block.mean, j);
        for (int i = 0; i < columns; ++i) match.offer(left + i, top + j, costs[i]);
      }
    }
  }
  return match;
}

void align(const void* state, const Image& image, int32_t& x, int32_t& y, int32_t radius,
           int32_t* score) {
  const int centreX = x >> 15, centreY = y >> 15;
  radius = std::max(radius, 0);
  // If the search would leave the image, position and score keep their values. The 64-bit sum
  // cannot overflow for a large radius.
  if (!hasSquareAround(image, centreX, centreY, int64_t{radius} + kBlockRadius)) return;
  const Match match = findMatch(state, image, centreX, centreY, radius);
  x = (centreX + match.dx) << 15;
  y = (centreY + match.dy) << 15;
  // Rounds the lead over the runner-up upwards, so a lead of 1 in Q16 still scores 1 and a tie
  // scores 0.
  if (score) *score = saturate<uint8_t>((int64_t{match.runnerUpCost} - match.cost + 0xFFFF) >> 16);
}

}  // namespace

RavStatus TrackerBlockBM7x7_init(void* state, const Image* image, int32_t x, int32_t y,
                                 int32_t /*score*/) {
  if (!hasSquareAround(*image, x, y, kBlockRadius)) return RAV_FAILED;
  auto& block = *static_cast<TrackerBlockBM7x7*>(state);
  copyPlane(packedPlane(block.samples, kBlockSide, kBlockSide),
            squareAround(*image, x, y, kBlockRadius));
  // TrackerBlockBM7x7_pack writes out the whole state, so these bytes need a definite value.
  std::ranges::fill(block.reserved, 0);
  // Uses the same approximation as costRow, so an identical block has a mean difference of 0 and
  // costs 0.
  block.mean = blockMean(std::accumulate(block.samples, block.samples + kBlockArea, 0));
  return RAV_OK;
}

RavStatus TrackerBlockBM7x7_alignment(const void* state, const Image* image, int32_t* x, int32_t* y,
                                      const int32_t* radii, int32_t* /*score*/) {
  align(state, *image, *x, *y, radii[0], nullptr);
  return RAV_OK;
}

RavStatus TrackerBlockBM7x7_alignmentWithRel(const void* state, const Image* image, int32_t* x,
                                             int32_t* y, const int32_t* radii, int32_t* score) {
  align(state, *image, *x, *y, radii[0], score);
  return RAV_OK;
}

void TrackerBlockBM7x7_calcCost(const void* state, const Image* image, int32_t x, int32_t y,
                                int32_t* bestX, int32_t* bestY, int32_t* bestCost) {
  if (!hasSquareAround(*image, x, y, kBlockRadius)) return;
  const int32_t cost = findMatch(state, *image, x, y, 0).cost;
  // The best is kept across calls, so the caller must set *bestCost before the first. A tie keeps
  // the earlier point. Positions are whole pixels here, not Q15 as in align.
  if (cost >= *bestCost) return;
  *bestX = x;
  *bestY = y;
  *bestCost = cost;
}

int32_t TrackerBlockBM7x7_getPackedSize(const void* /*state*/) { return sizeof(TrackerBlockBM7x7); }

RavStatus TrackerBlockBM7x7_pack(void* state, void* dst, int32_t x, int32_t y, int32_t score) {
  auto& block = *static_cast<TrackerBlockBM7x7*>(state);
  // The position goes into the state itself, which is then copied out whole.
  block.packedX = x;
  block.packedY = y;
  block.packedScore = score;
  storeUnaligned(dst, block);
  return RAV_OK;
}

RavStatus TrackerBlockBM7x7_unpack(void* state, int32_t* x, int32_t* y, int32_t* score,
                                   const void* src) {
  auto& block = *static_cast<TrackerBlockBM7x7*>(state);
  // Brings back samples and mean along with the position, so the state can be aligned without
  // init.
  block = loadUnaligned<TrackerBlockBM7x7>(src);
  *x = block.packedX;
  *y = block.packedY;
  *score = block.packedScore;
  return RAV_OK;
}
