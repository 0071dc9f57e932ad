/*
 * Fills whole images with one constant pixel. Each public function turns its values into the
 * samples of one repeating group per plane, in memory order, and names a format whose layout
 * stands for its whole family of images. The shared template narrows the samples and walks the
 * planes, and the filler repeats each group over its plane. The image's own format is consulted
 * only where the order of the channels depends on it.
 */
#include "quietframe/image/clear.h"

#include <bit>

#include "image/channels.h"
#include "image/image_util.h"
#include "image/ten_bit.h"
#include "kernels/plane.h"

using namespace qf;

namespace {

/// Repeats `group` over plane `index` of an image that is taken to be of `format`.
void fillPlane(const Image& image, ImageFormat format, int index, const void* group) {
  // The first group is written without looking at the width, so an image without pixels has to
  // leave here.
  if (isEmpty(image)) return;
  const PlaneLayout layout = layoutOf(format).planes[index];
  const auto plane = planeOf<uint8_t>(image, index, static_cast<int>(layout.rowBytes(image.width)),
                                      layout.rows(image.height));
  uint8_t* const firstRow = plane.row(0);
  // The group is written once and then doubled by copying the row's own beginning. Every copy
  // starts at a multiple of the group's size, which keeps the pattern in step: a 3-byte group in a
  // 21-byte row fills 3, 6, 12 and then 21 bytes.
  std::memcpy(firstRow, group, layout.groupBytes);
  for (int filled = layout.groupBytes; filled < plane.width;) {
    // Never more than what is already filled, so source and target of the copy don't overlap.
    const int bytes = std::min(filled, plane.width - filled);
    std::memcpy(firstRow + filled, firstRow, bytes);
    filled += bytes;
  }
  for (int y = 1; y < plane.height; ++y) std::memcpy(plane.row(y), firstRow, plane.width);
}

/// `values` are the samples of one group of each plane, in memory order.
template <class Sample, class... Values>
Status clear(Image* image, ImageFormat format, Values... values) {
  // The cast keeps the low bits of a value that is out of range: for 8-bit samples, 256 becomes 0
  // and -1 becomes 255.
  const Sample samples[] = {static_cast<Sample>(values)...};
  const Sample* group = samples;
  const ImageFormatLayout& layout = layoutOf(format);
  for (int k = 0; k < layout.planeCount(); ++k) {
    fillPlane(*image, format, k, group);
    // The next plane's samples follow directly. For 8-bit semiplanar 4:2:0, plane 0 takes one
    // sample and plane 1 the next two, so the number of values must equal the sum of all groups.
    group += layout.planes[k].groupBytes / sizeof(Sample);
  }
  return RAV_OK;
}

}  // namespace

RavStatus ImageUint8_clear(Image* image, int32_t value) {
  return clear<uint8_t>(image, RAV_FORMAT_UINT8, value);
}

RavStatus ImageUint16_clear(Image* image, int32_t value) {
  return clear<uint16_t>(image, RAV_FORMAT_UINT16, value);
}

RavStatus ImageInt16_clear(Image* image, int32_t value) {
  // Unsigned samples of the same width leave the same bits in memory as signed ones.
  return clear<uint16_t>(image, RAV_FORMAT_INT16, value);
}

RavStatus ImageInt32_clear(Image* image, int32_t value) {
  return clear<uint32_t>(image, RAV_FORMAT_INT32, value);
}

RavStatus ImageFloat_clear(Image* image, float value) {
  // The bits of the float are stored as they are; passing the float itself would convert its value
  // to an integer.
  return clear<uint32_t>(image, RAV_FORMAT_FLOAT, std::bit_cast<uint32_t>(value));
}

RavStatus ImageBayerUnpacked_clear(Image* image, int32_t value) {
  // Every site gets the same value, so one mosaic order stands for all of them.
  return clear<uint16_t>(image, RAV_FORMAT_BAYER16_RGGB, value);
}

RavStatus ImageUint88_clear(Image* image, int32_t a, int32_t b) {
  return clear<uint8_t>(image, RAV_FORMAT_UINT88, a, b);
}

RavStatus ImageUint1616_clear(Image* image, int32_t a, int32_t b) {
  return clear<uint16_t>(image, RAV_FORMAT_UINT1616, a, b);
}

RavStatus ImageRgb565_clear(Image* image, int32_t value) {
  // `value` is a complete 16-bit pixel, already packed by the caller.
  return clear<uint16_t>(image, RAV_FORMAT_RGB565, value);
}

RavStatus ImageRgb888_clear(Image* image, int32_t r, int32_t g, int32_t b) {
  // The group is in memory order, so red and blue change places for BGR.
  if (image->format == RAV_FORMAT_BGR888) std::swap(r, b);
  return clear<uint8_t>(image, RAV_FORMAT_RGB888, r, g, b);
}

RavStatus ImageRgb161616_clear(Image* image, int32_t r, int32_t g, int32_t b) {
  return clear<uint16_t>(image, RAV_FORMAT_RGB161616, r, g, b);
}

RavStatus ImageUint8888_clear(Image* image, int32_t b, int32_t g, int32_t r, int32_t a) {
  const auto [atR, atG, atB] = uint8888Order(image->format);
  // Alpha goes into all four bytes first, and the three colours then overwrite theirs. The byte
  // that is left is alpha's, wherever the format has it: byte 0 for ARGB.
  int32_t pixel[] = {a, a, a, a};
  pixel[atR] = r;
  pixel[atG] = g;
  pixel[atB] = b;
  return clear<uint8_t>(image, RAV_FORMAT_BGRA8888, pixel[0], pixel[1], pixel[2], pixel[3]);
}

RavStatus ImageRgb10bPackedXbgr_clear(Image* image, int32_t b, int32_t g, int32_t r) {
  // Each channel is cut to ten bits before packing, so that a larger value can't spill into its
  // neighbour's bits.
  return clear<uint32_t>(image, RAV_FORMAT_RGB10B_PACKED_LE_XBGR,
                         packXbgr(r & kMax10Bit, g & kMax10Bit, b & kMax10Bit));
}

RavStatus ImageYuv422Interleaved_clear_sub(Image* image, int32_t a, int32_t b, int32_t c,
                                           int32_t d) {
  // The four values are bytes in memory order; matching them to the image's order of Y, U and V is
  // up to the caller.
  return clear<uint8_t>(image, RAV_FORMAT_YUV422_YUYV, a, b, c, d);
}

RavStatus ImageYuv444Interleaved_clear_sub(Image* image, int32_t a, int32_t b, int32_t c) {
  return clear<uint8_t>(image, RAV_FORMAT_YUV444_YUV, a, b, c);
}

RavStatus ImageYuv10bPacked422Interleaved_clear_sub(Image* image, int32_t a, int32_t b, int32_t c,
                                                    int32_t d) {
  for (int32_t* value : {&a, &b, &c, &d}) *value &= kMax10Bit;
  // A word holds three samples and the pattern has four, so it repeats only after twelve samples,
  // which is four words: abc, dab, cda, bcd.
  return clear<uint32_t>(image, RAV_FORMAT_YUV10B_PACKED_LE_422_YUYV, packSamples(a, b, c),
                         packSamples(d, a, b), packSamples(c, d, a), packSamples(b, c, d));
}

RavStatus ImageYuv420Planar_clear(Image* image, int32_t y, int32_t u, int32_t v) {
  return clear<uint8_t>(image, RAV_FORMAT_YUV420_PLANAR, y, u, v);
}

RavStatus ImageYuv422Planar_clear(Image* image, int32_t y, int32_t u, int32_t v) {
  return clear<uint8_t>(image, RAV_FORMAT_YUV422_PLANAR, y, u, v);
}

RavStatus ImageYuv444Planar_clear(Image* image, int32_t y, int32_t u, int32_t v) {
  return clear<uint8_t>(image, RAV_FORMAT_YUV444_PLANAR, y, u, v);
}

RavStatus ImageYuv10b422Planar_clear(Image* image, int32_t y, int32_t u, int32_t v) {
  return clear<uint16_t>(image, RAV_FORMAT_YUV10B422_PLANAR, y, u, v);
}

RavStatus ImageYuv16b422Planar_clear(Image* image, int32_t y, int32_t u, int32_t v) {
  return clear<uint16_t>(image, RAV_FORMAT_YUV16B422_PLANAR, y, u, v);
}

RavStatus ImageYuv16b444Planar_clear(Image* image, int32_t y, int32_t u, int32_t v) {
  return clear<uint16_t>(image, RAV_FORMAT_YUV16B444_PLANAR, y, u, v);
}

RavStatus ImageYuv420Semiplanar_clear(Image* image, int32_t y, int32_t u, int32_t v) {
  // The second plane holds pairs, with `u` in the first byte and `v` in the second.
  return clear<uint8_t>(image, RAV_FORMAT_YUV420_SEMIPLANAR, y, u, v);
}

RavStatus ImageYuv422Semiplanar_clear(Image* image, int32_t y, int32_t u, int32_t v) {
  return clear<uint8_t>(image, RAV_FORMAT_YUV422_SEMIPLANAR, y, u, v);
}

RavStatus ImageYuv10b420Semiplanar_clear(Image* image, int32_t y, int32_t u, int32_t v) {
  // Nothing is masked to ten bits here; the values are only narrowed to 16.
  return clear<uint16_t>(image, RAV_FORMAT_YUV10B420_SEMIPLANAR, y, u, v);
}

RavStatus ImageYuv16b420Semiplanar_clear(Image* image, int32_t y, int32_t u, int32_t v) {
  return clear<uint16_t>(image, RAV_FORMAT_YUV16B420_SEMIPLANAR, y, u, v);
}
