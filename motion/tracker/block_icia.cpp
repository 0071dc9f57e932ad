// Inverse-compositional alignment of a translation. All that depends on the template alone is
// formed once, so a step needs only the sums of template gradient times frame.
#include <array>
#include <optional>

#include "foundation/math/integer.h"
#include "foundation/memory/unaligned.h"
#include "motion/tracker/block.h"
#include "motion/tracker/dot_product.h"

using namespace qf;

namespace {

constexpr int kSubBits = 5;  // Positions are in 1/32 pixel.
constexpr int kSubSteps = 1 << kSubBits;
constexpr int kMaxSteps = 20;

/// Bilinear samples of a block take one more row and column.
constexpr int kPatchSide = kBlockSide + 1;

using Pair = std::array<int32_t, 2>;  // x, then y.

/// The sum of gradient times pixel along each axis, for the block at an origin and at its
/// neighbours to the right, below, and both.
class NeighbourSums {
 public:
  explicit NeighbourSums(const TrackerBlockICIA7x7& block) {
    for (int r = 0; r < kBlockSide; ++r) {
      for (int c = 0; c < kBlockSide; ++c) {
        const int32_t* const pair = block.gradients[kBlockSide * r + c];
        gradients_[0][1 + kPatchSide * r + c] = static_cast<int16_t>(pair[0]);
        gradients_[1][1 + kPatchSide * r + c] = static_cast<int16_t>(pair[1]);
      }
    }
  }

  void moveTo(Plane<const uint8_t> image, Pair origin) {
    BlockVector rows[kPatchSide];
    for (int r = 0; r < kPatchSide; ++r) {
      rows[r] = loadEightSamples(image.row(origin[1] + r) + origin[0]);
    }
    for (int axis = 0; axis < 2; ++axis) {
      for (int right = 0; right < 2; ++right) {
        DotProduct level, below;
        for (int r = 0; r < kBlockSide; ++r) {
          const auto row = hn::LoadU(BlockLanes(), gradients_[axis] + kPatchSide * r + 1 - right);
          level.add(row, rows[r]);
          below.add(row, rows[r + 1]);
        }
        sums_[axis][0][right] = level.total();
        sums_[axis][1][right] = below.total();
      }
    }
  }

  /// 32 times the sum for the block that lies `fraction` beyond the origin.
  int32_t interpolate(int axis, Pair fraction) const {
    const auto mix = [](int32_t a, int32_t b, int weight) {
      return (kSubSteps - weight) * a + weight * b;
    };
    const auto& sums = sums_[axis];
    return mix(mix(sums[0][0], sums[0][1], fraction[0]) >> kSubBits,
               mix(sums[1][0], sums[1][1], fraction[0]) >> kSubBits, fraction[1]);
  }

 private:
  /// Rows of seven between zeros, so that a load which starts one earlier is the row moved right.
  int16_t gradients_[2][1 + kPatchSide * kBlockSide] = {};
  int32_t sums_[2][2][2] = {};  // By axis, below and right.
};

/// Takes the block's top-left corner, in 1/32 pixel, to where the steps come to rest.
std::optional<Pair> converge(const TrackerBlockICIA7x7& block, Plane<const uint8_t> image,
                             Pair position, int radius) {
  const auto originOf = [](Pair p) { return Pair{p[0] >> kSubBits, p[1] >> kSubBits}; };
  const Pair start = originOf(position);
  const auto allowed = [&](Pair p) {
    return std::max(std::abs(p[0] - start[0]), std::abs(p[1] - start[1])) <= radius && p[0] >= 0 &&
           p[1] >= 0 && p[0] <= image.width - kPatchSide && p[1] <= image.height - kPatchSide;
  };
  // Only a damaged packed record has a half sum below 1.
  if (!allowed(start) || std::ranges::min(block.halfSquaredSums) < 1) return std::nullopt;

  NeighbourSums sums(block);
  sums.moveTo(image, start);
  Pair before{};
  for (int step = 0; step < kMaxSteps; ++step) {
    const Pair fraction = {position[0] & (kSubSteps - 1), position[1] & (kSubSteps - 1)};
    Pair next = position;
    for (int axis = 0; axis < 2; ++axis) {
      // The Hessian is reduced to its diagonal.
      const int32_t error = wrappingSub(sums.interpolate(axis, fraction), block.templateSums[axis]);
      next[axis] += std::clamp(error / block.halfSquaredSums[axis], -kSubSteps, kSubSteps);
    }
    if (next == position) return position;
    if ((step >= 2 && next == before) || !allowed(originOf(next))) break;
    if (originOf(next) != originOf(position)) sums.moveTo(image, originOf(next));
    before = position;
    position = next;
  }
  return std::nullopt;
}

/// A gradient takes nine bits.
struct PackedBlock {
  int16_t x;
  int16_t y;
  int16_t score;
  int16_t reserved;
  int32_t templateSums[2];
  int32_t halfSquaredSums[2];
  int8_t halvedGradients[2 * kBlockArea];
  uint8_t lowBits[2 * kBlockSide];  ///< Seven to a byte, the first in bit 6.

  static constexpr int byteOf(int index) { return index / 7; }
  static constexpr int bitOf(int index) { return 6 - index % 7; }
};
static_assert(sizeof(PackedBlock) == 136);

}  // namespace

RavStatus TrackerBlockICIA7x7_init(void* state, const Image* image, int32_t x, int32_t y,
                                   int32_t /*score*/) {
  if (!hasSquareAround(*image, x, y, kBlockRadius + 1)) return RAV_FAILED;
  auto& block = *static_cast<TrackerBlockICIA7x7*>(state);
  const auto pixels = squareAround(*image, x, y, kBlockRadius);
  Pair products{}, squares{};
  for (int r = 0; r < kBlockSide; ++r) {
    for (int c = 0; c < kBlockSide; ++c) {
      const uint8_t* const pixel = pixels.row(r) + c;
      const Pair gradient = {pixel[-1] - pixel[1], pixel[-pixels.pitch] - pixel[pixels.pitch]};
      for (int axis = 0; axis < 2; ++axis) {
        block.gradients[kBlockSide * r + c][axis] = gradient[axis];
        products[axis] += *pixel * gradient[axis];
        squares[axis] += gradient[axis] * gradient[axis];
      }
    }
  }
  constexpr int kMinSquares = 32, kMaxImbalance = 32;
  const auto [weaker, stronger] = std::minmax(squares[0], squares[1]);
  if (weaker < stronger / kMaxImbalance || weaker < kMinSquares) return RAV_FAILED;
  for (int axis = 0; axis < 2; ++axis) {
    block.templateSums[axis] = products[axis] * kSubSteps;
    block.halfSquaredSums[axis] = squares[axis] >> 1;
  }
  return RAV_OK;
}

RavStatus TrackerBlockICIA7x7_alignment(const void* state, const Image* image, int32_t* x,
                                        int32_t* y, const int32_t* radii, int32_t* /*score*/) {
  constexpr int kToCentre = kBlockRadius * kSubSteps, kToQ15 = 15 - kSubBits;
  const std::optional<Pair> corner =
      converge(*static_cast<const TrackerBlockICIA7x7*>(state), planeOf<const uint8_t>(*image),
               {(*x >> kToQ15) - kToCentre, (*y >> kToQ15) - kToCentre}, radii[0]);
  *x = corner ? ((*corner)[0] + kToCentre) << kToQ15 : RAV_POINT_NOT_FOUND;
  *y = corner ? ((*corner)[1] + kToCentre) << kToQ15 : RAV_POINT_NOT_FOUND;
  return RAV_OK;
}

int32_t TrackerBlockICIA7x7_getPackedSize(const void* /*state*/) { return sizeof(PackedBlock); }

RavStatus TrackerBlockICIA7x7_pack(void* state, void* dst, int32_t x, int32_t y, int32_t score) {
  const auto& block = *static_cast<const TrackerBlockICIA7x7*>(state);
  PackedBlock packed{};
  packed.x = static_cast<int16_t>(x);
  packed.y = static_cast<int16_t>(y);
  packed.score = static_cast<int16_t>(score);
  packed.reserved =
      loadUnaligned<int16_t>(static_cast<uint8_t*>(dst) + offsetof(PackedBlock, reserved));
  std::ranges::copy(block.templateSums, packed.templateSums);
  std::ranges::copy(block.halfSquaredSums, packed.halfSquaredSums);
  for (int i = 0; i < 2 * kBlockArea; ++i) {
    const int32_t gradient = block.gradients[i / 2][i % 2];
    packed.halvedGradients[i] = static_cast<int8_t>(gradient >> 1);
    packed.lowBits[PackedBlock::byteOf(i)] |= (gradient & 1) << PackedBlock::bitOf(i);
  }
  storeUnaligned(dst, packed);
  return RAV_OK;
}

RavStatus TrackerBlockICIA7x7_unpack(void* state, int32_t* x, int32_t* y, int32_t* score,
                                     const void* src) {
  auto& block = *static_cast<TrackerBlockICIA7x7*>(state);
  const auto packed = loadUnaligned<PackedBlock>(src);
  *x = packed.x;
  *y = packed.y;
  *score = packed.score;
  std::ranges::copy(packed.templateSums, block.templateSums);
  std::ranges::copy(packed.halfSquaredSums, block.halfSquaredSums);
  for (int i = 0; i < 2 * kBlockArea; ++i) {
    const int lowBit = packed.lowBits[PackedBlock::byteOf(i)] >> PackedBlock::bitOf(i) & 1;
    block.gradients[i / 2][i % 2] = 2 * packed.halvedGradients[i] + lowBit;
  }
  return RAV_OK;
}
