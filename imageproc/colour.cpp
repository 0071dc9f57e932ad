// Everything that goes between 4:2:0 semi-planar YUV and RGB: both conversions, the split into
// three planes, and the colour distance.
//
// A step covers one vector of luma bytes. The chroma bytes under it are read as 16-bit lanes, one
// for each pair, so that the lane of a pair lies over the two luma bytes that it serves.
#include "imageproc/colour.h"

#include <cstdlib>

#include "kernels/simd.h"
#include "quietframe/imageproc/convert.h"

namespace qf {
namespace {

constexpr Full<uint8_t> kBytes;
constexpr Full<int16_t> kWords;
using Bytes = hn::Vec<Full<uint8_t>>;
using Words = hn::Vec<Full<int16_t>>;

HWY_INLINE Words words(int value) { return hn::Set(kWords, static_cast<int16_t>(value)); }

HWY_INLINE Words evenBytes(Bytes v) { return hn::And(hn::BitCast(kWords, v), words(0xFF)); }

HWY_INLINE Words oddBytes(Bytes v) {
  return hn::BitCast(kWords, hn::ShiftRight<8>(hn::BitCast(Full<uint16_t>(), v)));
}

/// For lanes from 0 to 255.
HWY_INLINE Bytes joinBytes(Words even, Words odd) {
  return hn::BitCast(kBytes, hn::Or(even, hn::ShiftLeft<8>(odd)));
}

/// The sum of each channel times its coefficient, modulo 2^16.
template <int... kCoefficients, class... Channels>
HWY_INLINE Words dot(Channels... channels) {
  return (hn::Mul(channels, words(kCoefficients)) + ...);
}

/// (dot + kBias) >> 15 for Q15 coefficients, exactly and without leaving 16-bit lanes: each
/// coefficient is split into a multiple of 256 and a remainder of at most 128 either way.
template <int kBias, int... kCoefficients, class... Channels>
HWY_INLINE Words dotQ15(Channels... channels) {
  static_assert(kBias % 256 == 0);
  const Words coarse = dot<roundingShift<8>(kCoefficients)...>(channels...);
  const Words fine = dot<(kCoefficients - 256 * roundingShift<8>(kCoefficients))...>(channels...);
  return hn::ShiftRight<7>(coarse + hn::ShiftRight<8>(fine) + words(kBias / 256));
}

constexpr int kHalf = kQ15One / 2;
constexpr int kRedFromV = 45941;
constexpr int kGreenFromU = 11272;
constexpr int kGreenFromV = 23396;
constexpr int kBlueFromU = 58065;

// The same in Q6.
constexpr int kRedFromVQ6 = 89;
constexpr int kGreenFromUQ6 = 22;
constexpr int kGreenFromVQ6 = 45;
constexpr int kBlueFromUQ6 = 113;

/// The Q6 forms serve whole groups of this many columns, and scalar forms the rest of the row.
constexpr int kGroup = 8;

template <class T>
struct Chroma {
  T u;
  T v;
};

template <class T>
HWY_INLINE Chroma<T> inOrder(T first, T second, bool vFirst) {
  return vFirst ? Chroma<T>{second, first} : Chroma<T>{first, second};
}

/// An odd width ends in the middle of a chroma pair.
template <class Step>
HWY_INLINE Step toWholePairs(Step step) {
  return {roundUp(step.count, 2)};
}

template <class Step>
HWY_INLINE Chroma<Words> loadChroma(Step step, const uint8_t* pairs, bool vFirst) {
  const Bytes bytes = toWholePairs(step).load(kBytes, pairs);
  return inOrder(evenBytes(bytes), oddBytes(bytes), vFirst);
}

/// What a chroma pair adds to the luma of its pixels, ready for saturating byte arithmetic.
class Offset {
 public:
  HWY_INLINE explicit Offset(Words offset)
      : up_(positivePart(offset)), down_(positivePart(hn::Neg(offset))) {}

  HWY_INLINE Bytes addTo(Bytes luma) const {
    return hn::SaturatedSub(hn::SaturatedAdd(luma, up_), down_);
  }

 private:
  HWY_INLINE static Bytes positivePart(Words offset) {
    const Words part = hn::Max(offset, words(0));
    return joinBytes(part, part);
  }

  Bytes up_;
  Bytes down_;
};

/// The two rows that share a chroma row. The last row of an odd height is both of them.
struct RowPair {
  int upper;
  int lower;

  std::array<uint8_t*, 2> of(const Image& image) const {
    return {rowOf<uint8_t>(image, 0, upper), rowOf<uint8_t>(image, 0, lower)};
  }
  uint8_t* chromaOf(const Image& image) const { return rowOf<uint8_t>(image, 1, upper / 2); }
};

template <class Body>
Status forEachRowPair(const ImageProc& proc, Bands bands, const Body& body,
                      AfterFailedFork afterFailure = AfterFailedFork::kGoOn) {
  const auto walk = [&](Rows rows) {
    for (int y = rows.first; y < rows.last; y += 2)
      body(RowPair{y, std::min(y + 1, rows.last - 1)});
  };
  return forEachBand(proc.executor, bands, walk, afterFailure);
}

constexpr int64_t evenEighth(int64_t height) {
  return std::max<int64_t>(divideRoundingUp(height, 8) & ~1, 2);
}

/// Rounding the band height down makes up to twelve of them.
Bands evenEighthBands(int height) {
  return {height, static_cast<int>(divideRoundingUp<int64_t>(height, evenEighth(height))),
          [](int64_t rows, int64_t index, int64_t /*count*/) { return index * evenEighth(rows); }};
}

// YUV to RGB

template <ImageFormat kFormat, class Step>
HWY_INLINE void storeRgb(Step step, uint8_t* row, int x, Bytes r, Bytes g, Bytes b) {
  const Bytes opaque = hn::Set(kBytes, 255);
  uint8_t* to = row + layoutOf(kFormat).planes[0].groupBytes * x;
  if constexpr (kFormat == RAV_FORMAT_RGB888) step.storeInterleaved(kBytes, to, r, g, b);
  if constexpr (kFormat == RAV_FORMAT_BGR888) step.storeInterleaved(kBytes, to, b, g, r);
  if constexpr (kFormat == RAV_FORMAT_RGBA8888) step.storeInterleaved(kBytes, to, r, g, b, opaque);
  if constexpr (kFormat == RAV_FORMAT_BGRA8888) step.storeInterleaved(kBytes, to, b, g, r, opaque);
  if constexpr (kFormat == RAV_FORMAT_ARGB8888) step.storeInterleaved(kBytes, to, opaque, r, g, b);
}

template <ImageFormat kFormat>
void yuvToRgbRows(const Image& dst, const Image& src, RowPair pair, bool vFirst) {
  constexpr int kGreenBias = 17664;
  const auto rgb = pair.of(dst);
  const auto luma = pair.of(src);
  const uint8_t* pairs = pair.chromaOf(src);
  forEachVector(kBytes, dst.width, [=](int x, auto step) QF_INLINE_LAMBDA {
    const Chroma<Words> chroma = loadChroma(step, pairs + x, vFirst);
    const Words u = chroma.u - words(128);
    const Words v = chroma.v - words(128);
    const Offset red(dotQ15<kHalf, kRedFromV>(v));
    const Offset green(dotQ15<kGreenBias, -kGreenFromU, -kGreenFromV>(u, v));
    const Offset blue(dotQ15<kHalf, kBlueFromU>(u));
    for (int i = 0; i < 2; ++i) {
      const Bytes y = step.load(kBytes, luma[i] + x);
      storeRgb<kFormat>(step, rgb[i], x, red.addTo(y), green.addTo(y), blue.addTo(y));
    }
  });
}

/// Serves a destination in any of `kFormats`.
template <ImageFormat... kFormats>
Status yuvToRgb(const ImageProc& proc, const Image& dst, const Image& src, bool vFirst) {
  if (!isAnyOf(dst.format, kFormats...)) return RAV_UNSUPPORTED;
  if (isEmpty(dst)) return RAV_OK;
  RETURN_IF_FAILED(checkLayout(dst.format, dst, dst));
  RETURN_IF_FAILED(checkLayout(RAV_FORMAT_YUV420_SEMIPLANAR, dst, src));
  return forEachRowPair(proc, evenEighthBands(dst.height), [&](RowPair pair) {
    ((dst.format == kFormats ? yuvToRgbRows<kFormats>(dst, src, pair, vFirst) : void()), ...);
  });
}

// RGB to YUV

HWY_INLINE Words lumaOf(Words r, Words g, Words b) {
  return dotQ15<kHalf, 9798, 19235, 3735>(r, g, b);
}

/// Pure blue and pure red would reach 256.
HWY_INLINE Chroma<Words> chromaOf(Words r, Words g, Words b) {
  const Words u = dotQ15<kHalf, -5538, -10846, 16384>(r, g, b);
  const Words v = dotQ15<kHalf, 16384, -13730, -2654>(r, g, b);
  return {hn::Min(u + words(128), words(255)), hn::Min(v + words(128), words(255))};
}

void rgbToYuvRows(const Image& dst, const Image& src, RowPair pair) {
  const bool blueFirst = src.format != RAV_FORMAT_RGB888;
  const bool vFirst = dst.format == RAV_FORMAT_YVU420_SEMIPLANAR;
  const auto rgb = pair.of(src);
  const auto luma = pair.of(dst);
  uint8_t* pairs = pair.chromaOf(dst);
  forEachVector(kBytes, dst.width, [=](int x, auto step) QF_INLINE_LAMBDA {
    for (int i = 0; i < 2; ++i) {
      Bytes r;
      Bytes g;
      Bytes b;
      step.loadInterleaved(kBytes, rgb[i] + 3 * x, r, g, b);
      if (blueFirst) std::swap(r, b);
      const Words even = lumaOf(evenBytes(r), evenBytes(g), evenBytes(b));
      const Words odd = lumaOf(oddBytes(r), oddBytes(g), oddBytes(b));
      step.store(joinBytes(even, odd), kBytes, luma[i] + x);
      if (i > 0) break;
      const auto [u, v] = chromaOf(evenBytes(r), evenBytes(g), evenBytes(b));
      toWholePairs(step).store(vFirst ? joinBytes(v, u) : joinBytes(u, v), kBytes, pairs + x);
    }
  });
}

// The split

void splitRows(const Image& red, const Image& green, const Image& blue, const Image& src,
               RowPair pair) {
  // Q6; they include the chroma's offset of 128.
  constexpr int kRedBias = -11485;
  constexpr int kGreenBias = 8669;
  constexpr int kBlueBias = -14516;
  const auto r = pair.of(red);
  const auto g = pair.of(green);
  const auto b = pair.of(blue);
  const auto luma = pair.of(src);
  const uint8_t* pairs = pair.chromaOf(src);
  const int grouped = src.width / kGroup * kGroup;
  forEachVector(kBytes, grouped, [=](int x, auto step) QF_INLINE_LAMBDA {
    const auto [u, v] = loadChroma(step, pairs + x, false);
    const Offset toRed(roundingShift<6>(words(kRedBias) + dot<kRedFromVQ6>(v)));
    const Offset toGreen(
        roundingShift<6>(words(kGreenBias) - dot<kGreenFromUQ6, kGreenFromVQ6>(u, v)));
    const Offset toBlue(roundingShift<6>(words(kBlueBias) + dot<kBlueFromUQ6>(u)));
    for (int i = 0; i < 2; ++i) {
      const Bytes y = step.load(kBytes, luma[i] + x);
      step.store(toRed.addTo(y), kBytes, r[i] + x);
      step.store(toGreen.addTo(y), kBytes, g[i] + x);
      step.store(toBlue.addTo(y), kBytes, b[i] + x);
    }
  });
  for (int x = grouped; x < src.width; ++x) {
    const int u = pairs[x & ~1];
    const int v = pairs[x | 1];
    const int lessGreen = (((kGreenFromU * u + kGreenFromV * v) >> 9) - kGreenBias) >> 6;
    for (int i = 0; i < 2; ++i) {
      const int y = luma[i][x];
      r[i][x] = saturate<uint8_t>(y + ((kRedFromVQ6 * v + kRedBias) >> 6));
      g[i][x] = saturate<uint8_t>(y - lessGreen);
      b[i][x] = saturate<uint8_t>(y + ((kBlueFromUQ6 * u + kBlueBias) >> 6));
    }
  }
}

// The colour distance

void colourDistanceRows(const Image& dst, const Image& first, const Image& second, RowPair pair) {
  const bool vFirst = first.format == RAV_FORMAT_YVU420_SEMIPLANAR;
  const auto distance = pair.of(dst);
  const auto luma1 = pair.of(first);
  const auto luma2 = pair.of(second);
  const uint8_t* pairs1 = pair.chromaOf(first);
  const uint8_t* pairs2 = pair.chromaOf(second);
  const int grouped = dst.width / kGroup * kGroup;
  forEachVector(kBytes, grouped, [=](int x, auto step) QF_INLINE_LAMBDA {
    const Chroma<Words> chroma1 = loadChroma(step, pairs1 + x, vFirst);
    const Chroma<Words> chroma2 = loadChroma(step, pairs2 + x, vFirst);
    const Words u = chroma1.u - chroma2.u;
    const Words v = chroma1.v - chroma2.v;
    const Words r = dot<kRedFromVQ6>(v);
    const Words g = dot<-kGreenFromUQ6, -kGreenFromVQ6>(u, v);
    const Words b = dot<kBlueFromUQ6>(u);
    // The luma adds to all three alike, so only the highest and the lowest can be the farthest.
    const Words above = roundingShift<6>(hn::Max(hn::Max(r, g), b));
    const Words below = roundingShift<6>(hn::Neg(hn::Min(hn::Min(r, g), b)));
    const auto farthest = [=](Words y) QF_INLINE_LAMBDA {
      return hn::Min(hn::Max(above + y, below - y), words(255));
    };
    for (int i = 0; i < 2; ++i) {
      const Bytes y1 = step.load(kBytes, luma1[i] + x);
      const Bytes y2 = step.load(kBytes, luma2[i] + x);
      const Words even = farthest(evenBytes(y1) - evenBytes(y2));
      const Words odd = farthest(oddBytes(y1) - oddBytes(y2));
      step.store(joinBytes(even, odd), kBytes, distance[i] + x);
    }
  });
  const int computed = std::max(dst.width & ~1, 1);
  for (int x = grouped; x < computed; ++x) {
    const auto [u, v] =
        inOrder(pairs1[x & ~1] - pairs2[x & ~1], pairs1[x | 1] - pairs2[x | 1], vFirst);
    const int r = roundingShift<15>(kRedFromV * v);
    const int g = roundingShift<15>(-kGreenFromU * u - kGreenFromV * v);
    const int b = roundingShift<15>(kBlueFromU * u);
    for (int i = 0; i < 2; ++i) {
      const int y = luma1[i][x] - luma2[i][x];
      distance[i][x] =
          saturate<uint8_t>(std::max({std::abs(y + r), std::abs(y + g), std::abs(y + b)}));
    }
  }
  for (uint8_t* row : distance) row[dst.width - 1] = row[computed - 1];
}

}  // namespace

Status colourDistance(const ImageProc& proc, const Image& dst, const Image& first,
                      const Image& second) {
  if (isEmpty(dst)) return RAV_OK;
  RETURN_IF_FAILED(checkSamples<uint8_t>(dst, dst));
  RETURN_IF_FAILED(checkLayout(first.format, dst, first, second));
  return forEachRowPair(proc, quarterBands(dst.height),
                        [&](RowPair pair) { colourDistanceRows(dst, first, second, pair); });
}

}  // namespace qf

using namespace qf;

RavStatus ImageProc_cvtImageYuv420(ImageProc* proc, Image* dst, const Image* src) {
  return yuvToRgb<RAV_FORMAT_RGB888, RAV_FORMAT_BGR888, RAV_FORMAT_BGRA8888, RAV_FORMAT_RGBA8888,
                  RAV_FORMAT_ARGB8888>(*proc, *dst, *src, false);
}

RavStatus ImageProc_cvtImageYvu420(ImageProc* proc, Image* dst, const Image* src) {
  return yuvToRgb<RAV_FORMAT_RGB888, RAV_FORMAT_BGR888, RAV_FORMAT_RGBA8888>(*proc, *dst, *src,
                                                                             true);
}

RavStatus ImageProc_cvtImageRgb888(ImageProc* proc, Image* dst, const Image* src) {
  if (!isSemiplanar420(dst->format)) return RAV_UNSUPPORTED;
  if (isEmpty(*dst)) return RAV_OK;
  RETURN_IF_FAILED(checkLayout(dst->format, *dst, *dst));
  RETURN_IF_FAILED(checkLayout(RAV_FORMAT_RGB888, *dst, *src));
  return forEachRowPair(*proc, evenEighthBands(dst->height),
                        [&](RowPair pair) { rgbToYuvRows(*dst, *src, pair); });
}

RavStatus ImageProc_split2rgb888(ImageProc* proc, Image* r, Image* g, Image* b, const Image* src) {
  if (src->format != RAV_FORMAT_YUV420_SEMIPLANAR) return RAV_UNSUPPORTED;
  return ImageProc_split2rgb888_yuv420semiplanar(proc, r, g, b, src);
}

RavStatus ImageProc_split2rgb888_yuv420semiplanar(ImageProc* proc, Image* r, Image* g, Image* b,
                                                  const Image* src) {
  if (isEmpty(*src)) return RAV_OK;
  RETURN_IF_FAILED(checkSamples<uint8_t>(*src, *r, *g, *b));
  RETURN_IF_FAILED(checkLayout(RAV_FORMAT_YUV420_SEMIPLANAR, *src, *src));
  return forEachRowPair(
      *proc, evenEighthBands(src->height), [&](RowPair pair) { splitRows(*r, *g, *b, *src, pair); },
      AfterFailedFork::kStop);
}
