#include "imageproc2/gauss7x7.h"
#include "imageproc2/planes.h"
#include "kernels/gauss.h"

using namespace qf;

namespace {

constexpr double kMinSigma = 1e-16;
constexpr int kLastTap = 100;

bool canBlur(const ImageProc2* proc, const Image* dst, const Image* src, double sigma) {
  return proc && dst && src && haveSameSize(*dst, *src) && dst->format == src->format &&
         sigma >= kMinSigma;
}

double sigmaOfPlane(double sigma, int index) { return index == 0 ? sigma : sigma * 0.5; }

Status blurThroughPyramid(ImageProc2& proc, Image& dst, const Image& src, double sigma) {
  if (!blursAtHalfSize(sigma, src.width, src.height)) {
    return ImageProc2_gaussBlur(&proc, &dst, &src, sigma);
  }
  ScopedImage half(proc.env);
  RETURN_IF_FAILED(half.init(src.width / 2 & ~1, src.height / 2 & ~1, src.format));
  RETURN_IF_FAILED(ImageProc2_resizeImage(&proc, &half, &src));
  RETURN_IF_FAILED(blurThroughPyramid(proc, half, half, halfSizeSigma(sigma)));
  RETURN_IF_FAILED(ImageProc2_resizeImage(&proc, &dst, &half));
  return gauss7x7(proc, dst, dst, kSmallGaussSigma);
}

}  // namespace

RavStatus ImageProc2_gaussBlur(ImageProc2* proc, Image* dst, const Image* src, double sigma) {
  if (!canBlur(proc, dst, src, sigma)) return RAV_INVALID_ARGUMENT;
  if (!isUnsignedPlane(src->format) && !isSemiplanar8(src->format)) return RAV_UNSUPPORTED;
  if (sigma <= kSmallGaussSigma) {
    return forEachPlane(*dst, *src, [&](const Image& to, const Image& from, int index) {
      return gauss7x7(*proc, to, from, sigmaOfPlane(sigma, index));
    });
  }
  const FloatTaps lumaTaps = gaussTaps(sigma, src->width, src->height, kLastTap);
  return forEachPlane(*dst, *src, [&](const Image& dstView, const Image& srcView, int index) {
    const Q15Taps taps = index == 0 ? roundedTaps(lumaTaps) : chromaTaps(lumaTaps);
    return withTypedPlanes(dstView, srcView, [&](auto to, auto from, int channels) {
      return convolvePlane(proc->env, bandsOn(proc->pel), to, from, channels, taps);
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
