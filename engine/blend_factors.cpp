/*
 * Turns the ghost map into per-pixel weights through a 256-entry table, then folds them into the
 * running sums. The blendFactorMap plane serves twice: a row first receives its weights and then,
 * in place, the share computed from them. Each row depends only on the same row of the three
 * planes, so the order of the bands does not matter.
 */
#include "engine/blend_factors.h"

#include <algorithm>
#include <array>

#include "engine/kept_share.h"
#include "foundation/math/arm_semantics.h"
#include "kernels/bands.h"
#include "kernels/plane.h"
#include "kernels/simd.h"

namespace qf {
namespace {

using GhostWeightTable = std::array<uint8_t, 256>;

/// Full weight up to a difference of about 8 / level, and none from 16 / level on.
GhostWeightTable makeGhostWeightTable(double level, double frameWeight) {
  GhostWeightTable table;
  for (int difference = 0; difference < std::ssize(table); ++difference) {
    // The line starts at 255 but is capped at 128, hence the flat start. At level 0.7 a difference
    // of 11 still gets 128, 12 gets about 121, and 23 gets none.
    const double cap =
        std::clamp(255.0 + level * difference * 255.0 * -0.0625, 0.0, double{kQ7One});
    table[difference] = static_cast<uint8_t>(toUint32(frameWeight * cap));
  }
  return table;
}

/// `factors` comes in as the frame's weights.
void accumulateRow(uint8_t* factors, uint16_t* sums, int width) {
  const Full<uint16_t> d;
  forEachVector(d, width, [=](int x, auto step) QF_INLINE_LAMBDA {
    // Both loads come before the stores: the share needs the sum without this frame, and the
    // weights are overwritten in place.
    const auto kept = step.load(d, sums + x);
    const auto added = step.loadWidened(d, factors + x);
    step.storeNarrowed(keptShare(kept, added), factors + x);
    step.store(hn::Add(kept, added), d, sums + x);
  });
}

}  // namespace

Status updateBlendFactors(Qframe5& engine, double frameWeight) {
  const GhostWeightTable weights =
      makeGhostWeightTable(engine.param.objBlurDetectionLevel, frameWeight);
  const auto ghosts = planeOf<const uint8_t>(engine.ghostMap);
  const auto factors = planeOf<uint8_t>(engine.blendFactorMap);
  const auto sums = planeOf<uint16_t>(engine.weightSum);
  const auto update = [&](const auto& table) {
    return forEachBand(engine.pel, factors.height, [&, table](Rows rows) {
      const auto weightOf = [&table](auto ghost) QF_INLINE_LAMBDA { return table[ghost]; };
      for (int y : rows) {
        transformRow(factors.row(y), factors.width, weightOf, ghosts.row(y));
        accumulateRow(factors.row(y), sums.row(y), factors.width);
      }
    });
  };
  // At the usual detection levels, no weight is left from a difference of 32 on.
  if (LeadingByteTable::fits(weights)) return update(LeadingByteTable(weights));
  // At level 0.4 and a frame weight of 1, a difference of 32 still has a weight of about 51.
  return update(ByteTable(weights));
}

}  // namespace qf
