// The filters that weigh a pixel against the sum of its 3 x 3 neighbourhood.
#include <cstdlib>

#include "imageproc/ring_filter.h"
#include "kernels/simd.h"
#include "quietframe/imageproc/neighbourhood.h"

namespace qf {
namespace {

using Words = hn::Vec<Full<int16_t>>;

// Sums each pixel with its left and right neighbours, repeating the edge pixel beyond either end.
// The width must be at least 1; a single pixel counts three times. Sums reach 765 at most.
void sumAcross(int16_t* out, const uint8_t* in, int width) {
  const Full<int16_t> d;
  const int last = width - 1;
  out[0] = 2 * in[0] + in[std::min(1, last)];
  forEachVector(d, 1, last, [=](int x, auto step) QF_INLINE_LAMBDA {
    const auto at = [=](int k) QF_INLINE_LAMBDA { return step.loadWidened(d, in + x + k); };
    step.store(at(-1) + at(0) + at(1), d, out + x);
  });
  out[last] = 2 * in[last] + in[std::max(last - 1, 0)];
}

/// Writes `result(nine times the pixel, the sum of the nine)`, saturated to a byte.
template <class Result>
Status filterBytes(const ImageProc& proc, const Image& dst, const Image& src, Result result) {
  RETURN_IF_FAILED(checkSamples<uint8_t>(src, dst, src));
  const Plane<const uint8_t> source = planeOf<const uint8_t>(src);
  const auto down = [&](int y, RowWindow<int16_t, 1> window) {
    const Full<int16_t> d;
    const uint8_t* in = source.row(y);
    uint8_t* out = planeOf<uint8_t>(dst).row(y);
    forEachVector(d, source.width, [=](int x, auto step) QF_INLINE_LAMBDA {
      const auto at = [=](int k) QF_INLINE_LAMBDA { return step.load(d, window[k] + x); };
      // Both this and the sum of nine are at most 9 * 255 = 2295, so `result` gets words with
      // ample headroom.
      const Words ninefold = step.loadWidened(d, in + x) * hn::Set(d, 9);
      step.storeNarrowed(result(ninefold, at(-1) + at(0) + at(1)), out + x);
    });
  };
  return filterThroughRing<int16_t, 1>(
      proc, source.height, source.width,
      [&](int16_t* out, int y) { sumAcross(out, source.row(y), source.width); }, down);
}

// The factor is 32768 / 9 cut to 3640, slightly too small, but the rounding of the product makes
// up for it: a flat 255 sums to 2295, and 2295 * 3640 / 32768 = 254.94 gives 255. Nine times any
// byte comes back as that byte.
HWY_INLINE Words ninthOf(Words sum) {
  return hn::MulFixedPoint15(sum, hn::Set(Full<int16_t>(), kQ15One / 9));
}

/// The detail is multiplied by a Q10 amount as (16 detail) * (2 amount) in Q15. An amount too large
/// to be doubled doubles the detail instead; where that saturates, so does the pixel.
template <bool kLargeAmount>
Status sharpen(const ImageProc& proc, const Image& dst, const Image& src, int amount) {
  // An amount of 1024 stands for 1: the factor is 2048, and a detail of 10 becomes 160 * 2048 /
  // 32768 = 10.
  const auto factor = static_cast<int16_t>(kLargeAmount ? amount : 2 * amount);
  return filterBytes(proc, dst, src, [=](Words ninefold, Words sum) QF_INLINE_LAMBDA {
    // The sum contains the pixel itself, so the difference stays within 8 * 255 = 2040 either way,
    // and 16 times that, 32640, just fits a word.
    Words detail = hn::ShiftLeft<4>(ninefold - sum);
    if constexpr (kLargeAmount) detail = hn::SaturatedAdd(detail, detail);
    const Words boost = hn::MulFixedPoint15(detail, hn::Set(Full<int16_t>(), factor));
    // The boost can come close to the limits of a word, so a plain addition could wrap and turn a
    // bright pixel dark. Both operands are on the ninefold scale, hence one division at the end.
    return ninthOf(hn::SaturatedAdd(ninefold, boost));
  });
}

/// Floats must be subtracted in this order, so the ring holds samples instead of sums.
template <class Sample>
Status laplacianOfWideSamples(const ImageProc& proc, const Image& dst, const Image& src) {
  RETURN_IF_FAILED(checkSamples<Sample>(src, dst, src));
  // Must come before the filter runs: `pad` reads the first and last pixels of a row.
  if (isEmpty(src)) return RAV_OK;
  const int width = src.width;
  // Repeats the edge pixels on both sides, so the loop below needs no special case for the first
  // and last columns. Column x of the image sits at index x + 1 of a padded row.
  const auto pad = [&](Sample* out, int y) {
    const Sample* in = planeOf<const Sample>(src).row(y);
    out[0] = in[0];
    std::copy_n(in, width, out + 1);
    out[width + 1] = in[width - 1];
  };
  const auto down = [&](int y, RowWindow<Sample, 1> window) {
    Sample* HWY_RESTRICT out = planeOf<Sample>(dst).row(y);
    for (int x = 0; x < width; ++x) {
      const Sample* above = window[-1] + x;
      const Sample* level = window[0] + x;
      const Sample* below = window[1] + x;
      // Index 1 is the pixel's own column because of the padding. Regrouping the subtractions
      // would change how floats round.
      const auto laplacian = 8 * level[1] - level[0] - level[2] - above[0] - above[1] - above[2] -
                             below[0] - below[1] - below[2];
      // Integers give the magnitude, while floats keep their sign.
      out[x] = static_cast<Sample>(std::is_integral_v<Sample> ? std::abs(laplacian) : laplacian);
    }
  };
  // The ring's rows are two samples longer than the image's, to hold the padding.
  return filterThroughRing<Sample, 1>(proc, src.height, int64_t{width} + 2, pad, down);
}

}  // namespace
}  // namespace qf

using namespace qf;

RavStatus ImageProc_filterAveraging3x3(ImageProc* proc, Image* dst, const Image* src) {
  if (!isLumaPair(*dst, *src)) return RAV_UNSUPPORTED;
  return filterBytes(*proc, *dst, *src, [](Words, Words sum) { return ninthOf(sum); });
}

// An amount of 0 returns the source pixels. Negative amounts smooth: at -1024 the boost cancels
// the detail exactly, which leaves the mean of the nine.
RavStatus ImageProc_filterSharpen(ImageProc* proc, Image* dst, const Image* src, int32_t amount) {
  if (!isLumaPair(*dst, *src) && sharedFormat(*dst, *src) != RAV_FORMAT_YUV420_PLANAR) {
    return RAV_INVALID_ARGUMENT;
  }
  // -32768 would overflow the Q15 product, and gives the same pixels as -32767.
  amount = std::clamp(amount, -INT16_MAX, INT16_MAX);
  // 16383 is the largest amount whose double, 32766, fits a word; from 16384 on, the detail is
  // doubled instead.
  return std::abs(amount) > INT16_MAX / 2 ? sharpen<true>(*proc, *dst, *src, amount)
                                          : sharpen<false>(*proc, *dst, *src, amount);
}

RavStatus ImageProc_filterLaplacian(ImageProc* proc, Image* dst, const Image* src) {
  const ImageProc serial = onCallingThread(*proc);
  const ImageFormat shared = sharedFormat(*dst, *src);
  if (isLumaIntoBytes(*dst, *src) || shared == RAV_FORMAT_YVU420_SEMIPLANAR) {
    // Nine times the pixel less the sum of all nine equals eight times the pixel less its
    // neighbours: a 20 among 10s gives 180 - 100 = 80.
    return filterBytes(serial, *dst, *src,
                       [](Words ninefold, Words sum) { return hn::Abs(ninefold - sum); });
  }
  if (shared == RAV_FORMAT_UINT16) return laplacianOfWideSamples<uint16_t>(serial, *dst, *src);
  if (shared == RAV_FORMAT_FLOAT) return laplacianOfWideSamples<float>(serial, *dst, *src);
  return RAV_INVALID_ARGUMENT;
}
