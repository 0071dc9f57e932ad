// The filter's result a row at a time, for an operation that takes each row as it is made instead
// of a plane of them, so that the rows need not go to memory and back.
#pragma once

#include <array>
#include <climits>
#include <cstdint>

#include "foundation/function_ref.h"
#include "guidedfilter/coefficient_kernels.h"
#include "quietframe/guidedfilter/filter.h"

namespace qf {

/// What a worker keeps from one filtered row to the next: eight times the gains and the offsets of
/// the row of blocks above the last row group, enlarged along the rows, and then the steps from
/// them to those of the row below.
struct FilteredRowsState {
  std::array<uint16_t*, 2> gains;
  std::array<uint16_t*, 2> offsets;
  int group = INT_MIN;
};

/// The rows that applyCoefficients() makes of `source` at shrink level 2, a row at a time, in any
/// order.
template <class Sample>
struct FilteredRows {
  /// The only level whose rows are made so, the one the filter has by default.
  static constexpr int kShrink = 2;

  Plane<const Sample> source;
  Coefficients<Sample> coefficients;

  /// The elements of scratch that each worker needs.
  int64_t scratchLength() const;
  /// A worker's state on its scratch.
  FilteredRowsState stateOn(uint16_t* scratch) const;
  /// Row y of the result, from row y of the source. No sample of it lies above the largest.
  void make(int y, const Sample* src, Sample* dst, FilteredRowsState& state) const;
};

/// Takes the filtered rows of either depth.
struct FilteredRowsTaker {
  FunctionRef<Status(const FilteredRows<uint8_t>&)> bytes;
  FunctionRef<Status(const FilteredRows<uint16_t>&)> words;
};

/// GuidedFilter_execute_with_epsilon_map, but where the filter covers the whole of `src` and
/// applies coefficients at FilteredRows::kShrink, it writes nothing into `dst`: it hands `take` the
/// rows to make instead, returns what that returns, and sets `taken`. A taker that declines, having
/// made no row, clears `taken`, and the filter then writes `dst` as usual.
Status executeWithEpsilonMapByRows(GuidedFilter* filter, Image* dst, const Image* src,
                                   float epsilon, const Image* epsilonMap, int32_t radius,
                                   const FilteredRowsTaker& take, bool& taken);

}  // namespace qf
