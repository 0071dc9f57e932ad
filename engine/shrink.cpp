// The reduced copies of the frames: box averages of 2:1 and 4:1.
#include <array>

#include "engine/frame.h"
#include "engine/frame_rows.h"
#include "kernels/bands.h"
#include "quietframe/engine/image_func.h"
#include "quietframe/imageproc2.h"

namespace qf {
namespace {

using Sums = Full<uint16_t>;

/// Adds neighbouring pixels: the lower half of the result comes from `first`.
template <int kChannels>
HWY_INLINE hn::Vec<Sums> addNeighbours(hn::Vec<Sums> first, hn::Vec<Sums> second) {
  const Full<hwy::UnsignedFromSize<2 * kChannels>> pixels;
  const auto low = hn::BitCast(pixels, first);
  const auto high = hn::BitCast(pixels, second);
  return hn::Add(hn::BitCast(Sums(), hn::ConcatEven(pixels, high, low)),
                 hn::BitCast(Sums(), hn::ConcatOdd(pixels, high, low)));
}

/// A vector of the sums of boxes of `kColumns` by `kRows` pixels. `step` counts source samples.
template <int kColumns, int kRows, int kChannels, class Sample, class Step>
HWY_INLINE hn::Vec<Sums> boxSums(const Plane<const Sample>& src, int x, Step step) {
  const Sums d;
  if constexpr (kColumns == 1) {
    auto sums = step.loadWidened(d, src.data + x);
    for (int y = 1; y < kRows; ++y) sums = hn::Add(sums, step.loadWidened(d, src.row(y) + x));
    return sums;
  } else {
    constexpr int kHalf = kColumns / 2 * kLanes<Sums>;
    return addNeighbours<kChannels>(
        boxSums<kColumns / 2, kRows, kChannels>(src, x, step),
        boxSums<kColumns / 2, kRows, kChannels>(src, x + kHalf, step.after(kHalf)));
  }
}

/// boxSums of bytes, a vector for each channel. The bytes of each row are added in pairs as whole
/// vectors of them are loaded, so that each source vector is read once and no lane is widened by
/// itself. `x` and `step` count source pixels.
template <int kFactor, int kChannels, class Step>
HWY_INLINE std::array<hn::Vec<Sums>, kChannels> byteBoxSums(const Plane<const uint8_t>& src, int x,
                                                            Step step) {
  const Full<uint8_t> bytes;
  constexpr int kPixels = kLanes<Full<uint8_t>>;
  std::array<hn::Vec<Sums>, kChannels> sums[kFactor / 2];
  for (int i = 0; i < kFactor / 2; ++i) {
    const auto part = step.after(i * kPixels);
    for (int y = 0; y < kFactor; ++y) {
      const uint8_t* from = src.row(y) + (x + i * kPixels) * kChannels;
      std::array<hn::Vec<Full<uint8_t>>, kChannels> loaded;
      if constexpr (kChannels == 1) {
        loaded[0] = part.load(bytes, from);
      } else {
        part.loadInterleaved(bytes, from, loaded[0], loaded[1]);
      }
      for (int c = 0; c < kChannels; ++c) {
        sums[i][c] = y == 0 ? sumOfPairs(loaded[c]) : addSumsOfPairs(sums[i][c], loaded[c]);
      }
    }
  }
  if constexpr (kFactor == 4) {
    for (int c = 0; c < kChannels; ++c) sums[0][c] = addNeighbours<1>(sums[0][c], sums[1][c]);
  }
  return sums[0];
}

template <int kFactor>
constexpr int kLog2Area = kFactor == 2 ? 2 : 4;

/// Rows y to y + kCount - 1 of the destination, a vector of each at a time. A core reads the source
/// rows of two output rows side by side from memory faster than those of one.
template <int kFactor, int kChannels, int kCount, class Sample>
void shrinkRows(Plane<Sample> dst, Plane<const Sample> src, int y) {
  std::array<Sample*, kCount> out;
  std::array<Plane<const Sample>, kCount> rows;
  for (int i = 0; i < kCount; ++i) {
    out[i] = dst.row(y + i);
    rows[i] = src.crop(0, kFactor * (y + i), src.width, kFactor);
  }
  coverWithVectors(Sums(), 0, dst.width * kChannels, [=](int x, auto step) QF_INLINE_LAMBDA {
    for (int i = 0; i < kCount; ++i) {
      const auto sums =
          boxSums<kFactor, kFactor, kChannels>(rows[i], kFactor * x, step.times(kFactor));
      step.storeNarrowed(roundingShift<kLog2Area<kFactor>>(sums), out[i] + x);
    }
  });
}

/// One row of bytes, a vector of pixels to a step. NEON makes a vector of bytes from two of sums
/// for one channel, where it rounds and narrows at once.
template <int kFactor, int kChannels>
void shrinkByteRow(Plane<uint8_t> dst, Plane<const uint8_t> src, int y) {
  uint8_t* out = dst.row(y);
  const Plane<const uint8_t> rows = src.crop(0, kFactor * y, src.width, kFactor);
  if constexpr (kChannels == 1 && HWY_TARGET == HWY_NEON) {
    const Full<uint8_t> bytes;
    coverWithVectors(bytes, 0, dst.width, [=](int x, auto step) QF_INLINE_LAMBDA {
      constexpr int kHalf = kLanes<Sums>;
      const auto from = step.times(kFactor);
      const auto low = byteBoxSums<kFactor, 1>(rows, kFactor * x, from)[0];
      const auto high =
          byteBoxSums<kFactor, 1>(rows, kFactor * (x + kHalf), from.after(kFactor * kHalf))[0];
      step.store(roundingNarrow<kLog2Area<kFactor>>(low, high), bytes, out + x);
    });
    return;
  }
  coverWithVectors(Sums(), 0, dst.width, [=](int x, auto step) QF_INLINE_LAMBDA {
    const auto sums = byteBoxSums<kFactor, kChannels>(rows, kFactor * x, step.times(kFactor));
    if constexpr (kChannels == 1) {
      step.storeNarrowed(roundingShift<kLog2Area<kFactor>>(sums[0]), out + x);
    } else {
      const hn::Rebind<uint8_t, Sums> narrow;
      const auto mean = [&](hn::Vec<Sums> v) QF_INLINE_LAMBDA {
        return hn::DemoteTo(narrow,
                            hn::BitCast(Full<int16_t>(), roundingShift<kLog2Area<kFactor>>(v)));
      };
      step.storeInterleaved(narrow, out + 2 * x, mean(sums[0]), mean(sums[1]));
    }
  });
}

/// Chroma pairs take the byte path on NEON alone, which loads them apart as cheaply as it loads
/// plain bytes; elsewhere parting them costs more than the pairwise sums save.
template <int kFactor, int kChannels, class Sample>
void shrinkFrameRow(Plane<Sample> dst, Plane<const Sample> src, int y) {
  if constexpr (std::is_same_v<Sample, uint8_t> && (kChannels == 1 || HWY_TARGET == HWY_NEON)) {
    shrinkByteRow<kFactor, kChannels>(dst, src, y);
  } else {
    shrinkRows<kFactor, kChannels, 1>(dst, src, y);
  }
}

/// Rows of wider samples, which read twice the bytes, are made in pairs. Rows of bytes are made one
/// at a time in the band's own loop, which ARMv7 runs in fewer instructions.
template <int kFactor, int kChannels, class Sample>
void shrinkWideRows(Plane<Sample> dst, Plane<const Sample> src, Rows rows) {
  inPairsOfRows(rows,
                [&]<int kCount>(int y) { shrinkRows<kFactor, kChannels, kCount>(dst, src, y); });
}

template <int kFactor>
Status shrink(Pel* pel, Image* dst, const Image* src) {
  if (!dst || !src) return RAV_INVALID_ARGUMENT;
  return withFrameSample(src->format, [&]<class Sample>(Sample) {
    if (isEmpty(*dst)) return RAV_OK;
    const bool withChroma = kFactor == 4 || dst->format != kPlaneFormat<Sample>;
    const auto luma = planeOf<Sample>(*dst);
    const auto chroma = withChroma ? chroma420Of<Sample>(*dst) : Plane<Sample>{};
    const auto holds = [&](const Image& image, int64_t factor) {
      return holdsLuma<Sample>(image, factor * luma.width, saturate<int>(factor * luma.height)) &&
             holdsPairs<Sample>(image, factor * chroma.width,
                                saturate<int>(factor * chroma.height));
    };
    if (!holds(*dst, 1) || !holds(*src, kFactor)) return RAV_INVALID_ARGUMENT;

    return forEachBand(pel, rowPairBands(pel, luma.height), [&](Rows rows) {
      if constexpr (sizeof(Sample) == 1) {
        for (int y : rows) shrinkFrameRow<kFactor, 1>(luma, planeOf<const Sample>(*src), y);
      } else {
        shrinkWideRows<kFactor, 1>(luma, planeOf<const Sample>(*src), rows);
      }
      if (!withChroma) return;
      const Rows chromaRows{rows.first / 2, (rows.last + 1) / 2};
      if constexpr (sizeof(Sample) == 1) {
        for (int y : chromaRows) {
          shrinkFrameRow<kFactor, 2>(chroma, chroma420Of<const Sample>(*src), y);
        }
      } else {
        shrinkWideRows<kFactor, 2>(chroma, chroma420Of<const Sample>(*src), chromaRows);
      }
    });
  });
}

template <int kFactor>
Status shrinkInSteps(Pel* pel, Image* dst, const Image* src) {
  ScopedImage smaller(dst->env);
  RETURN_IF_FAILED(
      smaller.init(src->width / kFactor & ~1, src->height / kFactor & ~1, src->format));
  RETURN_IF_FAILED(shrink<kFactor>(pel, &smaller, src));
  return Qframe5ImageFunc_shrinkImage(pel, dst, &smaller);
}

}  // namespace
}  // namespace qf

using namespace qf;

RavStatus Qframe5ImageFunc_shrink2(Pel* pel, Image* dst, const Image* src) {
  return shrink<2>(pel, dst, src);
}

RavStatus Qframe5ImageFunc_shrink4(Pel* pel, Image* dst, const Image* src) {
  return shrink<4>(pel, dst, src);
}

RavStatus Qframe5ImageFunc_shrinkImage(Pel* pel, Image* dst, const Image* src) {
  if (!dst || !src || isEmpty(*dst)) return RAV_INVALID_ARGUMENT;
  const int64_t width = dst->width;
  const int64_t height = dst->height;
  if (src->width >= 4 * width && src->height >= 4 * height) return shrinkInSteps<4>(pel, dst, src);
  if (src->width > 2 * width && src->height > 2 * height) return shrinkInSteps<2>(pel, dst, src);
  // Half a frame of an odd size ends in half a chroma pair, which only the resize can make.
  if (src->width == 2 * width && src->height == 2 * height && (width | height) % 2 == 0) {
    return shrink<2>(pel, dst, src);
  }
  ImageProc2 resizer;
  RETURN_IF_FAILED(construct_ImageProc2(&resizer, dst->env));
  RETURN_IF_FAILED(ImageProc2_setPel(&resizer, pel));
  return ImageProc2_resizeImage(&resizer, dst, src);
}
