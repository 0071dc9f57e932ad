// What the filters share: their pairs of formats, their planes, and where they run.
#pragma once

#include "imageproc/operation.h"
#include "quietframe/foundation/raw_double.h"

namespace qf {

/// The format of both images, or RAV_FORMAT_NONE when they differ.
inline ImageFormat sharedFormat(const Image& dst, const Image& src) {
  return dst.format == src.format ? src.format : ImageFormat{RAV_FORMAT_NONE};
}

/// UINT8 from UINT8, or from the luma of a semi-planar image.
inline bool isLumaIntoBytes(const Image& dst, const Image& src) {
  return dst.format == RAV_FORMAT_UINT8 &&
         (src.format == RAV_FORMAT_UINT8 || isSemiplanar8(src.format));
}

/// The same, or two semi-planar images of one format.
inline bool isLumaPair(const Image& dst, const Image& src) {
  return isLumaIntoBytes(dst, src) || isSemiplanar8(sharedFormat(dst, src));
}

/// In pixels, rounded down. The sum of the squares has 32 bits.
inline int diagonalOf(const Image& image) {
  return isqrt(
      wrappingAdd(wrappingMul(image.width, image.width), wrappingMul(image.height, image.height)));
}

/// RAV_INVALID_ARGUMENT unless both images have the same size, and the planes of `format`.
inline Status checkEqualSizes(ImageFormat format, const Image& dst, const Image& src) {
  return haveSameSize(dst, src) ? checkLayout(format, src, dst, src) : RAV_INVALID_ARGUMENT;
}

/// The chroma pairs of a 4:2:0 semi-planar image, without the last column and row of an odd size.
template <class Sample>
Plane<Sample> wholeChromaPairsOf(const Image& image) {
  return planeOf<Sample>(image, 1, image.width / 2, image.height / 2);
}

/// The same object without its executor.
inline ImageProc onCallingThread(const ImageProc& proc) { return {proc.heap, nullptr}; }

/// The object's executor, which cuts a height into eighthBands.
inline TaskRunner eighthBandsOn(const ImageProc& proc) {
  return TaskRunner(proc.executor).cuttingBy(eighthBands);
}

}  // namespace qf
