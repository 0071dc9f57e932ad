// Separable filters of a few rows, on the executor and in place.
#pragma once

#include "foundation/memory/allocate.h"
#include "imageproc/filter.h"
#include "kernels/row_ring.h"

namespace qf {

/// The rows around one, as the first pass left them, by their offset from it.
template <class Element, int kRadius>
struct RowWindow {
  typename RowRing<Element, kRadius>::Window rows;
  const Element* operator[](int offset) const { return rows[kRadius + offset]; }
};

/// `across` turns source row y into `rowLength` elements, and `down` writes destination row y.
/// Beyond the image its edge rows repeat.
template <class Element, int kRadius>
Status filterThroughRing(const ImageProc& proc, int height, int64_t rowLength,
                         FunctionRef<void(Element* out, int y)> across,
                         FunctionRef<void(int y, RowWindow<Element, kRadius> window)> down) {
  using Ring = RowRing<Element, kRadius>;
  // Each band costs a ring, and filters rows that its neighbours filter too.
  constexpr int kMaxBands = 16;
  if (height < 1 || rowLength < 1) return RAV_OK;
  const Bands bands{height, std::clamp(taskCount(proc), 1, std::min(height, kMaxBands))};
  ScopedBuffer<Element> scratch(proc.heap);
  RETURN_IF_FAILED(scratch.allocate(rowLength * (Ring::kRows * (bands.count - 1) + Ring::kWindow)));

  const auto filter = [&](Element* out, int y) { across(out, std::clamp(y, 0, height - 1)); };
  const auto write = [&](int y, const typename Ring::Window& rows) { down(y, {rows}); };
  const auto ringOf = [&](Band band) {
    return Ring(scratch.data(), rowLength, band, band.last == height);
  };
  // An executor of one task is left alone: it has nothing to share out.
  ParallelExecutor* executor = taskCount(proc) == 1 ? nullptr : proc.executor;
  RETURN_IF_FAILED(forEachBand(executor, bands, [&](Band band) { ringOf(band).prime(filter); }));
  return forEachBand(executor, bands, [&](Band band) { ringOf(band).run(filter, write); });
}

}  // namespace qf
