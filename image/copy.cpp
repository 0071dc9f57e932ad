/*
 * Copies the pixels of a whole image or of a rectangle, plane by plane as raw bytes, without
 * converting the format. The partial copy narrows both images to sub-images and hands them to the
 * whole copy, which makes the final checks on size, format and planes. A destination that is not
 * external is initialised anew to fit the source, while an external one has to match already.
 */
#include "image/image_util.h"
#include "kernels/plane.h"

using namespace qf;

namespace {

bool hasAllPlanes(const Image& image) {
  const int count = layoutOf(image.format).planeCount();
  return count > 0 && std::find(image.plane, image.plane + count, nullptr) == image.plane + count;
}

}  // namespace

RavStatus Image_copy(Image* dst, const Image* src) {
  if (!dst || !src) return RAV_INVALID_ARGUMENT;
  // Equal first planes count as the same image, so two images without planes succeed too.
  if (dst->plane[0] == src->plane[0]) return RAV_OK;
  if (isEmpty(*src) || !hasAllPlanes(*src)) return RAV_INVALID_ARGUMENT;
  if (!dst->external) {
    RETURN_IF_FAILED(Image_init(dst, src->width, src->height, nullptr, src->format));
  } else if (!haveSameSize(*dst, *src) || dst->format != src->format || !hasAllPlanes(*dst)) {
    return RAV_INVALID_ARGUMENT;
  }

  const ImageFormatLayout& layout = layoutOf(src->format);
  for (int k = 0; k < layout.planeCount(); ++k) {
    const int bytes = static_cast<int>(layout.planes[k].rowBytes(src->width));
    const int rows = layout.planes[k].rows(src->height);
    copyPlane(planeOf<uint8_t>(*dst, k, bytes, rows), planeOf<const uint8_t>(*src, k, bytes, rows));
  }
  return RAV_OK;
}

RavStatus Image_partialCopy(Image* dst, const Image* src, int32_t x, int32_t y, const Rect* rect) {
  if (!dst || !src || !rect) return RAV_INVALID_ARGUMENT;
  if (dst->plane[0] == src->plane[0]) return RAV_OK;
  if (rect->x1 <= rect->x0 || rect->y1 <= rect->y0) return RAV_OK;

  const ImageFormatLayout& layout = layoutOf(dst->format);
  const auto onGrid = [&](int32_t column, int32_t row) {
    return column % layout.alignX == 0 && row % layout.alignY == 0;
  };
  if (layout.planeCount() == 0 || !onGrid(x, y) || !onGrid(rect->x0, rect->y0)) {
    return RAV_INVALID_ARGUMENT;
  }

  // The differences need 64 bits: from -2000000000 to 2000000000 is 4000000000, which then
  // saturates to 2147483647.
  const int32_t width = saturate<int32_t>(int64_t{rect->x1} - rect->x0);
  const int32_t height = saturate<int32_t>(int64_t{rect->y1} - rect->y0);
  Image to{};
  Image from{};
  RETURN_IF_FAILED(Image_initSubImage(&to, dst, x, y, width, height));
  RETURN_IF_FAILED(Image_initSubImage(&from, src, rect->x0, rect->y0, width, height));
  return Image_copy(&to, &from);
}
