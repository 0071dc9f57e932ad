// Matching square blocks, whatever their mean brightness.
#include <cstdlib>
#include <numeric>

#include "kernels/simd.h"
#include "motion/detect/detector.h"

using namespace qf;
using namespace qf::detect;

namespace {

// A square of kSize pixels a side within an image's first plane. corner_ stays null unless the
// whole square lies in the image, so a block has to pass inImage() before mean() or load() may
// run; cost() makes that test itself for both blocks.
template <int kSize>
class Block {
 public:
  Block(const Image& image, Pixel centre) : pitch_(image.pitch[0]) {
    // Widened first, so that coordinates near the ends of int32 do not wrap. An even size leans to
    // the top left: 4 covers centre - 2 to centre + 1, while 15 covers 7 pixels on either side.
    const int64_t x = int64_t{centre.x} - kSize / 2, y = int64_t{centre.y} - kSize / 2;
    if (x >= 0 && x + kSize <= image.width && y >= 0 && y + kSize <= image.height) {
      corner_ = image.plane[0] + y * pitch_ + x;
    }
  }

  bool inImage() const { return corner_ != nullptr; }

  /// The reciprocals are truncated, so a flat block of an odd size may come out one low.
  static int32_t perPixel(int32_t sum) {
    constexpr int64_t kReciprocal = 65536 / (kSize * kSize);
    return kSize == 4 ? roundingShift<4>(sum) : static_cast<int32_t>((sum * kReciprocal) >> 16);
  }

  int32_t mean() const {
    return perPixel(sum([&](int x, int y) QF_INLINE_LAMBDA { return load(x, y); }));
  }

  /// `ownMean` is this block's.
  int32_t cost(int32_t ownMean, const Block& other, int32_t limit) const {
    if (!inImage() || !other.inImage()) return RAV_DETECT_NO_MATCH;
    // Beyond 255 either way, every further step of the offset adds one to each pixel's cost.
    const int64_t offset = int64_t{other.mean()} - ownMean;
    // Two pixels differ by 255 at most, so past that the sign inside the absolute value is
    // settled. With an offset of 300, 255 goes into the lanes and the other 45 is added as 45 *
    // 225 for a block of 15.
    const int64_t small = std::clamp<int64_t>(offset, -255, 255);
    const auto offsets = hn::Set(D(), static_cast<int16_t>(small));
    const int64_t total =
        std::abs(offset - small) * kSize * kSize + sum([&](int x, int y) QF_INLINE_LAMBDA {
          // Own pixel minus own mean, less the same for the other block: a uniform change of
          // brightness cancels out.
          return hn::Abs(hn::Add(hn::Sub(load(x, y), other.load(x, y)), offsets));
        });
    // A total equal to `limit` still counts, which lets the search settle ties by distance. The
    // other sizes ignore `limit`.
    return total > (kSize == 15 ? limit : RAV_DETECT_NO_MATCH) ? RAV_DETECT_NO_MATCH
                                                               : static_cast<int32_t>(total);
  }

 private:
  /// Two vectors cover a row from its ends, so nothing beside the block is read.
  static constexpr int kWidth = kSize > 8 ? 8 : 4;
  using D = hn::FixedTag<int16_t, kWidth>;

  HWY_INLINE hn::Vec<D> load(int x, int y) const {
    return RowStep<true>{}.loadWidened(D(), corner_ + y * pitch_ + x);
  }

  template <class ValuesAt>
  static HWY_INLINE int32_t sum(ValuesAt valuesAt) {
    // 16 bits suffice: a term of cost() is at most 255 + 255, and 15 rows of it in both halves
    // make 15300.
    auto left = hn::Zero(D()), right = hn::Zero(D());
    for (int y = 0; y < kSize; ++y) {
      if constexpr (kSize > kWidth) left = hn::Add(left, valuesAt(0, y));
      right = hn::Add(right, valuesAt(kSize - kWidth, y));
    }
    // The two vectors overlap, and the shared columns must count once. For 15 the left one keeps
    // its lanes 0 to 6, and the right one covers columns 7 to 14; for 4 nothing of the left one is
    // kept.
    left = hn::IfThenElseZero(hn::FirstN(D(), kSize - kWidth), left);
    int16_t lanes[kWidth];
    hn::StoreU(hn::Add(left, right), D(), lanes);
    return std::accumulate(lanes, lanes + kWidth, 0);
  }

  const uint8_t* corner_ = nullptr;
  ptrdiff_t pitch_;
};

/// `operation(the block)`, or 0 for a size that is not supported.
template <class Operation>
int32_t withBlock(const Image& image, Pixel centre, int32_t size, Operation operation) {
  switch (size) {
    case 4:
      return operation(Block<4>(image, centre));
    case 5:
      return operation(Block<5>(image, centre));
    case 7:
      return operation(Block<7>(image, centre));
    case 15:
      return operation(Block<15>(image, centre));
    default:
      return 0;
  }
}

}  // namespace

int32_t MvecDetect_calcBlockSum(const Image* image, int32_t x, int32_t y, int32_t size) {
  return withBlock(*image, {x, y}, size,
                   [](auto block) { return block.inImage() ? block.mean() : 0; });
}

int32_t MvecDetect_calcBlockDiff(const Image* base, int32_t x, int32_t y, int32_t baseMean,
                                 const Image* target, int32_t targetX, int32_t targetY,
                                 int32_t limit, int32_t size) {
  return withBlock(*base, {x, y}, size, [&](auto block) {
    // The braces build the target's block with the same kSize as `block`.
    return block.cost(baseMean, {*target, {targetX, targetY}}, limit);
  });
}

void MvecDetect_searchBlock(int32_t* targetX, int32_t* targetY, int32_t* cost, const Image* base,
                            const Image* target, int32_t x, int32_t y, int32_t baseMean,
                            int32_t radius, int32_t size) {
  *cost = RAV_DETECT_NO_MATCH;
  // The target position comes in as the prediction and goes out as the match. If nothing matches,
  // it stays as it was and the cost is RAV_DETECT_NO_MATCH.
  const Pixel centre{*targetX, *targetY};
  if (radius < 0 || size < 0 || !windowFits(*base, centre, radius, size)) return;

  // Exclusive ends. For a size of 15 the last centre is width - 8, whose block ends at the last
  // column.
  const int32_t right = std::min(centre.x + radius + 1, target->width - size / 2);
  const int32_t bottom = std::min(centre.y + radius + 1, target->height - size / 2);
  // With a distance of 0 here, a candidate without a match can never rank lower.
  std::pair<int32_t, int32_t> lowest{RAV_DETECT_NO_MATCH, 0};  // The cost and the distance.
  for (int32_t v = centre.y - radius; v < bottom; ++v) {
    for (int32_t u = centre.x - radius; u < right; ++u) {
      // Ordered by cost, then by distance from the prediction, then by scan order. The lowest cost
      // so far serves as the limit.
      const std::pair rank{
          MvecDetect_calcBlockDiff(base, x, y, baseMean, target, u, v, lowest.first, size),
          std::abs(u - centre.x) + std::abs(v - centre.y)};
      if (rank < lowest) {
        lowest = rank;
        *targetX = u;
        *targetY = v;
      }
    }
  }
  // The search compares sums, but the caller gets the cost per pixel.
  if (lowest.first == RAV_DETECT_NO_MATCH) return;
  *cost = withBlock(*base, {x, y}, size, [&](auto block) { return block.perPixel(lowest.first); });
}
