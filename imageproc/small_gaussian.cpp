/*
 * Blurs 8-bit and 16-bit images with small separable Gaussians in Q15. The taps are computed once
 * per call; a ring then hands rows of the pass across to the pass down, which writes the
 * destination. Bytes keep five fraction bits between the passes, while 16-bit samples are brought
 * back to whole numbers after each. In both passes, groups of eight columns and the columns
 * outside them round differently, so moving a boundary between them changes pixels.
 */
#include "imageproc/small_gaussian.h"

#include "foundation/math/arm_semantics.h"
#include "imageproc/ring_filter.h"
#include "kernels/gauss.h"
#include "quietframe/imageproc/gaussian.h"

namespace qf {

// The radius may be at most 3, the last index of the array; entries beyond the radius stay zero.
// Counting both sides, the taps add up to exactly 32768.
SmallTaps<int16_t> smallGaussianTaps(int radius, double sigma) {
  SmallTaps<double> weights{};
  for (int k = 0; k <= radius; ++k) {
    weights[k] = gaussianWeight(k, sigma);
  }
  // Runs over both sides, so each weight but the centre's counts twice.
  double sum = 0;
  for (int k = -radius; k <= radius; ++k) sum += weights[std::abs(k)];

  // The centre takes up the rounding of the others.
  SmallTaps<int16_t> taps{};
  int centre = kQ15One;
  for (int k = 1; k <= radius; ++k) {
    // With a radius of 1 and weights 1 and 0.5, the sum is 2 and this tap is 0.5 * 32768 / 2 =
    // 8192, which leaves 32768 - 2 * 8192 = 16384 for the centre.
    taps[k] = static_cast<int16_t>(toInt32(weights[k] * kQ15One / sum + 0.5));
    centre -= 2 * taps[k];
  }
  taps[0] = static_cast<int16_t>(centre);
  return taps;
}

namespace {

// `count` is in samples, not pixels: neighbours above and below share an offset, so interleaved
// channels need no care here.
void blurBytesDown(uint8_t* out, RowWindow<int16_t, 3> window, int count, SmallTaps<int16_t> taps) {
  const int grouped = count / kGroupWidth * kGroupWidth;
  const Full<int16_t> d;
  forEachVector(d, grouped, [=](int x, auto step) QF_INLINE_LAMBDA {
    const auto at = [=](int k) QF_INLINE_LAMBDA { return step.load(d, window[k] + x); };
    const auto term = [=](auto samples, int k) QF_INLINE_LAMBDA {
      return hn::MulFixedPoint15(samples, hn::Set(d, taps[k]));
    };
    // Each product has already been rounded to Q5 on its own; this shift drops only the fraction
    // bits left from the first pass.
    step.storeNarrowed(roundingShift<kFineBits>(sumOfTerms<3>(at, term)), out + x);
  });
  for (int x = grouped; x < count; ++x) {
    // One shift removes the 15 bits of the taps and the 5 of the samples: a flat 100 arrives as
    // 3200, and 3200 * 32768 >> 20 is 100 again.
    out[x] = roundedSum<3, 15 + kFineBits>([=](int k) { return window[k][x]; }, taps);
  }
}

template <int kChannels>
Status blurBytes(const ImageProc& proc, const Image& dst, const Image& src, double sigma) {
  RETURN_IF_FAILED(checkSamples<uint8_t, kChannels>(src, dst, src));
  const SmallTaps<int16_t> taps = smallGaussianTaps(3, sigma);
  return filterThroughRing<int16_t, 3>(
      proc, src.height, int64_t{kChannels} * src.width,
      [&](int16_t* out, int y) {
        blurBytesAcross<kChannels>(out, planeOf<const uint8_t>(src).row(y), src.width, taps);
      },
      [&](int y, RowWindow<int16_t, 3> window) {
        blurBytesDown(planeOf<uint8_t>(dst).row(y), window, kChannels * src.width, taps);
      });
}

/// The groups' form for 16-bit samples, in both passes: `rowAt(k)` holds the neighbours at `k`.
template <int kRadius, class RowAt>
void truncateWords(uint16_t* out, RowAt rowAt, int begin, int end, SmallTaps<uint16_t> taps) {
  const Full<uint32_t> d;
  forEachVector(d, begin, end, [=](int x, auto step) QF_INLINE_LAMBDA {
    const auto at = [=](int k) QF_INLINE_LAMBDA { return step.loadWidened(d, rowAt(k) + x); };
    const auto term = [=](auto samples, int k) QF_INLINE_LAMBDA {
      // Every term loses its fraction separately. For a flat 1 with taps 16384 and 8192, both
      // terms become 0 and so does the sum, where `roundedSum` would give 1.
      return hn::ShiftRight<15>(samples * hn::Set(d, taps[k]));
    };
    step.storeNarrowed(sumOfTerms<kRadius>(at, term), out + x);
  });
}

template <int kRadius>
Status blurWords(const ImageProc& proc, const Image& dst, const Image& src, double sigma) {
  RETURN_IF_FAILED(checkSamples<uint16_t>(src, dst, src));
  SmallTaps<uint16_t> taps;
  // The conversion to unsigned turns a centre stored as -32768 back into 32768, which the 32-bit
  // products here need as a positive factor.
  std::ranges::copy(smallGaussianTaps(kRadius, sigma), taps.begin());
  const int width = src.width;

  const auto across = [&](uint16_t* out, int y) {
    const uint16_t* in = planeOf<const uint16_t>(src).row(y);
    const int begin = std::min(kRadius + 1, width);
    // For a radius of 3 and a width of 41, the groups begin at 4 and end at 36. A width of 16 or
    // less has no groups, and `roundAcross` takes the whole row.
    const int end = endOfGroups(kRadius, width, kPlaneGroupMargin);
    roundAcross<kRadius, 15, 1>(out, in, 0, begin, width, taps);
    truncateWords<kRadius>(
        out, [=](int k) { return in + k; }, begin, end, taps);
    roundAcross<kRadius, 15, 1>(out, in, end, width, width, taps);
  };
  const auto down = [&](int y, RowWindow<uint16_t, kRadius> window) {
    uint16_t* out = planeOf<uint16_t>(dst).row(y);
    // Reading down needs no margin at the sides, so the groups start at column 0 and only the
    // remainder of the width by eight is left over.
    const int grouped = width / kGroupWidth * kGroupWidth;
    truncateWords<kRadius>(
        out, [=](int k) { return window[k]; }, 0, grouped, taps);
    for (int x = grouped; x < width; ++x) {
      // As the taps add up to 32768, the sum is at most 65535 * 32768 = 2147450880, which still
      // fits an int32_t.
      out[x] = roundedSum<kRadius, 15>([=](int k) { return window[k][x]; }, taps);
    }
  };
  return filterThroughRing<uint16_t, kRadius>(proc, src.height, width, across, down);
}

ImageProc withWorkingExecutor(const ImageProc& proc) {
  return taskCount(proc) < 1 ? onCallingThread(proc) : proc;
}

}  // namespace
}  // namespace qf

using namespace qf;

void ImageProc_calcGaussianTaps(int16_t* taps, const int32_t* size, double sigma) {
  // A size that is even or outside 1..7 leaves `taps` untouched, and the caller gets no sign of
  // it.
  if (*size < 1 || *size > 7 || *size % 2 == 0) return;
  const int radius = *size / 2;
  const SmallTaps<int16_t> half = smallGaussianTaps(radius, sigma);
  // Mirrors the half kernel: a size of 5 writes the taps for distances 2, 1, 0, 1, 2.
  for (int k = -radius; k <= radius; ++k) taps[radius + k] = half[std::abs(k)];
}

RavStatus ImageProc_filterGaussianBlur7x7_uint8(ImageProc* proc, Image* dst, const Image* src,
                                                double sigma) {
  return blurBytes<1>(*proc, *dst, *src, sigma);
}

RavStatus ImageProc_filterGaussianBlur7x7_uint88(ImageProc* proc, Image* dst, const Image* src,
                                                 double sigma) {
  return blurBytes<2>(*proc, *dst, *src, sigma);
}

RavStatus ImageProc_filterGaussianBlur7x7_uint16(ImageProc* proc, Image* dst, const Image* src,
                                                 double sigma) {
  return blurWords<3>(*proc, *dst, *src, sigma);
}

RavStatus ImageProc_filterGaussianBlur5x5_uint16(ImageProc* proc, Image* dst, const Image* src,
                                                 double sigma) {
  return blurWords<2>(withWorkingExecutor(*proc), *dst, *src, sigma);
}

RavStatus ImageProc_filterGaussianBlur3x3_uint16(ImageProc* proc, Image* dst, const Image* src,
                                                 double sigma) {
  return blurWords<1>(withWorkingExecutor(*proc), *dst, *src, sigma);
}
