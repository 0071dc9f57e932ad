/*
 * Blurs images with a square box of odd size. Both entry points settle the format and the scaling,
 * then go through blurFirstPlane, which checks the request, picks the sample type and hands the
 * first plane to boxBlurPlane. ImageProc_boxBlur stays on the calling thread, truncates and leaves
 * chroma alone; ImageProc_boxBlur2 uses the proc as given, rounds, and blurs the chroma of
 * semi-planar images after their luma.
 */
#include "imageproc/filter.h"
#include "kernels/box.h"
#include "quietframe/imageproc/box.h"

namespace qf {
namespace {

constexpr BoxScaling kTruncating{.rounds = false};
constexpr BoxScaling kRounding{};
constexpr BoxScaling kRoundingBytes{.firstBits = 10, .secondBits = 20};

bool hasWideSamples(ImageFormat format) {
  return isAnyOf(format, RAV_FORMAT_UINT16, RAV_FORMAT_INT32, RAV_FORMAT_FLOAT);
}

/// Checks the planes of `format`, and blurs the first of them.
Status blurFirstPlane(const ImageProc& proc, const Image& dst, const Image& src, ImageFormat format,
                      int size, BoxScaling scaling) {
  // An even size has no centre sample, so 4 is refused. The limits of the scaling apply to integer
  // samples only.
  if (size < 1 || size % 2 == 0 || (format != RAV_FORMAT_FLOAT && !scaling.serves(size))) {
    return RAV_INVALID_ARGUMENT;
  }
  RETURN_IF_FAILED(checkEqualSizes(format, dst, src));
  const auto blurAs = [&]<class Sample>(Sample) {
    // Group bytes over sample size: the 3 bytes of an RGB888 pixel make 3 channels of uint8_t.
    const int channels = layoutOf(format).planes[0].groupBytes / int{sizeof(Sample)};
    return boxBlurPlane(proc.heap, eighthBandsOn(proc), planeOf<Sample>(dst),
                        planeOf<const Sample>(src), channels, size, scaling);
  };
  if (format == RAV_FORMAT_UINT16) return blurAs(uint16_t{});
  if (format == RAV_FORMAT_INT32) return blurAs(int32_t{});
  if (format == RAV_FORMAT_FLOAT) return blurAs(float{});
  return blurAs(uint8_t{});
}

}  // namespace
}  // namespace qf

using namespace qf;

RavStatus ImageProc_boxBlur(ImageProc* proc, Image* dst, const Image* src, int32_t size) {
  ImageFormat format = sharedFormat(*dst, *src);
  // Treated as UINT8, a semi-planar image has only its luma plane checked and written.
  if (isSemiplanar8(format)) format = RAV_FORMAT_UINT8;
  if (format != RAV_FORMAT_UINT8 && !hasWideSamples(format)) return RAV_INVALID_ARGUMENT;
  return blurFirstPlane(onCallingThread(*proc), *dst, *src, format, size, kTruncating);
}

RavStatus ImageProc_boxBlur2(ImageProc* proc, Image* dst, const Image* src, int32_t size) {
  const ImageFormat format = sharedFormat(*dst, *src);
  if (hasWideSamples(format)) return blurFirstPlane(*proc, *dst, *src, format, size, kRounding);
  if (!isLumaPair(*dst, *src) && !isAnyOf(format, RAV_FORMAT_UINT88, RAV_FORMAT_RGB888)) {
    return RAV_INVALID_ARGUMENT;
  }
  RETURN_IF_FAILED(blurFirstPlane(*proc, *dst, *src, dst->format, size, kRoundingBytes));
  if (!isSemiplanar8(format)) return RAV_OK;
  // U and V alternate within one plane, so they are blurred as 2 channels.
  return boxBlurPlane(proc->heap, eighthBandsOn(*proc), wholeChromaPairsOf<uint8_t>(*dst),
                      wholeChromaPairsOf<const uint8_t>(*src), 2, chromaBoxSize(size), kRounding);
}
