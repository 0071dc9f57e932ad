// Sums of products of 16-bit lanes, for the tracker's small blocks, whose rows are eight samples.
#pragma once

#include "kernels/simd.h"

namespace qf {

/// Eight lanes, which is a row of a small block.
using BlockLanes = hn::Full128<int16_t>;
using BlockVector = hn::Vec<BlockLanes>;

/// The sum of the products of 16-bit lanes, in 32 bits.
class DotProduct {
 public:
  HWY_INLINE void add(BlockVector a, BlockVector b) {
    first_ = hn::ReorderWidenMulAccumulate(Wide(), a, b, first_, second_);
  }

  HWY_INLINE int32_t total() const {
    return hn::GetLane(hn::SumOfLanes(Wide(), hn::Add(first_, second_)));
  }

 private:
  using Wide = hn::Full128<int32_t>;

  hn::Vec<Wide> first_ = hn::Zero(Wide());
  hn::Vec<Wide> second_ = hn::Zero(Wide());
};

HWY_INLINE BlockVector loadEightSamples(const uint8_t* from) {
  return hn::PromoteTo(BlockLanes(), hn::LoadU(hn::Full64<uint8_t>(), from));
}

}  // namespace qf
