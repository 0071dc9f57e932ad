/*
 * Resizes plane by plane: once the format pair is accepted, withResizedRows makes the rows, 2:1 or
 * bilinear, and writeRows stores them in bands.
 */
#include "imageproc2/planes.h"
#include "imageproc2/resized_rows.h"

using namespace qf;

namespace {

template <class Sample, int kChannels>
Status resizePlane(const ImageProc2& proc, Plane<Sample> dst, Plane<const Sample> src,
                   ChannelCount<kChannels>, bool half) {
  // Chroma of a one-pixel-wide image can round down to nothing; the bilinear path instead returns
  // RAV_FAILED for it.
  if (dst.empty() && half) return RAV_OK;
  return withResizedRows<kChannels>(
      src, dst.width, dst.height, half,
      [&](const RowSource<Sample>& rows) { return writeRows(proc, dst, rows, [](int) {}); });
}

bool canResizeFrom(ImageFormat dst, ImageFormat src) {
  if (isSemiplanar8(dst)) return isSemiplanar8(src);
  if (isSemiplanar10(dst)) return isSemiplanar10(src);
  if (dst == src) {
    return isUnsignedPlane(dst) || isAnyOf(dst, RAV_FORMAT_INT32, RAV_FORMAT_YUV420_PLANAR);
  }
  // Luma alone, such as UINT8 from 8-bit semi-planar; forEachPlane counts the planes of `dst`, so
  // chroma is never visited.
  return (formatInfo(src).views & kLumaView) && dst == planeFormat(src, 0);
}

}  // namespace

RavStatus ImageProc2_resizeImage(ImageProc2* proc, Image* dst, const Image* src) {
  if (!proc || !dst || !src) return RAV_INVALID_ARGUMENT;
  // Equal sizes only copy, so luma extraction needs a change of size.
  if (haveSameSize(*dst, *src)) {
    return dst->format == src->format ? Image_copy(dst, src) : RAV_UNSUPPORTED;
  }
  if (!canResizeFrom(dst->format, src->format)) return RAV_UNSUPPORTED;

  const bool half = resizesByHalf(*dst, *src);
  return forEachPlane(*dst, *src, [&](const Image& to, const Image& from, int) {
    return withTypedPlanes<true>(to, from, [&](auto toPlane, auto fromPlane, auto channels) {
      return resizePlane(*proc, toPlane, fromPlane, channels, half);
    });
  });
}
