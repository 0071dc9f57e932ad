// The per-pixel difference of two frames, from which the ghost map is made.
#include "engine/frame_difference.h"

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

/// A pixel's difference on the 8-bit scale from those of its luma and of its chroma pair:
/// min(d, 255) of d = (2 |dY| + |dU| + |dV|) >> (bits - 8), or with `kDoubled` min(2d, 255), which
/// is the same as doubling the first with saturation. Without `kSaturated` the lanes come back
/// unsaturated, for a store that saturates them.
template <class Sample, bool kDoubled, bool kSaturated = true, class V>
HWY_INLINE V pixelDifference(V luma, V chromaPair) {
  const auto sum =
      hn::ShiftRight<kSampleBits<Sample> - 8>(hn::Add(hn::Add(luma, luma), chromaPair));
  const auto result = kDoubled ? hn::Add(sum, sum) : sum;
  return kSaturated ? hn::Min(result, hn::Set(hn::DFromV<V>(), 255)) : result;
}

/// Bytes are taken in byte lanes, wider samples in 16-bit ones. Of bytes a 16-bit lane holds two
/// pixels of one chroma pair, so that the pair's sum serves both without moving lanes.
template <class Sample, bool kDoubled = false>
void differenceRow(uint8_t* dst, FrameRow<Sample> a, FrameRow<Sample> b, int width) {
  if constexpr (std::is_same_v<Sample, uint8_t>) {
    const Full<uint8_t> d;
    const Full<uint16_t> dw;
    forEachVector(d, width, [=](int x, auto step) QF_INLINE_LAMBDA {
      const decltype(step) pairs{roundUp(step.count, 2)};
      const auto luma =
          hn::BitCast(dw, absDiff(step.load(d, a.luma + x), step.load(d, b.luma + x)));
      const auto chroma =
          sumOfPairs(absDiff(pairs.load(d, a.chroma + x), pairs.load(d, b.chroma + x)));
      const auto even = pixelDifference<Sample, kDoubled>(hn::And(luma, hn::Set(dw, 0xFF)), chroma);
      const auto odd = pixelDifference<Sample, kDoubled>(hn::ShiftRight<8>(luma), chroma);
      step.store(hn::BitCast(d, hn::Or(even, hn::ShiftLeft<8>(odd))), d, dst + x);
    });
  } else {
    // The loaded words are at most 1023, so that their differences fit the lanes, and the store
    // saturates the results to bytes.
    const Words d;
    constexpr int kStep = kLanes<Words>;
    const auto difference = [=](int x, auto step) QF_INLINE_LAMBDA {
      const decltype(step) pairs{roundUp(step.count, 2)};
      const auto luma = absDiffOfNear(loadWords(step, a.luma + x), loadWords(step, b.luma + x));
      const auto chroma =
          absDiffOfNear(loadWords(pairs, a.chroma + x), loadWords(pairs, b.chroma + x));
      return pixelDifference<Sample, kDoubled, false>(luma, hn::Add(chroma, swapPairs(chroma)));
    };
    // Two vectors a step, saturated together; each step starts at an even column, where a chroma
    // pair does. An odd last column takes its neighbour's below.
    const int pairedWidth = width & ~1;
    if (pairedWidth >= 2 * kStep) {
      coverWithSteps<2 * kStep>(0, pairedWidth, [=](int x) QF_INLINE_LAMBDA {
        hn::StoreU(saturatedBytes(difference(x, RowStep<true>{kStep}),
                                  difference(x + kStep, RowStep<true>{kStep})),
                   Full<uint8_t>(), dst + x);
      });
    } else {
      forEachVector(d, width, [=](int x, auto step) QF_INLINE_LAMBDA {
        step.storeNarrowed(difference(x, step), dst + x);
      });
    }
  }
  if (width % 2 == 1 && width > 1) dst[width - 1] = dst[width - 2];
}

/// Calls `body(Sample{})` for frames that hold `width` by `height`, when `dstHolds()` too.
template <class DstHolds, class Body>
Status withFramesOf(const Image& first, const Image& second, int width, int height,
                    const DstHolds& dstHolds, const Body& body) {
  return withFrameSample(first.format, [&]<class Sample>(Sample) {
    if (width < 1 || height < 1) return RAV_OK;
    if (!dstHolds() || !holdsFrame<Sample>(first, width, height) ||
        !holdsFrame<Sample>(second, width, height)) {
      return RAV_INVALID_ARGUMENT;
    }
    return body(Sample{});
  });
}

template <bool kDoubled>
Status writeDifference(Pel* pel, const Image& dst, const Image& first, const Image& second) {
  const auto map = planeOf<uint8_t>(dst);
  const auto dstHolds = [&] { return holdsLuma<uint8_t>(dst, map.width, map.height); };
  return withFramesOf(first, second, map.width, map.height, dstHolds, [&]<class Sample>(Sample) {
    return forEachBand(pel, map.height, [&](Rows rows) {
      for (int y : rows) {
        differenceRow<Sample, kDoubled>(map.row(y), {first, y}, {second, y}, map.width);
      }
    });
  });
}

}  // namespace

Status writeDoubledDifference(Pel* pel, const Image& dst, const Image& first, const Image& second) {
  return writeDifference<true>(pel, dst, first, second);
}

Status withDoubledDifferenceRows(const Image& first, const Image& second, int width, int height,
                                 FunctionRef<Status(const RowSource<uint8_t>& rows)> body) {
  return withFramesOf(
      first, second, width, height, [] { return true; },
      [&]<class Sample>(Sample) {
        const auto withRows = [&](void*, FunctionRef<void(RowSource<uint8_t>::Fill)> use) {
          use([&](uint8_t* to, int y) {
            differenceRow<Sample, true>(to, {first, y}, {second, y}, width);
          });
        };
        return body(RowSource<uint8_t>{width, height, 0, withRows});
      });
}

}  // namespace qf

using namespace qf;

RavStatus Qframe5ImageFunc_diff(Pel* pel, Image* dst, const Image* first, const Image* second) {
  if (!dst || !first || !second) return RAV_INVALID_ARGUMENT;
  return writeDifference<false>(pel, *dst, *first, *second);
}
