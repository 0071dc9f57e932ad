// Whole frames in bands of rows, so that plain copies and conversions run on all workers too.
#pragma once

#include "image/image_util.h"
#include "kernels/band_neighbourhood.h"
#include "kernels/plane.h"
#include "kernels/simd.h"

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

/// Copies of frames with at least this many bytes of luma go past the caches, which could keep
/// little of them anyway.
constexpr int64_t kStreamedFrameBytes = int64_t{1} << 22;

/// Copies one plane between images of one size and format, unless they share it.
inline void copyFramePlane(const Image& dst, const Image& src, int index, bool streamed = false) {
  if (dst.plane[index] == src.plane[index]) return;
  const PlaneLayout layout = layoutOf(src.format).planes[index];
  const int bytes = static_cast<int>(layout.rowBytes(src.width));
  const int rows = layout.rows(src.height);
  const Plane<uint8_t> to = planeOf<uint8_t>(dst, index, bytes, rows);
  const Plane<const uint8_t> from = planeOf<const uint8_t>(src, index, bytes, rows);
  if (streamed && to.pitch == bytes && from.pitch == bytes) {
    streamBytes(to.data, from.data, static_cast<size_t>(bytes) * rows);
  } else {
    copyPlane(to, from);
  }
}

/// Which planes of a frame a copy takes.
enum class FramePlanes { kBoth, kLuma, kChroma };

/// Unlike Image_copy it goes plane by plane: stage images may share one plane and not the other.
inline Status copyFrame(Pel* pel, const Image& dst, const Image& src,
                        FramePlanes planes = FramePlanes::kBoth) {
  const auto planeBytes = [&](int index) {
    const PlaneLayout layout = layoutOf(src.format).planes[index];
    return int64_t{layout.rowBytes(src.width)} * layout.rows(src.height);
  };
  const int64_t bytes = (planes != FramePlanes::kChroma ? planeBytes(0) : 0) +
                        (planes != FramePlanes::kLuma ? planeBytes(1) : 0);
  const bool streamed = kStreamsBytes && bytes >= kStreamedFrameBytes;
  return convertInBands(pel, dst, src, [=](Image* to, const Image* from) {
    if (planes != FramePlanes::kChroma) copyFramePlane(*to, *from, 0, streamed);
    if (planes != FramePlanes::kLuma) copyFramePlane(*to, *from, 1, streamed);
  });
}

}  // namespace qf
