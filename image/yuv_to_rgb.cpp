/*
 * Converts YUV pictures to RGB with 8 bits per channel, a vector of pixels at a time. The public
 * functions wrap the source in a reader and dst in a writer for their layouts, then call
 * decode420, decode422 or decode444, depending on how pixels share chroma. These turn chroma into
 * offsets for red, green and blue, which colourOf combines with luma. The 4:2:0 path uses 7-bit
 * weights and the other two 15-bit ones, so the same colour may come out slightly different.
 * Interleaved 4:4:4 can also be scaled while it is read.
 */
#include "quietframe/image/yuv_to_rgb.h"

#include "image/areas.h"
#include "image/bt601.h"
#include "image/image_util.h"

using namespace qf;
using namespace qf::pixels;

namespace {

// The weights are in 128ths, so 179 stands for about 1.40. A centred v of 100 gives 17900, which
// rounds to a red offset of 140. The largest product, -128 * 227 = -29056, still fits into a
// signed 16-bit lane; larger weights might not.
HWY_INLINE Offsets offsetsQ7(const Chroma& chroma) {
  const Channels<Pairs> uv = centred(chroma);
  return {roundingShift<7>(weightedSum<Weights{0, 179}>(uv)),
          roundingShift<7>(weightedSum<Weights{-44, -91}>(uv)),
          roundingShift<7>(weightedSum<Weights{227, 0}>(uv))};
}

HWY_INLINE Offsets offsetsQ15(const Chroma& chroma) {
  const Channels<Pairs> uv = centred(chroma);
  // weightedSumQ15 rounds down. Green uses negated weights and negates the result back, so it
  // rounds up: -34.4 becomes -34 and not -35.
  return {weightedSumQ15<kToRed>(uv), hn::Neg(weightedSumQ15<-kToGreen>(uv)),
          weightedSumQ15<kToBlue>(uv)};
}

/// `area` starts on a chroma block.
template <class To>
Status decode420(To dst, LumaPlaneYuv src, Rect area) {
  // Goes two rows at a time, as both use chroma row y / 2. From an odd y such as 3, rows 3 and 4
  // would share chroma row 1, although row 4 belongs to chroma row 2.
  forEachVectorOf(area, 2, [=](int x, int y, auto step) QF_INLINE_LAMBDA {
    const Offsets offsets = offsetsQ7(src.loadChroma(x, y / 2, step));
    // One chroma sample serves two pixels side by side, so the left and right offsets are the
    // same.
    const Channels<Correction> shared = corrections(offsets, offsets);
    dst.store(x, y, step, colourOf(src.loadLuma(x, y, step), shared));
    // With an odd height the last pass has a single row.
    if (y + 1 < area.y1) dst.store(x, y + 1, step, colourOf(src.loadLuma(x, y + 1, step), shared));
  });
  return RAV_OK;
}

// Rows are handled one by one, since in 4:2:2 each has chroma of its own.
template <class To, class From>
Status decode422(To dst, From src, Rect area) {
  return mapPixels(dst, src, area, [](const LumaAndChroma& yuv, auto) QF_INLINE_LAMBDA {
    const Offsets offsets = offsetsQ15(yuv.chroma);
    return colourOf(yuv.luma, corrections(offsets, offsets));
  });
}

template <class From>
Status decode444(Rgb888 dst, From src, Rect area) {
  return mapPixels(dst, src, area, [](const Channels<Bytes>& yuv, auto) QF_INLINE_LAMBDA {
    const auto& [luma, u, v] = yuv;
    // Each pixel has its own chroma here. The offsets are worked out in two parts, because a
    // vector holds half as many 16-bit lanes as bytes.
    return colourOf(luma, corrections(offsetsQ15({leftOf(u), leftOf(v)}),
                                      offsetsQ15({rightOf(u), rightOf(v)})));
  });
}

/// Interleaved pixels as they look at another size, by nearest neighbour.
struct Scaled {
  Interleaved<3> source;
  // The size the source appears to have, not its own. Both must be positive, as load divides by
  // them.
  int64_t width, height;

  template <class Step>
  HWY_INLINE Channels<Bytes> load(int x, int y, Step step) const {
    const Plane<uint8_t>& plane = source.plane;
    // The product is 64 bits wide to avoid overflow. For y below height the quotient stays below
    // plane.height: 4 rows seen as 8 turn row 5 into 4 * 5 / 8 = 2.
    const uint8_t* const row = plane.row(static_cast<int>(int64_t{plane.height} * y / height));
    uint8_t gathered[3 * kLanes<Full<uint8_t>>];
    // Gathers just step.count pixels, so a shorter last step does not read beyond the row.
    for (int i = 0; i < step.count; ++i) {
      std::memcpy(gathered + 3 * i, row + 3 * (int64_t{plane.width} * (x + i) / width), 3);
    }
    // The gathered pixels act as a plane with one row, so the ordinary loader can split them into
    // channels.
    return Interleaved<3>{{gathered}, source.order}.load(0, 0, step);
  }
};

}  // namespace

RavStatus ImageYuv444Interleaved_toRgb888_withRect(Image* dst, const Image* src, const Rect* rect) {
  if (!Image_isYuv444Interleaved(src->format)) return RAV_UNSUPPORTED;
  const auto [x0, y0, x1, y1] = rect ? *rect : wholeOf(*src);
  // The source is seen at dst's size. A zero width or height in dst is replaced by that of the
  // rect.
  const int64_t width = dst->width != 0 ? dst->width : int64_t{x1} - x0;
  const int64_t height = dst->height != 0 ? dst->height : int64_t{y1} - y0;
  if (width < 1 || height < 1) return RAV_FAILED;
  // An empty rect succeeds before its bounds or the planes are looked at.
  if (x1 <= x0 || y1 <= y0) return RAV_OK;
  // The rect is in the coordinates of the scaled picture, so it is held against width and height
  // and not against src's size.
  if (x0 < 0 || y0 < 0 || x1 > width || y1 > height || !dst->plane[0] || !src->plane[0] ||
      isEmpty(*src)) {
    return RAV_INVALID_ARGUMENT;
  }

  const Interleaved<3> source = interleaved444(*src);
  // Writing starts at dst's top-left corner, while Shifted carries x0 and y0 for the reads.
  const Rect area{0, 0, x1 - x0, y1 - y0};
  // At equal sizes the source is read directly, which spares the gathering of single pixels.
  if (width == src->width && height == src->height) {
    return decode444(Rgb888(*dst), Shifted<Interleaved<3>>{source, x0, y0}, area);
  }
  return decode444(Rgb888(*dst), Shifted<Scaled>{{source, width, height}, x0, y0}, area);
}

// rect must not be null. It goes through snapToBlocks because decode420 needs an area that starts
// on a chroma block.
RavStatus ImageYuv420Planar_toRgb888_withRect(Image* dst, const Image* src, Rect* rect) {
  return decode420(Rgb888(*dst), planar(*src), snapToBlocks(*rect, *dst));
}

RavStatus ImageYuv420Planar_toRgb888(Image* dst, const Image* src) {
  return onWholeImage(ImageYuv420Planar_toRgb888_withRect, dst, src);
}

RavStatus ImageYuv420Planar_toUint8888(Image* dst, const Image* src) {
  if (!Image_isUint8888(dst->format)) return RAV_UNSUPPORTED;
  // The whole picture starts at (0, 0), which is on a chroma block, so no snapping is needed.
  return decode420(uint8888(*dst), planar(*src), wholeOf(*src));
}

RavStatus ImageYuv420Semiplanar_toRgb888_withRect(Image* dst, const Image* src, Rect* rect) {
  return decode420(Rgb888(*dst), semiplanarUv(*src), snapToBlocks(*rect, *dst));
}

RavStatus ImageYuv420Semiplanar_toRgb888(Image* dst, const Image* src) {
  return onWholeImage(ImageYuv420Semiplanar_toRgb888_withRect, dst, src);
}

RavStatus ImageYuv420Semiplanar_toUint8888_withRect(Image* dst, const Image* src, Rect* rect) {
  if (!Image_isUint8888(dst->format)) return RAV_UNSUPPORTED;
  return decode420(uint8888(*dst), semiplanarUv(*src), snapToBlocks(*rect, *dst));
}

RavStatus ImageYuv420Semiplanar_toUint8888(Image* dst, const Image* src) {
  return onWholeImage(ImageYuv420Semiplanar_toUint8888_withRect, dst, src);
}

// The order of V and U is settled by the reader, semiplanarVu; the decoding is shared with the
// Yuv420 functions.
RavStatus ImageYvu420Semiplanar_toRgb888_withRect(Image* dst, const Image* src, Rect* rect) {
  return decode420(Rgb888(*dst), semiplanarVu(*src), snapToBlocks(*rect, *dst));
}

RavStatus ImageYvu420Semiplanar_toRgb888(Image* dst, const Image* src) {
  return onWholeImage(ImageYvu420Semiplanar_toRgb888_withRect, dst, src);
}

RavStatus ImageYvu420Semiplanar_toUint8888_withRect(Image* dst, const Image* src, Rect* rect) {
  if (!Image_isUint8888(dst->format)) return RAV_UNSUPPORTED;
  return decode420(uint8888(*dst), semiplanarVu(*src), snapToBlocks(*rect, *dst));
}

RavStatus ImageYvu420Semiplanar_toUint8888(Image* dst, const Image* src) {
  return onWholeImage(ImageYvu420Semiplanar_toUint8888_withRect, dst, src);
}

// The area comes from src, so dst must be at least as large.
RavStatus ImageYuv422Planar_toRgb888(Image* dst, const Image* src) {
  return decode422(Rgb888(*dst), planar(*src), wholeOf(*src));
}

RavStatus ImageYuv422Planar_toUint8888(Image* dst, const Image* src) {
  if (!Image_isUint8888(dst->format)) return RAV_UNSUPPORTED;
  return decode422(uint8888(*dst), planar(*src), wholeOf(*src));
}

RavStatus ImageYuv422Semiplanar_toRgb888(Image* dst, const Image* src) {
  return decode422(Rgb888(*dst), semiplanarUv(*src), wholeOf(*src));
}

RavStatus ImageYuv422Semiplanar_toUint8888(Image* dst, const Image* src) {
  if (!Image_isUint8888(dst->format)) return RAV_UNSUPPORTED;
  return decode422(uint8888(*dst), semiplanarUv(*src), wholeOf(*src));
}

RavStatus ImageYvu422Semiplanar_toRgb888(Image* dst, const Image* src) {
  return decode422(Rgb888(*dst), semiplanarVu(*src), wholeOf(*src));
}

RavStatus ImageYvu422Semiplanar_toUint8888(Image* dst, const Image* src) {
  if (!Image_isUint8888(dst->format)) return RAV_UNSUPPORTED;
  return decode422(uint8888(*dst), semiplanarVu(*src), wholeOf(*src));
}

RavStatus ImageYuv422Interleaved_toRgb888(Image* dst, const Image* src) {
  if (!Image_isYuv422Interleaved(src->format)) return RAV_UNSUPPORTED;
  return decode422(Rgb888(*dst), Interleaved422(*src), wholeOf(*src));
}

RavStatus ImageYuv422Interleaved_toUint8888(Image* dst, const Image* src) {
  if (!Image_isUint8888(dst->format)) return RAV_UNSUPPORTED;
  // Both formats are checked before the first pixel is written.
  if (!Image_isYuv422Interleaved(src->format)) return RAV_UNSUPPORTED;
  return decode422(uint8888(*dst), Interleaved422(*src), wholeOf(*src));
}

RavStatus ImageYuv444Planar_toRgb888(Image* dst, const Image* src) {
  return decode444(Rgb888(*dst), Planar444{*src}, wholeOf(*src));
}

// The null rect stands for the whole of src.
RavStatus ImageYuv444Interleaved_toRgb888(Image* dst, const Image* src) {
  return ImageYuv444Interleaved_toRgb888_withRect(dst, src, nullptr);
}
