// The two conversions of RGB161616 change the depth alone, and are in depth.cpp.
#include "quietframe/image/repack.h"

#include "image/areas.h"
#include "image/image_util.h"
#include "image/pixel_vectors.h"

using namespace qf;
using namespace qf::pixels;

namespace {

/// RGB10B_PACKED_LE_XBGR, handled as the four bytes of its words. The high eight bits of blue start
/// at bit 4 of the word, those of green at bit 14 and those of red at bit 24.
struct Xbgr {
  Plane<uint8_t> plane;

  explicit Xbgr(const Image& image) : plane(planeOf<uint8_t>(image)) {}

  // Red fills the top byte of the word, so its rounding bit is bit 7 of the byte below. Green and
  // blue straddle two bytes each.
  template <class Step>
  HWY_INLINE Channels<Bytes> load(int x, int y, Step step) const {
    Bytes v[4];
    step.loadInterleaved(kBytes, plane.row(y) + 4 * x, v[0], v[1], v[2], v[3]);
    return {hn::SaturatedAdd(v[3], hn::ShiftRight<7>(v[2])), roundedByteAt<6>(v[1], v[2]),
            roundedByteAt<4>(v[0], v[1])};
  }

  // The two low bits of each ten-bit channel become 0, so 255 is stored as 1020. Loading it gives
  // 255 again, since the bit that would round it up is 0.
  template <class Step>
  HWY_INLINE void store(int x, int y, Step step, const Channels<Bytes>& c) const {
    const auto& [r, g, b] = c;
    step.storeInterleaved(kBytes, plane.row(y) + 4 * x, hn::ShiftLeft<4>(b),
                          hn::Or(hn::ShiftRight<4>(b), hn::ShiftLeft<6>(g)), hn::ShiftRight<2>(g),
                          r);
  }

  /// The eight bits from bit `kBit` of `low` on, rounded by the bit below them.
  template <int kBit>
  static HWY_INLINE Bytes roundedByteAt(Bytes low, Bytes high) {
    // A ten-bit 514 has 128 in its high eight bits and a 1 below them, which gives 129. For 1023
    // the sum would be 256, and the saturation holds it at 255 instead of wrapping to 0.
    return hn::SaturatedAdd(hn::Or(hn::ShiftRight<kBit>(low), hn::ShiftLeft<8 - kBit>(high)),
                            hn::And(hn::ShiftRight<kBit - 1>(low), hn::Set(kBytes, 1)));
  }
};

// Passes the channels on untouched; order, alpha and lost bits are all a matter of the two
// layouts.
template <class To, class From>
Status repack(To dst, From src, Rect area) {
  return mapPixels(dst, src, area,
                   [](const Channels<Bytes>& c, auto) QF_INLINE_LAMBDA { return c; });
}

}  // namespace

RavStatus ImageYuv420Semiplanar_toYuv422Interleaved(Image* dst, const Image* src) {
  if (!Image_isYuv422Interleaved(dst->format)) return RAV_UNSUPPORTED;
  Rect area = wholeOf(*src);
  // The last group of an odd row needs a right luma sample. If the row has padding, its first byte
  // is taken: with width 5 and pitch 8 the area becomes 6 wide. Otherwise Interleaved422 repeats
  // the last pixel. Either way three groups are written.
  if (src->width % 2 == 1 && src->pitch[0] > src->width) ++area.x1;
  const Interleaved422 to(*dst);
  const LumaPlaneYuv from = semiplanarUv(*src);
  forEachVectorOf(area, 1, [=](int x, int y, auto step) QF_INLINE_LAMBDA {
    // Each chroma row serves two luma rows.
    to.store(x, y, step, {from.loadLuma(x, y, step), from.loadChroma(x, y / 2, step)});
  });
  return RAV_OK;
}

RavStatus ImageYuv422Interleaved_toYuv420Semiplanar(Image* dst, const Image* src) {
  if (!Image_isYuv422Interleaved(src->format)) return RAV_UNSUPPORTED;
  const LumaPlaneYuv to = semiplanarUv(*dst);
  const Interleaved422 from(*src);
  const int lastRow = src->height - 1;
  forEachVectorOf(wholeOf(*src), 1, [=](int x, int y, auto step) QF_INLINE_LAMBDA {
    const LumaAndChroma yuv = from.load(x, y, step);
    to.storeLuma(x, y, step, yuv.luma);
    // Chroma is taken from the odd rows, not averaged. An odd height leaves the last chroma row
    // without an odd source row, so the last row supplies it: with height 5 the chroma comes from
    // rows 1, 3 and 4.
    if (y % 2 == 1 || y == lastRow) to.storeChroma(x, y / 2, step, yuv.chroma);
  });
  return RAV_OK;
}

RavStatus ImageRgb888_toUint8888_withRect(Image* dst, const Image* src, const Rect* rect) {
  // The channel order is derived from this format, so it is checked before uint8888 asks for it.
  if (!Image_isUint8888(dst->format)) return RAV_UNSUPPORTED;
  return repack(uint8888(*dst), Rgb888(*src), *rect);
}

RavStatus ImageRgb888_toUint8888(Image* dst, const Image* src) {
  return onWholeImage(ImageRgb888_toUint8888_withRect, dst, src);
}

// Low bits are cut off without rounding: a grey of 7 becomes red 0, green 1 and blue 0.
RavStatus ImageRgb888_toRgb565_withRect(Image* dst, const Image* src, const Rect* rect) {
  return repack(Rgb565(*dst), Rgb888(*src), *rect);
}

RavStatus ImageRgb888_toRgb565(Image* dst, const Image* src) {
  return onWholeImage(ImageRgb888_toRgb565_withRect, dst, src);
}

RavStatus ImageRgb888_toRgb10bPackedXbgr(Image* dst, const Image* src) {
  return repack(Xbgr(*dst), Rgb888(*src), wholeOf(*src));
}

// Alpha is dropped. The area is that of the source, so the destination must be at least as large.
RavStatus ImageUint8888_toRgb888(Image* dst, const Image* src) {
  return repack(Rgb888(*dst), uint8888(*src), wholeOf(*src));
}

RavStatus ImageUint8888_toRgb565(Image* dst, const Image* src) {
  return repack(Rgb565(*dst), uint8888(*src), wholeOf(*src));
}

// The low bits stay 0 instead of being filled from the high ones, so full white comes out as 248,
// 252, 248.
RavStatus ImageRgb565_toRgb888(Image* dst, const Image* src) {
  return repack(Rgb888(*dst), Rgb565(*src), wholeOf(*src));
}

RavStatus ImageRgb565_toUint8888(Image* dst, const Image* src) {
  if (!Image_isUint8888(dst->format)) return RAV_UNSUPPORTED;
  return repack(uint8888(*dst), Rgb565(*src), wholeOf(*src));
}

// Rounds to eight bits through Xbgr::load, where the conversions from RGB565 merely shift.
RavStatus ImageRgb10bPackedXbgr_toRgb888(Image* dst, const Image* src) {
  return repack(Rgb888(*dst), Xbgr(*src), wholeOf(*src));
}
