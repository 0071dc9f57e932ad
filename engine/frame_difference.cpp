// The per-pixel difference of two frames, from which the ghost map is made.
#include "engine/frame.h"
#include "kernels/bands.h"
#include "quietframe/engine/image_func.h"

namespace qf {
namespace {

/// One row of a frame, with the chroma that belongs to it.
template <class Sample>
struct FrameRow {
  const Sample* luma;
  const Sample* chroma;

  FrameRow(const Image& frame, int y)
      : luma(planeOf<const Sample>(frame).row(y)),
        chroma(chroma420Of<const Sample>(frame).row(y / 2)) {}
};

template <class Sample>
void differenceRow(uint8_t* dst, FrameRow<Sample> a, FrameRow<Sample> b, int width) {
  const Words d;
  forEachVector(d, width, [=](int x, auto step) QF_INLINE_LAMBDA {
    const decltype(step) pairs{roundUp(step.count, 2)};
    const auto luma = absDiff(loadWords(step, a.luma + x), loadWords(step, b.luma + x));
    const auto chroma = absDiff(loadWords(pairs, a.chroma + x), loadWords(pairs, b.chroma + x));
    const auto sum = hn::Add(hn::Add(luma, luma), hn::Add(chroma, hn::Reverse2(d, chroma)));
    step.storeNarrowed(hn::ShiftRight<kSampleBits<Sample> - 8>(sum), dst + x);
  });
  if (width % 2 == 1 && width > 1) dst[width - 1] = dst[width - 2];
}

}  // namespace
}  // namespace qf

using namespace qf;

RavStatus Qframe5ImageFunc_diff(Pel* pel, Image* dst, const Image* first, const Image* second) {
  if (!dst || !first || !second) return RAV_INVALID_ARGUMENT;
  return withFrameSample(first->format, [&]<class Sample>(Sample) {
    const auto map = planeOf<uint8_t>(*dst);
    if (map.empty()) return RAV_OK;
    if (!holdsLuma<uint8_t>(*dst, map.width, map.height) ||
        !holdsFrame<Sample>(*first, map.width, map.height) ||
        !holdsFrame<Sample>(*second, map.width, map.height)) {
      return RAV_INVALID_ARGUMENT;
    }
    return forEachBand(pel, map.height, [&](Rows rows) {
      for (int y : rows) differenceRow<Sample>(map.row(y), {*first, y}, {*second, y}, map.width);
    });
  });
}
