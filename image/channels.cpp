/*
 * Reports to callers of the public interface where each channel lies in an interleaved pixel. The
 * checks of the format come before the lookups that search its name, because such a search has no
 * end for a letter that is missing.
 */
#include "image/channels.h"

#include <tuple>

#include "quietframe/image/channels.h"

using namespace qf;

namespace {

RavStatus reportPairOrder(int32_t* y0, int32_t* y1, int32_t* u, int32_t* v, ImageFormat format) {
  // For YUYV this gives 0 and 2 for the two lumas, 1 for U and 3 for V.
  const PairOrder order = yuv422Order(format);
  *y0 = order.leftY;
  *y1 = order.rightY;
  *u = order.u;
  *v = order.v;
  return RAV_OK;
}

}  // namespace

RavStatus ImageYuv422Interleaved_getYuvIndex(int32_t* y0, int32_t* y1, int32_t* u, int32_t* v,
                                             ImageFormat format) {
  if (!Image_isYuv422Interleaved(format)) return RAV_UNSUPPORTED;
  return reportPairOrder(y0, y1, u, v, format);
}

RavStatus ImageYuv10bPacked422Interleaved_getYuvIndex(int32_t* y0, int32_t* y1, int32_t* u,
                                                      int32_t* v, ImageFormat format) {
  if (!Image_isYuv10bPacked422Interleaved(format)) return RAV_UNSUPPORTED;
  return reportPairOrder(y0, y1, u, v, format);
}

RavStatus ImageYuv444Interleaved_getYuvIndex(int32_t* y, int32_t* u, int32_t* v,
                                             ImageFormat format) {
  if (!Image_isYuv444Interleaved(format)) return RAV_UNSUPPORTED;
  // `tuple_cat` turns the array into a tuple, which `std::tie` can be assigned from.
  std::tie(*y, *u, *v) = std::tuple_cat(yuv444Order(format));
  return RAV_OK;
}

RavStatus ImageUint8888_getUint8888Index(int32_t* b, int32_t* g, int32_t* r, int32_t* a,
                                         ImageFormat format) {
  if (!Image_isUint8888(format)) return RAV_UNSUPPORTED;
  std::tie(*r, *g, *b) = std::tuple_cat(uint8888Order(format));
  *a = positionOf('A', format);
  return RAV_OK;
}

RavStatus ImageRgb888_getRgbIndex(const Image* image, int32_t* r, int32_t* g, int32_t* b) {
  // This lookup accepts any format, so it may precede the check; an unsupported one yields three
  // zeros along with the error.
  std::tie(*r, *g, *b) = std::tuple_cat(rgb888Order(image->format));
  return isAnyOf(image->format, RAV_FORMAT_RGB888, RAV_FORMAT_BGR888) ? RAV_OK : RAV_UNSUPPORTED;
}
