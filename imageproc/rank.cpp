// Dilation and erosion: the extremum along each row, then the extremum of those rows.
#include "imageproc/ring_filter.h"
#include "kernels/extrema.h"
#include "quietframe/imageproc/neighbourhood.h"

namespace qf {
namespace {

// Starting from the first neighbour avoids a neutral start value for each sample type. The
// neighbours are taken in rising order.
template <class Rank, int kRadius, class At>
HWY_INLINE auto fold(At at) {
  auto extremum = at(-kRadius);
#pragma GCC unroll 4
  for (int k = 1 - kRadius; k <= kRadius; ++k) extremum = Rank::of(extremum, at(k));
  return extremum;
}

/// `rowAt(k)` holds the neighbours at `k`. Floats stay clear of the vector extrema, which treat NaN
/// and subnormals differently on each processor.
template <class Rank, int kRadius, class Sample, class RowAt>
void foldRows(Sample* HWY_RESTRICT out, RowAt rowAt, int begin, int end) {
  if constexpr (std::is_floating_point_v<Sample>) {
    for (int x = begin; x < end; ++x) {
      out[x] = fold<Rank, kRadius>([=](int k) { return rowAt(k)[x]; });
    }
  } else {
    const Full<Sample> d;
    forEachVector(d, begin, end, [=](int x, auto step) QF_INLINE_LAMBDA {
      const auto at = [=](int k) QF_INLINE_LAMBDA { return step.load(d, rowAt(k) + x); };
      step.store(fold<Rank, kRadius>(at), d, out + x);
    });
  }
}

// `across` writes the extremum of each row into the ring, and `down` folds a window of those rows
// into `dst`. Both images must hold the size of `src` in plane 0. Their sizes are not compared
// here.
template <class Rank, int kRadius, class Sample>
Status filterPlane(const ImageProc& proc, const Image& dst, const Image& src) {
  RETURN_IF_FAILED(checkSamples<Sample>(src, dst, src));
  const int width = src.width;
  const auto across = [&](Sample* out, int y) {
    const Sample* in = planeOf<const Sample>(src).row(y);
    const auto atEdge = [=](int x) {
      out[x] = fold<Rank, kRadius>([=](int k) { return in[std::clamp(x + k, 0, width - 1)]; });
    };
    // Both ends are done together with clamped neighbours. In narrow rows the ends overlap and
    // some columns are computed twice with the same result: width 3 and radius 2 gives columns 0
    // and 2, then 1 twice.
    for (int x = 0; x < std::min(kRadius, width); ++x) {
      atEdge(x);
      atEdge(width - 1 - x);
    }
    // These columns have all their neighbours in the row, so no clamp is needed. In a narrow row
    // `begin` can exceed `end`, as with 2 and 1 for width 3 and radius 2, and foldRows must treat
    // that as empty.
    foldRows<Rank, kRadius>(
        out, [=](int k) { return in + k; }, kRadius, width - kRadius);
  };
  const auto down = [&](int y, RowWindow<Sample, kRadius> window) {
    foldRows<Rank, kRadius>(
        planeOf<Sample>(dst).row(y), [=](int k) { return window[k]; }, 0, width);
  };
  return filterThroughRing<Sample, kRadius>(proc, src.height, width, across, down);
}

// The byte path comes first because it also accepts a semi-planar source, whose format differs
// from that of `dst`.
template <class Rank, int kRadius>
Status filterRank(const ImageProc& proc, const Image& dst, const Image& src) {
  if (isLumaIntoBytes(dst, src)) return filterPlane<Rank, kRadius, uint8_t>(proc, dst, src);
  if (sharedFormat(dst, src) != RAV_FORMAT_FLOAT) return RAV_INVALID_ARGUMENT;
  return filterPlane<Rank, kRadius, float>(proc, dst, src);
}

}  // namespace
}  // namespace qf

using namespace qf;

RavStatus ImageProc_filterRankMax3x3(ImageProc* proc, Image* dst, const Image* src) {
  return filterRank<Maximum, 1>(*proc, *dst, *src);
}

RavStatus ImageProc_filterRankMin3x3(ImageProc* proc, Image* dst, const Image* src) {
  return filterRank<Minimum, 1>(*proc, *dst, *src);
}

// Unlike the 3x3 filters, this one runs without the executor. It works on a copy, so `proc` keeps
// its own.
RavStatus ImageProc_filterRankMax5x5(ImageProc* proc, Image* dst, const Image* src) {
  return filterRank<Maximum, 2>(onCallingThread(*proc), *dst, *src);
}
