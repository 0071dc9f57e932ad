// Separable filters of a few rows, on the executor and in place.
#pragma once

#include "foundation/memory/allocate.h"
#include "imageproc/filter.h"
#include "kernels/band_neighbourhood.h"

namespace qf {

/// A filter that reads `kRadius` rows on either side, and may write the image that it reads.
template <int kRadius>
constexpr Neighbourhood kRingFilter{.reach = {.above = kRadius, .below = kRadius, .inPlace = true}};

/// The rows around one, as the first pass left them, by their offset from it.
template <class Element, int kRadius>
using RowWindow = typename BandRing<kRingFilter<kRadius>.reach, Element>::Window;

/// `across` turns source row y into `rowLength` elements, and `down` writes destination row y.
/// Beyond the image its edge rows repeat.
template <class Element, int kRadius>
Status filterThroughRing(const ImageProc& proc, int height, int64_t rowLength,
                         FunctionRef<void(Element* out, int y)> across,
                         FunctionRef<void(int y, RowWindow<Element, kRadius> window)> down) {
  constexpr Neighbourhood kShape = kRingFilter<kRadius>;
  // Each band costs a ring, and filters rows that its neighbours filter too.
  constexpr int kMaxBands = 16;
  if (height < 1 || rowLength < 1) return RAV_OK;
  const Bands bands = kShape.bands(height, taskCount(proc), kMaxBands);
  ScopedBuffer<Element> scratch(proc.heap);
  using Ring = BandRing<kShape.reach, Element>;
  RETURN_IF_FAILED(scratch.allocate(Ring::scratchLength(rowLength, bands.count)));

  const auto write = [&](int y, const RowWindow<Element, kRadius>& rows) { down(y, rows); };
  // An executor of one task is left alone: it has nothing to share out.
  ParallelExecutor* executor = taskCount(proc) == 1 ? nullptr : proc.executor;
  return runThroughRing<kShape.reach>(executor, scratch.data(), rowLength, height, bands, across,
                                      write);
}

}  // namespace qf
