// Gaussian blurs of any deviation, directly or through a pyramid.
#include <cstdlib>

#include "imageproc/filter.h"
#include "kernels/gauss.h"
#include "quietframe/imageproc/gaussian.h"
#include "quietframe/imageproc/resize.h"

namespace qf {
namespace {

// ImageProc_gaussBlur2 raises smaller deviations to this value, along with zero, negative ones and
// NaN, so the tap builders get a positive number.
constexpr double kMinSigma = 1e-16;

/// `count` results at one `position` of lines of `length` samples; `lineAt(k)` holds the samples k
/// positions further. The order of the additions depends on which end is near.
template <class LineAt>
void convolveFloats(float* __restrict out, int count, int position, int length,
                    const FloatTaps& taps, LineAt lineAt) {
  // With radius 2 and length 10, positions 0 to 2 count as near the start, 3 to 7 as inner, and 8
  // and 9 as near the end. Position 2 has all its neighbours but still takes the edge path, and
  // the batches in convolveFloatPlane are cut to match.
  const int radius = taps.radius;
  const bool nearStart = position <= radius;
  const bool inner = !nearStart && position + radius < length;
  const int first = inner ? 0 : nearStart ? -radius : radius;
  // The first product overwrites `out`, so the buffer needs no clearing. The later loops only add
  // to it.
  std::transform(lineAt(first), lineAt(first) + count, out,
                 [weight = taps.weights[std::abs(first)]](float in) { return weight * in; });
  if (inner) {
    // The taps are symmetric, so the two samples at distance k are added first and share one
    // multiplication.
    for (int k = 1; k <= radius; ++k) {
      const float* before = lineAt(-k);
      const float* after = lineAt(k);
      for (int i = 0; i < count; ++i) out[i] += taps.weights[k] * (before[i] + after[i]);
    }
    return;
  }
  // The sum starts at the far neighbour beyond the near edge and moves inward: from -radius up
  // near the start, from +radius down near the end. Float addition is not associative, so another
  // order could change the last bits of the result.
  for (int k = 1 - radius; k <= radius; ++k) {
    const float* line = lineAt(nearStart ? k : -k);
    for (int i = 0; i < count; ++i) out[i] += taps.weights[std::abs(k)] * line[i];
  }
}

Status convolveFloatPlane(const ImageProc& proc, Plane<float> dst, Plane<const float> src,
                          const FloatTaps& taps) {
  const int width = src.width;
  const auto across = [&](float* out, int y) {
    // All inner columns go at once.
    for (int x = 0, count = 0; x < width; x += count) {
      // For width 10 and radius 2, columns 0 to 2 go singly, then x = 3 takes max(10 - 2 - 3, 1) =
      // 5 columns at once, and columns 8 and 9 go singly again. The lower bound of 1 keeps the
      // loop moving near the right edge and in rows too narrow for inner columns.
      count = x > taps.radius ? std::max(width - taps.radius - x, 1) : 1;
      convolveFloats(out + x, count, x, width, taps,
                     [&](int k) { return src.row(y) + std::clamp(x + k, 0, width - 1); });
    }
  };
  const auto down = [&](Plane<const float> temp, Rows rows) {
    for (const int y : rows) {
      convolveFloats(dst.row(y), width, y, src.height, taps,
                     [&](int k) { return temp.clampedRow(y + k); });
    }
  };
  return runTwoPasses<float>(proc.heap, eighthBandsOn(proc), width, src.height, src.height, across,
                             down);
}

// The caller has checked formats, sizes and planes. Float planes use the taps as they are, integer
// planes use rounded ones, and `dst.format` decides how many planes are written.
Status blurInTwoPasses(const ImageProc& proc, const Image& dst, const Image& src, double sigma) {
  const FloatTaps taps = gaussTaps(sigma, dst.width, dst.height, kMaxGaussRadius);
  if (dst.format == RAV_FORMAT_FLOAT) {
    return convolveFloatPlane(proc, planeOf<float>(dst), planeOf<const float>(src), taps);
  }
  const auto bands = eighthBandsOn(proc);
  if (dst.format == RAV_FORMAT_UINT16) {
    return convolvePlane(proc.heap, bands, planeOf<uint16_t>(dst), planeOf<const uint16_t>(src), 1,
                         roundedTaps(taps));
  }
  // Interleaved channels are filtered apart by stepping a whole group of bytes. A UINT8 result
  // from a semi-planar source ends after this pass, as only its luma is wanted.
  RETURN_IF_FAILED(convolvePlane(
      proc.heap, bands, planeOf<uint8_t>(dst), planeOf<const uint8_t>(src),
      layoutOf(dst.format).planes[0].groupBytes, roundedTaps(taps), PairExcess::kSaturated));
  if (!isSemiplanar8(dst.format)) return RAV_OK;
  return convolvePlane(proc.heap, bands, wholeChromaPairsOf<uint8_t>(dst),
                       wholeChromaPairsOf<const uint8_t>(src), 2, chromaTaps(taps));
}

using Blur = Status (*)(ImageProc*, Image*, const Image*, double);
using View = Status (*)(Image&, const Image&);

// Runs `blur` on one part of both images, seen through `view`. The sizes are compared again
// because the views come from two separate images, and an empty part counts as done, so `blur`
// gets no empty image from here.
Status blurView(Blur blur, View view, ImageProc* proc, const Image& dst, const Image& src,
                double sigma) {
  Image from{};
  Image to{};
  RETURN_IF_FAILED(view(from, src));
  RETURN_IF_FAILED(view(to, dst));
  if (!haveSameSize(to, from)) return RAV_INVALID_ARGUMENT;
  return isEmpty(from) ? RAV_OK : blur(proc, &to, &from, sigma);
}

// The luma goes first, then the function calls itself on the chroma pairs with half the deviation,
// since they have half the resolution. The recursion relies on that view not being semi-planar
// itself.
Status blurWithSevenTaps(ImageProc* proc, Image* dst, const Image* src, double sigma) {
  if (dst->format == RAV_FORMAT_UINT16) {
    return ImageProc_filterGaussianBlur7x7_uint16(proc, dst, src, sigma);
  }
  if (dst->format == RAV_FORMAT_UINT88) {
    return ImageProc_filterGaussianBlur7x7_uint88(proc, dst, src, sigma);
  }
  RETURN_IF_FAILED(ImageProc_filterGaussianBlur7x7_uint8(proc, dst, src, sigma));
  if (!isSemiplanar8(dst->format)) return RAV_OK;
  return blurView(blurWithSevenTaps, viewChromaPairs, proc, *dst, *src, sigma * 0.5);
}

// Each level halves the image, blurs the half in place through the next level and enlarges the
// result into `dst`. `src` is not read after the first resize, which is what lets the recursive
// call pass `half` as both images.
Status blurThroughPyramid(ImageProc* proc, Image* dst, const Image* src, double sigma) {
  if (!blursAtHalfSize(sigma, src->width, src->height)) {
    return ImageProc_gaussBlur2(proc, dst, src, sigma);
  }
  ScopedImage half(proc->heap);
  RETURN_IF_FAILED(half.init(src->width / 2, src->height / 2, src->format));
  RETURN_IF_FAILED(ImageProc_resizeImage(proc, &half, src));
  RETURN_IF_FAILED(blurThroughPyramid(proc, &half, &half, halfSizeSigma(sigma)));
  RETURN_IF_FAILED(ImageProc_resizeImage(proc, dst, &half));
  // A light blur in place smooths the enlarged result. Its deviation is exactly the limit in
  // ImageProc_gaussBlur2, so formats with a seven-tap filter take that path.
  return ImageProc_gaussBlur2(proc, dst, dst, kSmallGaussSigma);
}

}  // namespace
}  // namespace qf

using namespace qf;

RavStatus ImageProc_gaussBlur2(ImageProc* proc, Image* dst, const Image* src, double sigma) {
  const ImageFormat format = sharedFormat(*dst, *src);
  const bool hasSevenTapFilter =
      isLumaPair(*dst, *src) || isAnyOf(format, RAV_FORMAT_UINT16, RAV_FORMAT_UINT88);
  if (!hasSevenTapFilter && !isAnyOf(format, RAV_FORMAT_RGB888, RAV_FORMAT_FLOAT)) {
    return RAV_INVALID_ARGUMENT;
  }
  RETURN_IF_FAILED(checkEqualSizes(dst->format, *dst, *src));
  if (isEmpty(*src)) return RAV_OK;
  // The negated comparison also catches NaN, which `sigma < kMinSigma` would let through.
  if (!(sigma >= kMinSigma)) sigma = kMinSigma;
  return hasSevenTapFilter && sigma <= kSmallGaussSigma ? blurWithSevenTaps(proc, dst, src, sigma)
                                                        : blurInTwoPasses(*proc, *dst, *src, sigma);
}

// The format of `src` picks the path: planar and semi-planar images go plane by plane, others
// whole. A failure stops the sequence, so `dst` may then hold blurred luma beside untouched
// chroma.
RavStatus ImageProc_pgaussBlur(ImageProc* proc, Image* dst, const Image* src, double sigma) {
  if (!haveSameSize(*dst, *src)) return RAV_INVALID_ARGUMENT;
  if (isEmpty(*src)) return RAV_OK;
  const bool planar = isAnyOf(src->format, RAV_FORMAT_YUV420_PLANAR, RAV_FORMAT_YUV422_PLANAR);
  if (!planar && !isSemiplanar8(src->format)) return blurThroughPyramid(proc, dst, src, sigma);

  const auto blurPlane = [&](View view, double planeSigma) {
    return blurView(blurThroughPyramid, view, proc, *dst, *src, planeSigma);
  };
  RETURN_IF_FAILED(blurPlane(viewLuma, sigma));
  // A deviation of 4 luma pixels becomes 2 chroma samples.
  if (!planar) return blurPlane(viewChromaPairs, sigma * 0.5);
  RETURN_IF_FAILED(blurPlane(viewU, sigma * 0.5));
  return blurPlane(viewV, sigma * 0.5);
}
