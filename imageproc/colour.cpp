// Everything that goes between 4:2:0 semi-planar YUV and RGB: both conversions, the split into
// three planes, and the colour distance.
#include "imageproc/colour.h"

#include <cstdlib>

#include "image/bt601.h"
#include "quietframe/imageproc/convert.h"

namespace qf {
namespace {

using namespace pixels;

// Passed as the bias of a Q15 sum, this makes the result round to the nearest integer.
constexpr int kHalf = kQ15One / 2;

// Each pair weighs U, then V, in 64ths: 89 stands for about 1.39. The largest product with a
// chroma byte, 113 * 255 = 28815, still fits a 16-bit lane.
constexpr Weights kToRedQ6{0, 89};
constexpr Weights kToGreenQ6{-22, -45};
constexpr Weights kToBlueQ6{113, 0};

/// The Q6 forms serve whole groups of this many columns, and scalar forms the rest of the row.
constexpr int kGroup = 8;

HWY_INLINE Pairs lanes(int value) { return hn::Set(kPairs, static_cast<int16_t>(value)); }

/// `image` in the chroma order of `format`.
LumaPlaneYuv semiplanar(const Image& image, ImageFormat format) {
  return format == RAV_FORMAT_YVU420_SEMIPLANAR ? semiplanarVu(image) : semiplanarUv(image);
}

/// The two rows that share a chroma row. The last row of an odd height is both of them.
struct RowPair {
  int upper;
  int lower;

  // For the last row of an odd height both pointers are equal, so loops over the two rows need no
  // special case; they just write the same values twice.
  std::array<uint8_t*, 2> of(const Image& image) const {
    return {rowOf<uint8_t>(image, 0, upper), rowOf<uint8_t>(image, 0, lower)};
  }
};

// Calls `body` for each pair of rows in each band. Bands have to start on even rows, because pairs
// are counted from the band's first row and would otherwise straddle two chroma rows.
template <class Body>
Status forEachRowPair(const ImageProc& proc, Bands bands, const Body& body,
                      AfterFailedFork afterFailure = AfterFailedFork::kGoOn) {
  const auto walk = [&](Rows rows) {
    for (int y = rows.first; y < rows.last; y += 2) {
      // Five rows give the pairs (0, 1), (2, 3) and (4, 4).
      body(RowPair{y, std::min(y + 1, rows.last - 1)});
    }
  };
  return forEachBand(TaskRunner(proc.executor, afterFailure), bands, walk);
}

// An eighth of the height, lowered to an even number but at least 2: a height of 100 gives 13,
// then 12.
constexpr int64_t evenEighth(int64_t height) {
  return std::max<int64_t>(divideRoundingUp(height, 8) & ~1, 2);
}

/// Rounding the band height down makes up to twelve of them.
Bands evenEighthBands(int height) {
  // A height of 24 has bands of 2 rows, so twelve of them. Every start is a multiple of an even
  // number, which keeps two bands from writing the same chroma row.
  return {height, static_cast<int>(divideRoundingUp<int64_t>(height, evenEighth(height))),
          [](int64_t rows, int64_t index, int64_t /*count*/) { return index * evenEighth(rows); }};
}

/// U and V of column `x`.
std::array<int, 2> chromaAt(const LumaPlaneYuv& yuv, int x, RowPair pair) {
  // Clearing the low bit finds the pair that two columns share: columns 4 and 5 both read bytes 4
  // and 5. The values come back as stored, with neutral still at 128.
  const uint8_t* const bytes = rowOf<uint8_t>(yuv.image, 1, pair.upper / 2) + (x & ~1);
  const int u = yuv.layout == LumaPlaneYuv::kVu ? 1 : 0;
  return {bytes[u], bytes[1 - u]};
}

// YUV to RGB

template <class To>
void yuvToRgbRows(To dst, LumaPlaneYuv src, RowPair pair) {
  // Green takes this bias in place of kHalf, which is 16384, so its offset comes out slightly
  // higher than plain rounding would give.
  constexpr int kGreenBias = 17664;
  forEachVector(kBytes, dst.plane.width, [=](int x, auto step) QF_INLINE_LAMBDA {
    const Channels<Pairs> uv = centred(src.loadChroma(x, pair.upper / 2, step));
    const Offsets offsets{weightedSumQ15<kToRed, kHalf>(uv),
                          weightedSumQ15<kToGreen, kGreenBias>(uv),
                          weightedSumQ15<kToBlue, kHalf>(uv)};
    // One chroma sample covers two columns and two rows. The same offsets therefore serve the left
    // and right pixels, and the corrections are worked out once for both luma rows.
    const Channels<Correction> shared = corrections(offsets, offsets);
    dst.store(x, pair.upper, step, colourOf(src.loadLuma(x, pair.upper, step), shared));
    dst.store(x, pair.lower, step, colourOf(src.loadLuma(x, pair.lower, step), shared));
  });
}

// The destination sets the area, and both images are checked against it before any row is touched.
// An empty destination succeeds ahead of those checks. The UV format stands for either chroma
// order in the check, since the order does not change the planes.
Status yuvToRgb(const ImageProc& proc, const Image& dst, const LumaPlaneYuv& src) {
  if (isEmpty(dst)) return RAV_OK;
  RETURN_IF_FAILED(checkLayout(dst.format, dst, dst));
  RETURN_IF_FAILED(checkLayout(RAV_FORMAT_YUV420_SEMIPLANAR, dst, src.image));
  const auto convertTo = [&](auto rgb) {
    return forEachRowPair(proc, evenEighthBands(dst.height),
                          [&](RowPair pair) { yuvToRgbRows(rgb, src, pair); });
  };
  if (dst.format == RAV_FORMAT_RGB888) return convertTo(Rgb888(dst));
  return dst.format == RAV_FORMAT_BGR888 ? convertTo(rgbOrBgr888(dst)) : convertTo(uint8888(dst));
}

// RGB to YUV

HWY_INLINE Chroma chromaOf(const Channels<Pairs>& rgb) {
  // Pure blue and pure red would round up to 128.
  return aroundGrey(hn::Min(weightedSumQ15<kToU, kHalf>(rgb), lanes(127)),
                    hn::Min(weightedSumQ15<kToV, kHalf>(rgb), lanes(127)));
}

// Encodes two rows of luma and the chroma row they share. The chroma is not averaged: it comes
// from the left pixel of each pair in the upper row, so one pixel in four decides it.
void rgbToYuvRows(LumaPlaneYuv dst, Rgb888 src, bool blueFirst, RowPair pair) {
  forEachVector(kBytes, dst.image.width, [=](int x, auto step) QF_INLINE_LAMBDA {
    // Returns the colours of the pairs' left pixels.
    const auto encodeLuma = [&](int y) QF_INLINE_LAMBDA {
      auto [r, g, b] = src.load(x, y, step);
      // The swap happens after loading, so the weights further down always meet red first.
      if (blueFirst) std::swap(r, b);
      const Channels<Pairs> left{leftOf(r), leftOf(g), leftOf(b)};
      const Channels<Pairs> right{rightOf(r), rightOf(g), rightOf(b)};
      dst.storeLuma(
          x, y, step,
          joinPairs(weightedSumQ15<kToLuma, kHalf>(left), weightedSumQ15<kToLuma, kHalf>(right)));
      return left;
    };
    dst.storeChroma(x, pair.upper / 2, step, chromaOf(encodeLuma(pair.upper)));
    // The returned colours are dropped here, as the upper row has already supplied the chroma.
    encodeLuma(pair.lower);
  });
}

// The split

void splitRows(const Image& red, const Image& green, const Image& blue, LumaPlaneYuv src,
               RowPair pair) {
  // Q6; they include the chroma's offset of 128.
  constexpr int kRedBias = -11485;
  // At neutral chroma the green sum is 93, as (22 + 45) * 128 = 8576 is taken from 8669. The red
  // sum is 89 * 128 - 11485 = -93 and the blue one -52.
  constexpr int kGreenBias = 8669;
  constexpr int kBlueBias = -14516;
  const auto r = pair.of(red);
  const auto g = pair.of(green);
  const auto b = pair.of(blue);
  const auto luma = pair.of(src.image);
  // A width of 21 gives 16 grouped columns and leaves columns 16 to 20 to the scalar loop.
  const int grouped = src.image.width / kGroup * kGroup;
  forEachVector(kBytes, grouped, [=](int x, auto step) QF_INLINE_LAMBDA {
    const Chroma chroma = src.loadChroma(x, pair.upper / 2, step);
    // The chroma is used uncentred, because the biases already take off its offset.
    const Channels<Pairs> uv{chroma.u, chroma.v, lanes(0)};
    const Offsets offsets{roundingShift<6>(weightedSum<kToRedQ6>(uv) + lanes(kRedBias)),
                          roundingShift<6>(weightedSum<kToGreenQ6>(uv) + lanes(kGreenBias)),
                          roundingShift<6>(weightedSum<kToBlueQ6>(uv) + lanes(kBlueBias))};
    const Channels<Correction> shared = corrections(offsets, offsets);
    for (int i = 0; i < 2; ++i) {
      const Channels<Bytes> rgb = colourOf(step.load(kBytes, luma[i] + x), shared);
      step.store(rgb.first, kBytes, r[i] + x);
      step.store(rgb.second, kBytes, g[i] + x);
      step.store(rgb.third, kBytes, b[i] + x);
    }
  });
  // This loop is not interchangeable with the grouped form, since its plain shifts round down: a
  // red sum of -93 gives -2 here but -1 with roundingShift.
  for (int x = grouped; x < src.image.width; ++x) {
    const auto [u, v] = chromaAt(src, x, pair);
    // The Q15 sum is negated and cut to Q6 before the bias comes off, so it is the amount taken
    // away from the luma that rounds down.
    const int lessGreen = ((-kToGreen.sumOf(u, v) >> 9) - kGreenBias) >> 6;
    for (int i = 0; i < 2; ++i) {
      const int y = luma[i][x];
      r[i][x] = saturate<uint8_t>(y + ((kToRedQ6.sumOf(u, v) + kRedBias) >> 6));
      g[i][x] = saturate<uint8_t>(y - lessGreen);
      b[i][x] = saturate<uint8_t>(y + ((kToBlueQ6.sumOf(u, v) + kBlueBias) >> 6));
    }
  }
}

// The colour distance

void colourDistanceRows(const Image& dst, LumaPlaneYuv first, LumaPlaneYuv second, RowPair pair) {
  const auto distance = pair.of(dst);
  const auto luma1 = pair.of(first.image);
  const auto luma2 = pair.of(second.image);
  const int grouped = dst.width / kGroup * kGroup;
  forEachVector(kBytes, grouped, [=](int x, auto step) QF_INLINE_LAMBDA {
    const Chroma chroma1 = first.loadChroma(x, pair.upper / 2, step);
    const Chroma chroma2 = second.loadChroma(x, pair.upper / 2, step);
    // The offset of 128 cancels out in the differences, so no bias is needed. They lie within 255
    // of zero, which keeps the Q6 sums inside 16 bits.
    const Channels<Pairs> uv{chroma1.u - chroma2.u, chroma1.v - chroma2.v, lanes(0)};
    const Pairs r = weightedSum<kToRedQ6>(uv);
    const Pairs g = weightedSum<kToGreenQ6>(uv);
    const Pairs b = weightedSum<kToBlueQ6>(uv);
    // The luma adds to all three alike, so only the highest and the lowest can be the farthest.
    const Pairs above = roundingShift<6>(hn::Max(hn::Max(r, g), b));
    // The lowest offset is negated so that one maximum covers both directions. With offsets 10, -4
    // and 6 and a luma difference of -8, above + y is 2 and below - y is 12, which is the distance
    // in green.
    const Pairs below = roundingShift<6>(hn::Neg(hn::Min(hn::Min(r, g), b)));
    const auto farthest = [=](Pairs y) QF_INLINE_LAMBDA {
      // The two candidates add up to above + below, which is never negative, so the larger one
      // needs a limit only at the top before it is narrowed to bytes.
      return hn::Min(hn::Max(above + y, below - y), lanes(255));
    };
    for (int i = 0; i < 2; ++i) {
      const Bytes y1 = step.load(kBytes, luma1[i] + x);
      const Bytes y2 = step.load(kBytes, luma2[i] + x);
      const Pairs left = farthest(leftOf(y1) - leftOf(y2));
      const Pairs right = farthest(rightOf(y1) - rightOf(y2));
      step.store(joinPairs(left, right), kBytes, distance[i] + x);
    }
  });
  // An odd last column is not computed but copied from its neighbour: for a width of 21, columns
  // up to 19 are computed. A width of 1 still computes its single column.
  const int computed = std::max(dst.width & ~1, 1);
  for (int x = grouped; x < computed; ++x) {
    const auto [u1, v1] = chromaAt(first, x, pair);
    const auto [u2, v2] = chromaAt(second, x, pair);
    // The scalar columns use the Q15 weights and round each channel by itself, unlike the Q6 sums
    // above.
    const int r = roundingShift<15>(kToRed.sumOf(u1 - u2, v1 - v2));
    const int g = roundingShift<15>(kToGreen.sumOf(u1 - u2, v1 - v2));
    const int b = roundingShift<15>(kToBlue.sumOf(u1 - u2, v1 - v2));
    for (int i = 0; i < 2; ++i) {
      const int y = luma1[i][x] - luma2[i][x];
      distance[i][x] =
          saturate<uint8_t>(std::max({std::abs(y + r), std::abs(y + g), std::abs(y + b)}));
    }
  }
  // With an even width, or a width of 1, this copies the last column onto itself.
  for (uint8_t* row : distance) row[dst.width - 1] = row[computed - 1];
}

}  // namespace

Status colourDistance(const ImageProc& proc, const Image& dst, const Image& first,
                      const Image& second) {
  if (isEmpty(dst)) return RAV_OK;
  RETURN_IF_FAILED(checkSamples<uint8_t>(dst, dst));
  RETURN_IF_FAILED(checkLayout(first.format, dst, first, second));
  return forEachRowPair(proc, quarterBands(dst.height), [&](RowPair pair) {
    colourDistanceRows(dst, semiplanar(first, first.format), semiplanar(second, first.format),
                       pair);
  });
}

}  // namespace qf

using namespace qf;
using namespace qf::pixels;

RavStatus ImageProc_cvtImageYuv420(ImageProc* proc, Image* dst, const Image* src) {
  if (!isAnyOf(dst->format, RAV_FORMAT_RGB888, RAV_FORMAT_BGR888, RAV_FORMAT_BGRA8888,
               RAV_FORMAT_RGBA8888, RAV_FORMAT_ARGB8888)) {
    return RAV_UNSUPPORTED;
  }
  // The entry point settles the chroma order; src->format is not consulted for it.
  return yuvToRgb(*proc, *dst, semiplanarUv(*src));
}

RavStatus ImageProc_cvtImageYvu420(ImageProc* proc, Image* dst, const Image* src) {
  if (!isAnyOf(dst->format, RAV_FORMAT_RGB888, RAV_FORMAT_BGR888, RAV_FORMAT_RGBA8888)) {
    return RAV_UNSUPPORTED;
  }
  return yuvToRgb(*proc, *dst, semiplanarVu(*src));
}

RavStatus ImageProc_cvtImageRgb888(ImageProc* proc, Image* dst, const Image* src) {
  // ImageProc_cvt relies on RAV_UNSUPPORTED to mean that there is no such conversion, and turns it
  // into its own error.
  if (!isSemiplanar8(dst->format)) return RAV_UNSUPPORTED;
  if (isEmpty(*dst)) return RAV_OK;
  RETURN_IF_FAILED(checkLayout(dst->format, *dst, *dst));
  RETURN_IF_FAILED(checkLayout(RAV_FORMAT_RGB888, *dst, *src));
  return forEachRowPair(*proc, evenEighthBands(dst->height), [&](RowPair pair) {
    // The chroma order follows the destination's format. A source format other than RGB888 is read
    // with blue first.
    rgbToYuvRows(semiplanar(*dst, dst->format), Rgb888(*src), src->format != RAV_FORMAT_RGB888,
                 pair);
  });
}

RavStatus ImageProc_split2rgb888(ImageProc* proc, Image* r, Image* g, Image* b, const Image* src) {
  if (src->format != RAV_FORMAT_YUV420_SEMIPLANAR) return RAV_UNSUPPORTED;
  return ImageProc_split2rgb888_yuv420semiplanar(proc, r, g, b, src);
}

RavStatus ImageProc_split2rgb888_yuv420semiplanar(ImageProc* proc, Image* r, Image* g, Image* b,
                                                  const Image* src) {
  // The source sets the area here, and all three destinations are checked against it.
  if (isEmpty(*src)) return RAV_OK;
  RETURN_IF_FAILED(checkSamples<uint8_t>(*src, *r, *g, *b));
  RETURN_IF_FAILED(checkLayout(RAV_FORMAT_YUV420_SEMIPLANAR, *src, *src));
  // The other conversions keep the default of going on after a failed fork; this one asks to stop.
  return forEachRowPair(
      *proc, evenEighthBands(src->height),
      [&](RowPair pair) { splitRows(*r, *g, *b, semiplanarUv(*src), pair); },
      AfterFailedFork::kStop);
}
