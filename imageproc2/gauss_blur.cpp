/*
 * Blurs images with a Gaussian, plane by plane, by one of three routes chosen from sigma: a 7x7
 * filter, a direct convolution with rounded taps, or a pyramid that blurs at half size and
 * enlarges the result. The pyramid falls back on the direct entry point when halving does not
 * apply. Resizing followed by a blur shares these routes, and where it can it feeds resized rows
 * straight into the 7x7 filter, so no resized plane is stored.
 */
#include "imageproc2/blur.h"
#include "imageproc2/gauss7x7.h"
#include "imageproc2/planes.h"
#include "imageproc2/resized_rows.h"
#include "kernels/gauss.h"

using namespace qf;

namespace {

constexpr int kLastTap = 100;

// The pointers are tested before anything reads through them, and a NaN sigma fails the last
// comparison.
bool canBlur(const ImageProc2* proc, const Image* dst, const Image* src, double sigma) {
  return proc && dst && src && haveSameSize(*dst, *src) && dst->format == src->format &&
         sigma >= kMinGaussSigma;
}

// A sigma of 3.0 stays 3.0 on plane 0 and becomes 1.5 on the plane after it.
double sigmaOfPlane(double sigma, int index) { return index == 0 ? sigma : sigma * 0.5; }

/// The 7x7 blur of `src` resized to the size of `dst`, each resized row going straight into the
/// filter. Both are single planes of one format, of different sizes; `half` is how the images
/// that they belong to are resized.
Status blurResized(const ImageProc2& proc, const Image& dst, const Image& src, bool half,
                   double sigma) {
  return withTypedPlanes(dst, src, [&](auto to, auto from, auto channels) {
    constexpr int kChannels = decltype(channels)::value;
    return withResizedRows<kChannels>(from, to.width, to.height, half, [&](const auto& rows) {
      return gauss7x7(proc, to, rows, kChannels, sigma);
    });
  });
}

// `dst` may be `src`: when halving, `dst` is written only by the last step, which reads `half`
// alone.
Status blurThroughPyramid(ImageProc2& proc, Image& dst, const Image& src, double sigma) {
  if (!blursAtHalfSize(sigma, src.width, src.height)) {
    return ImageProc2_gaussBlur(&proc, &dst, &src, sigma);
  }
  ScopedImage half(proc.env);
  // Halves round down to even: 1366x770 gives 682x384. A side below 4 would give 0.
  RETURN_IF_FAILED(half.init(src.width / 2 & ~1, src.height / 2 & ~1, src.format));
  const double halfSigma = halfSizeSigma(sigma);
  if (isSmallGauss(halfSigma)) {
    RETURN_IF_FAILED(blurResized(proc, half, src, resizesByHalf(half, src), halfSigma));
  } else {
    RETURN_IF_FAILED(ImageProc2_resizeImage(&proc, &half, &src));
    RETURN_IF_FAILED(blurThroughPyramid(proc, half, half, halfSigma));
  }
  return blurResized(proc, dst, half, resizesByHalf(dst, half), kSmallGaussSigma);
}

}  // namespace

RavStatus ImageProc2_gaussBlur(ImageProc2* proc, Image* dst, const Image* src, double sigma) {
  if (!canBlur(proc, dst, src, sigma)) return RAV_INVALID_ARGUMENT;
  if (!isUnsignedPlane(src->format) && !isSemiplanar8(src->format)) return RAV_UNSUPPORTED;
  // Later planes get half of sigma, so this one test on the whole sigma holds for them too.
  if (sigma <= kSmallGaussSigma) {
    return forEachPlane(*dst, *src, [&](const Image& to, const Image& from, int index) {
      return gauss7x7(*proc, to, from, sigmaOfPlane(sigma, index));
    });
  }
  // Made once for the whole image, as the chroma taps are derived from the luma ones.
  const FloatTaps lumaTaps = gaussTaps(sigma, src->width, src->height, kLastTap);
  return forEachPlane(*dst, *src, [&](const Image& dstView, const Image& srcView, int index) {
    const Q15Taps taps = index == 0 ? roundedTaps(lumaTaps) : chromaTaps(lumaTaps);
    return withTypedPlanes(dstView, srcView, [&](auto to, auto from, int channels) {
      return convolvePlane(proc->env, proc->pel, to, from, channels, taps);
    });
  });
}

RavStatus ImageProc2_pgaussBlur(ImageProc2* proc, Image* dst, const Image* src, double sigma) {
  if (!canBlur(proc, dst, src, sigma)) return RAV_INVALID_ARGUMENT;
  const ImageFormat format = src->format;
  if (!isUnsignedPlane(format) && !isSemiplanar8(format) && !isSemiplanar10(format)) {
    return RAV_UNSUPPORTED;
  }
  return forEachPlane(*dst, *src, [&](Image& to, const Image& from, int index) {
    return blurThroughPyramid(*proc, to, from, sigmaOfPlane(sigma, index));
  });
}

Status qf::resizeThenBlur(ImageProc2& proc, Image& dst, const Image& src, double sigma) {
  // `dst` stands in for both images because `src` may differ in size here.
  if (!canBlur(&proc, &dst, &dst, sigma)) return RAV_INVALID_ARGUMENT;
  // blurResized needs one format and different sizes, so other pairs are resized in full and then
  // blurred in place. An unsupported format can thus fail after `dst` has been written.
  if (haveSameSize(dst, src) || dst.format != src.format ||
      (!isUnsignedPlane(dst.format) && !isSemiplanar8(dst.format) && !isSemiplanar10(dst.format))) {
    RETURN_IF_FAILED(ImageProc2_resizeImage(&proc, &dst, &src));
    return ImageProc2_pgaussBlur(&proc, &dst, &dst, sigma);
  }
  const bool half = resizesByHalf(dst, src);
  return forEachPlane(dst, src, [&](Image& to, const Image& from, int index) {
    const double planeSigma = sigmaOfPlane(sigma, index);
    // Decided per plane: chroma, with half the sigma, may take the single pass where luma does
    // not.
    if (isSmallGauss(planeSigma) && !isEmpty(to) && !isEmpty(from)) {
      return blurResized(proc, to, from, half, planeSigma);
    }
    RETURN_IF_FAILED(ImageProc2_resizeImage(&proc, &to, &from));
    return blurThroughPyramid(proc, to, to, planeSigma);
  });
}
