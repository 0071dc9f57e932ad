/*
 * Makes images that refer to a rectangle of another image's pixels, either with all its planes in
 * the same format or with one plane as an image of its own. The area is checked by canView, locate
 * finds the address of its first pixel in a plane, and that address is passed on with the source's
 * pitch. No pixel is copied here, so the source's memory must outlive the view.
 */
#include "image/image_util.h"

using namespace qf;

namespace {

struct Area {
  int32_t x, y, width, height;

  bool empty() const { return width < 1 || height < 1; }
};

bool hasPlane(const Image& image, int index) {
  return image.plane[index] && image.pitch[index] > 0;
}

// The sums are 64 bits wide, since x + width can exceed int32_t. Empty areas pass, even one that
// starts on the far edge, with x equal to the width.
bool canView(const Image* dst, const Image* src, Area area) {
  return dst && src && hasPlane(*src, 0) && area.x >= 0 && area.y >= 0 && area.width >= 0 &&
         area.height >= 0 && int64_t{area.x} + area.width <= src->width &&
         int64_t{area.y} + area.height <= src->height;
}

/// Where plane `index` holds the group of pixel (x, y).
uint8_t* locate(const Image& image, int index, int x, int y) {
  if (!image.plane[index]) return nullptr;
  const PlaneLayout layout = layoutOf(image.format).planes[index];
  // Rounds down to the start of the group. With groups of 2 pixels in 2 bytes and a rowShift of 1,
  // pixel (5, 7) is found at byte 4 of row 3.
  ptrdiff_t offset = ptrdiff_t{x / layout.groupPixels} * layout.groupBytes;
  // Packed Bayer pixels have a byte of their own inside their group.
  if (Image_isBayer10M8L2Packed(image.format)) offset += x % layout.groupPixels;
  return image.plane[index] + ptrdiff_t{y >> layout.rowShift} * image.pitch[index] + offset;
}

/// Views one plane as an image of its own, in `format8` or, for 16-bit samples, in `format16`.
Status viewPlane(Image* dst, const Image* src, Area area, int index, FormatViews kind,
                 ImageFormat format8, ImageFormat format16) {
  if (!canView(dst, src, area)) return RAV_INVALID_ARGUMENT;
  ImagePlanes1 plane{{nullptr}, {src->pitch[index]}};
  // An empty view has a null plane and takes format8 whatever the depth. It is made before the
  // source format is asked whether it offers this kind of view.
  if (area.empty()) return Image_initWithPitch(dst, area.width, area.height, &plane, format8);

  const FormatInfo& info = formatInfo(src->format);
  if (!(info.views & kind)) return RAV_UNSUPPORTED;
  const PlaneLayout layout = info.layout.planes[index];
  // The depth is read from plane 0, because a pair of 8-bit U and V samples also takes 2 bytes.
  const bool deep = info.layout.planes[0].groupBytes == 2;
  plane.plane[0] = locate(*src, index, area.x, area.y);
  return Image_initWithPitch(dst, area.width / layout.groupPixels, area.height >> layout.rowShift,
                             &plane, deep ? format16 : format8);
}

}  // namespace

RavStatus Image_initSubImage(Image* dst, const Image* src, int32_t x, int32_t y, int32_t width,
                             int32_t height) {
  const Area area{x, y, width, height};
  if (!canView(dst, src, area)) return RAV_INVALID_ARGUMENT;
  const FormatInfo& info = formatInfo(src->format);
  ImagePlanes3 planes{{}, {src->pitch[0], src->pitch[1], src->pitch[2]}};
  for (int k = 0; k < info.layout.planeCount(); ++k) {
    // The planes must exist even for an empty area, whose view then gets null pointers.
    if (!hasPlane(*src, k)) return RAV_INVALID_ARGUMENT;
    if (!area.empty()) planes.plane[k] = locate(*src, k, x, y);
  }
  if (!area.empty() && !(info.views & kWholeView)) return RAV_UNSUPPORTED;
  return initOverPlanes(*dst, width, height, planes, src->format);
}

RavStatus Image_initSubImageY(Image* dst, const Image* src, int32_t x, int32_t y, int32_t width,
                              int32_t height) {
  return viewPlane(dst, src, {x, y, width, height}, 0, kLumaView, RAV_FORMAT_UINT8,
                   RAV_FORMAT_UINT16);
}

RavStatus Image_initSubImageU(Image* dst, const Image* src, int32_t x, int32_t y, int32_t width,
                              int32_t height) {
  return viewPlane(dst, src, {x, y, width, height}, 1, kPlanarChromaViews, RAV_FORMAT_UINT8,
                   RAV_FORMAT_UINT16);
}

RavStatus Image_initSubImageV(Image* dst, const Image* src, int32_t x, int32_t y, int32_t width,
                              int32_t height) {
  return viewPlane(dst, src, {x, y, width, height}, 2, kPlanarChromaViews, RAV_FORMAT_UINT8,
                   RAV_FORMAT_UINT16);
}

RavStatus Image_initSubImageUV(Image* dst, const Image* src, int32_t x, int32_t y, int32_t width,
                               int32_t height) {
  return viewPlane(dst, src, {x, y, width, height}, 1, kPairedChromaView, RAV_FORMAT_UINT88,
                   RAV_FORMAT_UINT1616);
}
