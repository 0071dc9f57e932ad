// A separable filter of a small radius, in bands and in place. Each band keeps the horizontally
// filtered rows of its window in a ring. All bands are primed, which captures the rows that they
// need of their neighbours, before any of them runs.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include "kernels/bands.h"

namespace qf {

/// `filterRow(Element* to, int y)` filters source row y, which may lie up to kRadius rows beyond
/// the image. A ring holds no state besides its scratch, so each phase may make its own.
template <class Element, int kRadius>
class RowRing {
 public:
  static constexpr int kWindow = 2 * kRadius + 1;
  /// The rows of scratch for each band: the window, and the rows below the band.
  static constexpr int kRows = kWindow + kRadius;

  /// The filtered rows y - kRadius to y + kRadius.
  using Window = std::array<const Element*, kWindow>;

  /// `scratch` holds kRows rows of `rowLength` elements for every band. One that `readsBelow`
  /// filters the rows below it when it comes to them and needs only kWindow: right for the band
  /// that ends the image, whose rows below repeat its own last row, which it writes last, and for
  /// every band of a source that no band writes.
  RowRing(Element* scratch, ptrdiff_t rowLength, const Band& band, bool readsBelow = false)
      : rows_(scratch + rowLength * kRows * band.index),
        rowLength_(rowLength),
        band_(band),
        readsBelow_(readsBelow) {}

  template <class FilterRow>
  void prime(const FilterRow& filterRow) const {
    for (int k = 0; k < 2 * kRadius; ++k) filterRow(slot(k), band_.first - kRadius + k);
    if (readsBelow_) return;
    for (int k = 0; k < kRadius; ++k) filterRow(slot(kWindow + k), band_.last + k);
  }

  /// Calls `writeRow(y, const Window&)` for the band's rows, from the top down.
  template <class FilterRow, class WriteRow>
  void run(const FilterRow& filterRow, const WriteRow& writeRow) const {
    Window window{};
    for (int k = 1; k < kWindow; ++k) window[k] = slot(k - 1);
    int spare = kWindow - 1;
    for (const int y : band_) {
      std::copy(window.begin() + 1, window.end(), window.begin());
      if (const int below = y + kRadius - band_.last; below >= 0 && !readsBelow_) {
        window.back() = slot(kWindow + below);
      } else {
        filterRow(slot(spare), y + kRadius);
        window.back() = slot(spare);
        spare = (spare + 1) % kWindow;
      }
      writeRow(y, window);
    }
  }

 private:
  Element* slot(int index) const { return rows_ + index * rowLength_; }

  Element* rows_;
  ptrdiff_t rowLength_;
  Rows band_;
  bool readsBelow_;
};

}  // namespace qf
