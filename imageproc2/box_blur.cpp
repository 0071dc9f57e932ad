/*
 * Blurs an image with a square box of odd size, plane by plane. The entry point first refuses
 * sizes and format pairs it does not handle, then picks the sample type, channel count and
 * fixed-point scaling for each plane. One template takes it from there: it copies the plane for a
 * box of one sample, and otherwise calls the shared box kernel.
 */
#include "imageproc2/planes.h"
#include "kernels/box.h"

using namespace qf;

namespace {

constexpr BoxScaling kByteScaling{.firstBits = 10, .secondBits = 20};
constexpr BoxScaling kQ15Scaling{};

bool canBlurFrom(ImageFormat dst, ImageFormat src) {
  // Besides its own format, a semiplanar source may be blurred into a single 8-bit plane.
  if (isSemiplanar8(src)) return dst == src || dst == RAV_FORMAT_UINT8;
  return dst == src && isAnyOf(src, RAV_FORMAT_UINT8, RAV_FORMAT_RGB888, RAV_FORMAT_UINT16,
                               RAV_FORMAT_INT32, RAV_FORMAT_FLOAT);
}

template <class Sample>
Status blur(const ImageProc2& proc, const Image& dst, const Image& src, int channels, int size,
            BoxScaling scaling) {
  if (std::is_integral_v<Sample> && !scaling.serves(size)) return RAV_INVALID_ARGUMENT;
  // A running sum of floats would not give the samples back exactly.
  if (size == 1) {
    return forEachBand(proc.pel, src.height, [&](Rows rows) {
      for (const int y : rows) {
        // memmove, because source and destination may be the same rows.
        std::memmove(planeOf<Sample>(dst).row(y), planeOf<const Sample>(src).row(y),
                     sizeof(Sample) * src.width * channels);
      }
    });
  }
  return boxBlurPlane(proc.env, proc.pel, planeOf<Sample>(dst), planeOf<const Sample>(src),
                      channels, size, scaling);
}

}  // namespace

RavStatus ImageProc2_boxBlur(ImageProc2* proc, Image* dst, const Image* src, int32_t size) {
  if (!proc || !dst || !src || isEmpty(*dst)) return RAV_INVALID_ARGUMENT;
  if (!haveSameSize(*dst, *src)) return RAV_UNSUPPORTED;
  // An odd box has a centre sample: a size of 5 reaches 2 to each side.
  if (size < 1 || size % 2 == 0) return RAV_INVALID_ARGUMENT;
  if (!canBlurFrom(dst->format, src->format)) return RAV_UNSUPPORTED;

  return forEachPlane(*dst, *src, [&](const Image& to, const Image& from, int) {
    if (isEmpty(to)) return RAV_OK;
    switch (to.format) {
      case RAV_FORMAT_UINT8:
        return blur<uint8_t>(*proc, to, from, 1, size, kByteScaling);
      case RAV_FORMAT_RGB888:
        return blur<uint8_t>(*proc, to, from, 3, size, kByteScaling);
      case RAV_FORMAT_UINT88:
        // Interleaved chroma has its own box size, so blur() checks that one against the scaling,
        // not the caller's.
        return blur<uint8_t>(*proc, to, from, 2, chromaBoxSize(size), kQ15Scaling);
      case RAV_FORMAT_UINT16:
        return blur<uint16_t>(*proc, to, from, 1, size, kQ15Scaling);
      case RAV_FORMAT_INT32:
        return blur<int32_t>(*proc, to, from, 1, size, kQ15Scaling);
      default:
        return blur<float>(*proc, to, from, 1, size, kQ15Scaling);
    }
  });
}
