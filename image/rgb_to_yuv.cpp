/*
 * Converts RGB pixels to YUV in 4:4:4, 4:2:2 and 4:2:0 layouts. Each vector of pixels is split
 * into left and right halves of pairs, weighted in 16-bit lanes and joined again, with chroma
 * computed from sums of neighbouring colours. Two kinds of arithmetic exist side by side: 4:2:0
 * from three-byte pixels uses rounded Q8 weights and averages two rows, while the other
 * conversions use truncated Q15 weights and chroma from a single row. The same colours can
 * therefore give slightly different results by different routes.
 */
#include "quietframe/image/rgb_to_yuv.h"

#include "image/areas.h"
#include "image/bt601.h"
#include "image/image_util.h"

using namespace qf;
using namespace qf::pixels;

namespace {

using Colours = Channels<Pairs>;

// A sum of four 8-bit samples is at most 1020, so the 16-bit lanes have ample room.
HWY_INLINE Colours operator+(const Colours& a, const Colours& b) {
  return {hn::Add(a.first, b.first), hn::Add(a.second, b.second), hn::Add(a.third, b.third)};
}

struct ColourPairs {
  Colours left, right;
};

template <class Step>
HWY_INLINE ColourPairs pairsOf(const Channels<Bytes>& c, Step step) {
  // At the end of an odd row the last pixel is its own partner, so the chroma of that pair is the
  // chroma of this pixel alone.
  return {{leftOf(c.first), leftOf(c.second), leftOf(c.third)},
          {rightOf(c.first, step), rightOf(c.second, step), rightOf(c.third, step)}};
}

// Q15, truncated

HWY_INLINE Bytes lumaQ15(const ColourPairs& pairs) {
  return joinPairs(weightedSumQ15<kToLuma>(pairs.left), weightedSumQ15<kToLuma>(pairs.right));
}

/// The mean chroma of two pixels, from the sum of their colours. It cannot leave its range.
HWY_INLINE Chroma chromaQ15(const Colours& sum) {
  // The weights are halved because the input is a sum of two: reds of 100 and 50 arrive as 150 and
  // count as 75.
  return aroundGrey(weightedSumQ15<kToU.halved()>(sum), weightedSumQ15<kToV.halved()>(sum));
}

template <class To, class From>
Status encode444(To dst, From src, Rect area) {
  return mapPixels(dst, src, area, [](const Channels<Bytes>& rgb, auto step) QF_INLINE_LAMBDA {
    const ColourPairs pairs = pairsOf(rgb, step);
    // Chroma here belongs to one pixel, so its colour is added to itself to suit the halved
    // weights of chromaQ15.
    const Chroma left = chromaQ15(pairs.left + pairs.left);
    const Chroma right = chromaQ15(pairs.right + pairs.right);
    return Channels<Bytes>{lumaQ15(pairs), joinPairs(left.u, right.u), joinPairs(left.v, right.v)};
  });
}

template <class To, class From>
Status encode422(To dst, From src, Rect area) {
  return mapPixels(dst, src, area, [](const Channels<Bytes>& rgb, auto step) QF_INLINE_LAMBDA {
    const ColourPairs pairs = pairsOf(rgb, step);
    // Left and right pixels share a lane number, so one addition yields the sum of every pair, in
    // the lane where its chroma is stored.
    return LumaAndChroma{lumaQ15(pairs), chromaQ15(pairs.left + pairs.right)};
  });
}

/// Where rows of `width` pixels go in an interleaved 4:2:2 image: one after the other, unless they
/// are as wide as it is.
Plane<uint8_t> groupsFor(const Image& image, int width) {
  // Five pixels take three groups of two, so the pitch becomes 12 bytes and the destination's own
  // row padding is not kept. Code that touches the rows afterwards must ask for the same width to
  // find them.
  Plane<uint8_t> groups = planeOf<uint8_t>(image);
  if (width != image.width) groups.pitch = ptrdiff_t{4} * divideRoundingUp(width, 2);
  return groups;
}

/// Writes `area` to the origin of `dst`.
template <class From>
Status encodeInterleaved422(Image* dst, From src, Rect area) {
  if (!Image_isYuv422Interleaved(dst->format)) return RAV_UNSUPPORTED;
  // Comes after the format check, so a wrong destination is reported even for an empty area.
  if (area.x1 <= area.x0 || area.y1 <= area.y0) return RAV_OK;
  const int width = area.x1 - area.x0;
  Interleaved422 groups(*dst);
  groups.plane = groupsFor(*dst, width);
  // Pairs are counted from the left edge of the area, not of the source, so an odd x0 is fine:
  // from x0 = 3 the first group holds pixels 3 and 4.
  return encode422(groups, Shifted<From>{src, area.x0, area.y0}, {0, 0, width, area.y1 - area.y0});
}

// Odd rows contribute luma only. The last row of an odd height is an even row, so it still
// supplies its chroma: height 5 uses rows 0, 2 and 4.
Status encode420FromEvenRows(LumaPlaneYuv dst, const Image& src) {
  const Interleaved<4> rgb = uint8888(src);
  forEachVectorOf(wholeOf(src), 1, [=](int x, int y, auto step) QF_INLINE_LAMBDA {
    const ColourPairs pairs = pairsOf(rgb.load(x, y, step), step);
    dst.storeLuma(x, y, step, lumaQ15(pairs));
    if (y % 2 == 0) dst.storeChroma(x, y / 2, step, chromaQ15(pairs.left + pairs.right));
  });
  return RAV_OK;
}

// Q8, rounded

HWY_INLINE Bytes lumaQ8(const ColourPairs& pairs) {
  const auto luma = [](const Colours& colours) QF_INLINE_LAMBDA {
    // The weights add up to 256, so a grey keeps its value. White gives 65280, or 65408 with the
    // rounding term: that fits in 16 bits but not in a signed lane, hence the unsigned shift.
    const Pairs sum = weightedSum<Weights{77, 150, 29}>(colours);
    return shiftRightUnsigned<8>(hn::Add(sum, hn::Set(kPairs, 128)));
  };
  return joinPairs(luma(pairs.left), luma(pairs.right));
}

/// The chroma of the mean colour of four pixels, from their sum.
HWY_INLINE Chroma chromaQ8(const Colours& sum) {
  // Four times 255 is 1020, which comes back to 255. Taking the mean first keeps the products
  // below within signed 16 bits.
  const Colours mean{roundingShift<2>(sum.first), roundingShift<2>(sum.second),
                     roundingShift<2>(sum.third)};
  // Pure blue and pure red would round up to 128; the saturation keeps them at 127.
  const auto round = [](Pairs v) QF_INLINE_LAMBDA {
    // Pure blue gives 255 * 128 = 32640, and adding 128 would make 32768, one more than a signed
    // lane holds. Saturated to 32767, it shifts down to 127.
    return hn::ShiftRight<8>(hn::SaturatedAdd(v, hn::Set(kPairs, 128)));
  };
  // Each set of weights adds up to 0, so a grey has no chroma before aroundGrey.
  return aroundGrey(round(weightedSum<Weights{-43, -85, 128}>(mean)),
                    round(weightedSum<Weights{128, -107, -21}>(mean)));
}

/// `area` starts on a chroma block. A last row without a partner counts twice.
Status encode420(LumaPlaneYuv dst, Rgb888 src, Rect area) {
  // Both rows of a block are handled at the same x, so their colour sums are at hand for the
  // shared chroma without a buffer. The chroma row is y / 2, which is why the area has to start on
  // an even row.
  forEachVectorOf(area, 2, [=](int x, int y, auto step) QF_INLINE_LAMBDA {
    const auto encodeRow = [&](int row) QF_INLINE_LAMBDA {
      const ColourPairs pairs = pairsOf(src.load(x, row, step), step);
      dst.storeLuma(x, row, step, lumaQ8(pairs));
      return pairs.left + pairs.right;
    };
    const Colours upper = encodeRow(y);
    // On a last row without a partner, min gives y again: the row is encoded twice, its luma is
    // rewritten with the same values, and the sum still counts four pixels.
    dst.storeChroma(x, y / 2, step, chromaQ8(upper + encodeRow(std::min(y + 1, area.y1 - 1))));
  });
  return RAV_OK;
}

}  // namespace

RavStatus ImageRgb565_toYuv422Interleaved(Image* dst, const Image* src, const Rect* rect) {
  RETURN_IF_FAILED(encodeInterleaved422(dst, Rgb565(*src), rect ? *rect : wholeOf(*src)));
  // For a whole image of odd width, the last group is replaced by a copy of the one before it.
  // Width 1 has no earlier group, and a given rect skips this step even if it covers the image.
  if (rect || src->width < 3 || src->width % 2 == 0) return RAV_OK;
  const Plane<uint8_t> groups = groupsFor(*dst, src->width);
  for (int y = 0; y < src->height; ++y) {
    // With width 5 this is byte 8, the start of the third group, and bytes 4 to 7 are copied over
    // it.
    uint8_t* const last = groups.row(y) + 2 * (src->width - 1);
    std::memcpy(last, last - 4, 4);
  }
  return RAV_OK;
}

RavStatus ImageRgb888_toYuv422Interleaved_withRect(Image* dst, const Image* src, const Rect* rect) {
  // Takes red and blue in the order that the source's format states, whereas the planar and
  // semi-planar conversions read red first.
  return encodeInterleaved422(dst, rgbOrBgr888(*src), rect ? *rect : wholeOf(*src));
}

RavStatus ImageRgb888_toYuv422Interleaved(Image* dst, const Image* src) {
  return onWholeImage(ImageRgb888_toYuv422Interleaved_withRect, dst, src);
}

RavStatus ImageUint8888_toYuv422Interleaved(Image* dst, const Image* src, const Rect* rect) {
  return encodeInterleaved422(dst, uint8888(*src), rect ? *rect : wholeOf(*src));
}

RavStatus ImageRgb888_toYuv420Planar_withRect(Image* dst, const Image* src, Rect* rect) {
  // The rect goes through snapToBlocks because encode420 relies on an area that starts on a chroma
  // block.
  return encode420(planar(*dst), Rgb888(*src), snapToBlocks(*rect, *dst));
}

RavStatus ImageRgb888_toYuv420Planar(Image* dst, const Image* src) {
  return onWholeImage(ImageRgb888_toYuv420Planar_withRect, dst, src);
}

RavStatus ImageRgb888_toYuv420Semiplanar_withRect(Image* dst, const Image* src, Rect* rect) {
  return encode420(semiplanarUv(*dst), Rgb888(*src), snapToBlocks(*rect, *dst));
}

RavStatus ImageRgb888_toYuv420Semiplanar(Image* dst, const Image* src) {
  return onWholeImage(ImageRgb888_toYuv420Semiplanar_withRect, dst, src);
}

RavStatus ImageRgb888_toYvu420Semiplanar_withRect(Image* dst, const Image* src, Rect* rect) {
  return encode420(semiplanarVu(*dst), Rgb888(*src), snapToBlocks(*rect, *dst));
}

RavStatus ImageRgb888_toYvu420Semiplanar(Image* dst, const Image* src) {
  return onWholeImage(ImageRgb888_toYvu420Semiplanar_withRect, dst, src);
}

RavStatus ImageRgb888_toYuv422Planar_withRect(Image* dst, const Image* src, Rect* rect) {
  // Every row has its own chroma in 4:2:2, so only the columns need to be snapped to pairs.
  return encode422(planar(*dst), Rgb888(*src), snapColumns(*rect, *dst));
}

RavStatus ImageRgb888_toYuv422Planar(Image* dst, const Image* src) {
  return onWholeImage(ImageRgb888_toYuv422Planar_withRect, dst, src);
}

RavStatus ImageRgb888_toYuv422Semiplanar_withRect(Image* dst, const Image* src, Rect* rect) {
  return encode422(semiplanarUv(*dst), Rgb888(*src), snapColumns(*rect, *dst));
}

RavStatus ImageRgb888_toYuv422Semiplanar(Image* dst, const Image* src) {
  return onWholeImage(ImageRgb888_toYuv422Semiplanar_withRect, dst, src);
}

RavStatus ImageRgb888_toYvu422Semiplanar_withRect(Image* dst, const Image* src, Rect* rect) {
  return encode422(semiplanarVu(*dst), Rgb888(*src), snapColumns(*rect, *dst));
}

RavStatus ImageRgb888_toYvu422Semiplanar(Image* dst, const Image* src) {
  return onWholeImage(ImageRgb888_toYvu422Semiplanar_withRect, dst, src);
}

// Chroma comes from the even rows alone: a red row above a black one gives the chroma of red,
// where ImageRgb888_toYuv420Planar would give that of their mean.
RavStatus ImageUint8888_toYuv420Planar(Image* dst, const Image* src) {
  return encode420FromEvenRows(planar(*dst), *src);
}

RavStatus ImageUint8888_toYuv420Semiplanar(Image* dst, const Image* src) {
  return encode420FromEvenRows(semiplanarUv(*dst), *src);
}

RavStatus ImageUint8888_toYvu420Semiplanar(Image* dst, const Image* src) {
  return encode420FromEvenRows(semiplanarVu(*dst), *src);
}

// Needs no snapping, as the whole image starts at column 0; an odd last column is paired with
// itself.
RavStatus ImageUint8888_toYuv422Planar(Image* dst, const Image* src) {
  return encode422(planar(*dst), uint8888(*src), wholeOf(*src));
}

RavStatus ImageUint8888_toYuv422Semiplanar(Image* dst, const Image* src) {
  return encode422(semiplanarUv(*dst), uint8888(*src), wholeOf(*src));
}

RavStatus ImageUint8888_toYvu422Semiplanar(Image* dst, const Image* src) {
  return encode422(semiplanarVu(*dst), uint8888(*src), wholeOf(*src));
}

RavStatus ImageRgb888_toYuv444Interleaved(Image* dst, const Image* src) {
  // Checked first, since interleaved444 derives the order of Y, U and V from this format.
  if (!Image_isYuv444Interleaved(dst->format)) return RAV_UNSUPPORTED;
  return encode444(interleaved444(*dst), rgbOrBgr888(*src), wholeOf(*src));
}

// The source must hold red, green and blue in this order, because Rgb888 does not look at the
// format.
RavStatus ImageRgb888_toYuv444Planar(Image* dst, const Image* src) {
  return encode444(Planar444{*dst}, Rgb888(*src), wholeOf(*src));
}

RavStatus ImageUint8888_toYuv444Interleaved(Image* dst, const Image* src) {
  if (!Image_isYuv444Interleaved(dst->format)) return RAV_UNSUPPORTED;
  return encode444(interleaved444(*dst), uint8888(*src), wholeOf(*src));
}

// Source alpha is loaded along with the colours but has no influence on the result.
RavStatus ImageUint8888_toYuv444Planar(Image* dst, const Image* src) {
  return encode444(Planar444{*dst}, uint8888(*src), wholeOf(*src));
}
