/*
 * Fills an image with one constant colour. The entry points choose between fillSingleChannel,
 * which picks the sample type by format, and fillYuv420, which fills luma and chroma planes in
 * turn; both end in fill, which writes rows band by band. The executor they pass down, or its
 * absence, decides where the work runs.
 */
#include "quietframe/imageproc/clear.h"

#include <array>

#include "image/channels.h"
#include "imageproc/operation.h"

namespace qf {
namespace {

/// Without an executor this runs on the calling thread.
template <class Sample>
Status fill(ParallelExecutor* executor, Plane<Sample> plane, std::type_identity_t<Sample> value) {
  if (plane.empty()) return RAV_OK;
  return forEachBand(executor, plane.height, [=](Rows rows) {
    for (const int y : rows) std::fill_n(plane.row(y), plane.width, value);
  });
}

// The cast does not saturate: an int32_t value of 300 becomes 44 in a UINT8 image.
template <class Sample, class Value>
Status fillAs(ParallelExecutor* executor, const Image& image, Value value) {
  RETURN_IF_FAILED(checkSamples<Sample>(image, image));
  return fill(executor, planeOf<Sample>(image), static_cast<Sample>(value));
}

Status fillSingleChannel(ParallelExecutor* executor, const Image& image, int32_t value) {
  switch (image.format) {
    case RAV_FORMAT_UINT8:
      return fillAs<uint8_t>(executor, image, value);
    case RAV_FORMAT_UINT16:
      return fillAs<uint16_t>(executor, image, value);
    case RAV_FORMAT_INT32:
      return fillAs<int32_t>(executor, image, value);
    case RAV_FORMAT_FLOAT:
      return fillAs<float>(executor, image, value);
    default:
      return RAV_INVALID_ARGUMENT;
  }
}

Status fillYuv420(ParallelExecutor* executor, const Image& image, uint8_t y, uint8_t u, uint8_t v) {
  RETURN_IF_FAILED(checkLayout(image.format, image, image));
  const Status luma = fill(executor, planeOf<uint8_t>(image), y);
  if (isSemiplanar8(image.format)) {
    // The braces compile because fill deduces Sample from the plane alone.
    return luma | fill(executor, chroma420Of<std::array<uint8_t, 2>>(image), {u, v});
  }
  const auto uPlane = chroma420Of<uint8_t>(image);
  const auto vPlane = planeOf<uint8_t>(image, 2, uPlane.width, uPlane.height);
  // The | does not short-circuit, so a failure in one plane does not keep the others from being
  // filled.
  return luma | fill(executor, uPlane, u) | fill(executor, vPlane, v);
}

}  // namespace
}  // namespace qf

using namespace qf;

RavStatus ImageProc_clear(ImageProc* proc, Image* image, int32_t y, uint32_t u, uint32_t v) {
  // These formats take their value from y; u and v are ignored.
  if (image->format != RAV_FORMAT_YUV420_PLANAR && !isSemiplanar8(image->format)) {
    return fillSingleChannel(nullptr, *image, y);
  }
  // Black alone goes to the executor; other YUV colours are filled on the calling thread.
  const bool black = y == 0 && u == kNeutralChroma && v == kNeutralChroma;
  return fillYuv420(black ? proc->executor : nullptr, *image, y, u, v);
}

RavStatus ImageProc_clearY(ImageProc* proc, Image* image, int32_t value) {
  // A semi-planar image turns grey: its luma becomes value and its chroma neutral.
  if (!isSemiplanar8(image->format)) return fillSingleChannel(proc->executor, *image, value);
  return fillYuv420(nullptr, *image, value, kNeutralChroma, kNeutralChroma);
}

RavStatus ImageProc_ImageFloat_clearY(ImageProc* proc, Image* image, float value) {
  return fillAs<float>(proc->executor, *image, value);
}
