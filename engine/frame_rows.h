// Whole frames in bands of rows, so that plain copies and conversions run on all workers too.
#pragma once

#include "image/image_util.h"
#include "kernels/band_neighbourhood.h"
#include "kernels/plane.h"

namespace qf {

/// A view of some rows of a 4:2:0 semi-planar image, the packed kind included. The first is even.
inline Image rowsOf(const Image& frame, Rows rows) {
  Image view = frame;
  view.external = 1;
  view.height = rows.size();
  view.plane[0] += ptrdiff_t{rows.first} * frame.pitch[0];
  view.plane[1] += ptrdiff_t{rows.first / 2} * frame.pitch[1];
  return view;
}

/// Work on whole frames reads no rows around its own, and its bands share no chroma row.
constexpr Neighbourhood kRowPairs{.rule = evenSplit};

inline Bands rowPairBands(const Pel* pel, int height) { return kRowPairs.bands(pel, height); }

/// Runs `convert(dst, src)` on each band of two frames of one size.
template <class Convert>
Status convertInBands(Pel* pel, const Image& dst, const Image& src, const Convert& convert) {
  return forEachBand(pel, rowPairBands(pel, src.height), [&](Rows rows) {
    Image to = rowsOf(dst, rows);
    const Image from = rowsOf(src, rows);
    return statusOf(convert, &to, &from);
  });
}

/// Copies one plane between images of one size and format, unless they share it.
inline void copyFramePlane(const Image& dst, const Image& src, int index) {
  if (dst.plane[index] == src.plane[index]) return;
  const PlaneLayout layout = layoutOf(src.format).planes[index];
  const int bytes = static_cast<int>(layout.rowBytes(src.width));
  const int rows = layout.rows(src.height);
  copyPlane(planeOf<uint8_t>(dst, index, bytes, rows),
            planeOf<const uint8_t>(src, index, bytes, rows));
}

/// Unlike Image_copy it goes plane by plane: stage images may share one plane and not the other.
inline Status copyFrame(Pel* pel, const Image& dst, const Image& src) {
  return convertInBands(pel, dst, src, [](Image* to, const Image* from) {
    copyFramePlane(*to, *from, 0);
    copyFramePlane(*to, *from, 1);
  });
}

}  // namespace qf
