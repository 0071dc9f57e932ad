// Loads and stores vectors of 8-bit pixels in each layout, so that a conversion is written once.
//
// A vector of bytes holds one channel of consecutive pixels. Arithmetic happens on its left and its
// right pixels apart, in 16-bit lanes: nothing moves across lanes, and a lane of subsampled chroma
// lines up with the pair that it belongs to.
#pragma once

#include "image/channels.h"
#include "kernels/plane.h"
#include "kernels/simd.h"

namespace qf::pixels {

inline constexpr Full<uint8_t> kBytes;
inline constexpr Full<int16_t> kPairs;
/// One byte for each pair of pixels.
inline constexpr hn::Rebind<uint8_t, Full<int16_t>> kPairBytes;

using Bytes = hn::Vec<Full<uint8_t>>;
using Pairs = hn::Vec<Full<int16_t>>;
using PairBytes = hn::VFromD<std::remove_const_t<decltype(kPairBytes)>>;

/// Red, green and blue, or Y, U and V.
template <class V>
struct Channels {
  V first, second, third;
};

/// From 0 to 255.
struct Chroma {
  Pairs u, v;
};

template <int kBits>
HWY_INLINE Pairs shiftRightUnsigned(Pairs v) {
  return hn::BitCast(kPairs, hn::ShiftRight<kBits>(hn::BitCast(Full<uint16_t>(), v)));
}

HWY_INLINE Pairs leftOf(Bytes v) { return hn::And(hn::BitCast(kPairs, v), hn::Set(kPairs, 255)); }

HWY_INLINE Pairs rightOf(Bytes v) { return shiftRightUnsigned<8>(hn::BitCast(kPairs, v)); }

/// Where the row ends in the middle of a pair, its left pixel stands in for the right one.
template <class Step>
HWY_INLINE Pairs rightOf(Bytes v, Step step) {
  if (step.count % 2 == 0) return rightOf(v);
  return hn::IfThenElse(hn::FirstN(kPairs, step.count / 2), rightOf(v), leftOf(v));
}

/// The lanes must be from 0 to 255.
HWY_INLINE Bytes joinPairs(Pairs left, Pairs right) {
  return hn::BitCast(kBytes, hn::Or(left, hn::ShiftLeft<8>(right)));
}

/// The same step in a row that has one element for each pair of pixels.
template <class Step>
HWY_INLINE Step perPair(Step step) {
  return {(step.count + 1) / 2};
}

/// Asks early for the memory that a row of `kSize`-byte pixels needs eight steps after `address`.
/// Several rows are walked at once, which processors are slow to notice by themselves.
template <int kSize>
HWY_INLINE void prefetchAhead(const uint8_t* address) {
  constexpr int kStepBytes = kSize * kLanes<Full<uint8_t>>;
  // As a number, since it may lie beyond the plane.
  const uintptr_t ahead = reinterpret_cast<uintptr_t>(address) + 8 * kStepBytes;
  for (int i = 0; i < kStepBytes; i += kCacheLineBytes) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    __builtin_prefetch(reinterpret_cast<const void*>(ahead + i));
  }
}

// Layouts with all three channels at every pixel: load(x, y, step) and store(x, y, step, channels).

/// Red, green and blue in this order, which spares the indexing of Interleaved.
struct Rgb888 {
  Plane<uint8_t> plane;

  explicit Rgb888(const Image& image) : plane(planeOf<uint8_t>(image)) {}

  template <class Step>
  HWY_INLINE Channels<Bytes> load(int x, int y, Step step) const {
    Channels<Bytes> c;
    prefetchAhead<3>(plane.row(y) + 3 * x);
    step.loadInterleaved(kBytes, plane.row(y) + 3 * x, c.first, c.second, c.third);
    return c;
  }

  template <class Step>
  HWY_INLINE void store(int x, int y, Step step, const Channels<Bytes>& c) const {
    step.storeInterleaved(kBytes, plane.row(y) + 3 * x, c.first, c.second, c.third);
  }
};

/// Three or four bytes to the pixel, in any order. The fourth is alpha, which is stored as 255.
template <int kSize>
struct Interleaved {
  Plane<uint8_t> plane;
  PixelOrder order;

  template <class Step>
  HWY_INLINE Channels<Bytes> load(int x, int y, Step step) const {
    Bytes v[kSize];
    const uint8_t* const from = plane.row(y) + kSize * x;
    prefetchAhead<kSize>(from);
    if constexpr (kSize == 3) step.loadInterleaved(kBytes, from, v[0], v[1], v[2]);
    if constexpr (kSize == 4) step.loadInterleaved(kBytes, from, v[0], v[1], v[2], v[3]);
    return {v[order[0]], v[order[1]], v[order[2]]};
  }

  template <class Step>
  HWY_INLINE void store(int x, int y, Step step, const Channels<Bytes>& c) const {
    Bytes v[kSize];
    if constexpr (kSize == 4) v[6 - order[0] - order[1] - order[2]] = hn::Set(kBytes, 255);
    v[order[0]] = c.first;
    v[order[1]] = c.second;
    v[order[2]] = c.third;
    uint8_t* const to = plane.row(y) + kSize * x;
    prefetchAhead<kSize>(to);
    if constexpr (kSize == 3) step.storeInterleaved(kBytes, to, v[0], v[1], v[2]);
    if constexpr (kSize == 4) step.storeInterleaved(kBytes, to, v[0], v[1], v[2], v[3]);
  }
};

inline Interleaved<3> rgbOrBgr888(const Image& image) {
  return {planeOf<uint8_t>(image), rgb888Order(image.format)};
}

inline Interleaved<4> uint8888(const Image& image) {
  return {planeOf<uint8_t>(image), uint8888Order(image.format)};
}

inline Interleaved<3> interleaved444(const Image& image) {
  return {planeOf<uint8_t>(image), yuv444Order(image.format)};
}

/// The channels are the high bits of their bytes.
struct Rgb565 {
  Plane<uint8_t> plane;

  explicit Rgb565(const Image& image) : plane(planeOf<uint8_t>(image)) {}

  template <class Step>
  HWY_INLINE Channels<Bytes> load(int x, int y, Step step) const {
    Bytes low;
    Bytes high;
    step.loadInterleaved(kBytes, plane.row(y) + 2 * x, low, high);
    return {hn::And(high, hn::Set(kBytes, 0xF8)),
            hn::Or(hn::ShiftLeft<5>(high), hn::ShiftLeft<2>(hn::ShiftRight<5>(low))),
            hn::ShiftLeft<3>(low)};
  }

  template <class Step>
  HWY_INLINE void store(int x, int y, Step step, const Channels<Bytes>& c) const {
    const auto& [r, g, b] = c;
    step.storeInterleaved(kBytes, plane.row(y) + 2 * x,
                          hn::Or(hn::ShiftLeft<5>(hn::ShiftRight<2>(g)), hn::ShiftRight<3>(b)),
                          hn::Or(hn::And(r, hn::Set(kBytes, 0xF8)), hn::ShiftRight<5>(g)));
  }
};

struct Planar444 {
  Image image;

  template <class Step>
  HWY_INLINE Channels<Bytes> load(int x, int y, Step step) const {
    return {step.load(kBytes, rowOf<uint8_t>(image, 0, y) + x),
            step.load(kBytes, rowOf<uint8_t>(image, 1, y) + x),
            step.load(kBytes, rowOf<uint8_t>(image, 2, y) + x)};
  }

  template <class Step>
  HWY_INLINE void store(int x, int y, Step step, const Channels<Bytes>& c) const {
    step.store(c.first, kBytes, rowOf<uint8_t>(image, 0, y) + x);
    step.store(c.second, kBytes, rowOf<uint8_t>(image, 1, y) + x);
    step.store(c.third, kBytes, rowOf<uint8_t>(image, 2, y) + x);
  }
};

/// Shows the pixel (left, top) of another layout at the origin.
template <class Layout>
struct Shifted {
  Layout layout;
  int left, top;

  template <class Step>
  HWY_INLINE Channels<Bytes> load(int x, int y, Step step) const {
    return layout.load(left + x, top + y, step);
  }
};

// Layouts with one chroma sample for each pair of pixels. `x` is even, and `y` counts the rows of
// the plane that is meant.

struct LumaAndChroma {
  Bytes luma;
  Chroma chroma;
};

/// Planar and semi-planar YUV. One type for all three, since the branch costs next to nothing.
struct LumaPlaneYuv {
  enum ChromaLayout { kPlanar, kUv, kVu };

  Image image;
  ChromaLayout layout;

  template <class Step>
  HWY_INLINE Bytes loadLuma(int x, int y, Step step) const {
    prefetchAhead<1>(rowOf<uint8_t>(image, 0, y) + x);
    return step.load(kBytes, rowOf<uint8_t>(image, 0, y) + x);
  }

  template <class Step>
  HWY_INLINE Chroma loadChroma(int x, int y, Step step) const {
    if (layout == kPlanar) {
      return {perPair(step).loadWidened(kPairs, rowOf<uint8_t>(image, 1, y) + x / 2),
              perPair(step).loadWidened(kPairs, rowOf<uint8_t>(image, 2, y) + x / 2)};
    }
    prefetchAhead<1>(rowOf<uint8_t>(image, 1, y) + x);
    const Bytes both = perPair(step).times(2).load(kBytes, rowOf<uint8_t>(image, 1, y) + x);
    return layout == kUv ? Chroma{leftOf(both), rightOf(both)}
                         : Chroma{rightOf(both), leftOf(both)};
  }

  template <class Step>
  HWY_INLINE void storeLuma(int x, int y, Step step, Bytes luma) const {
    step.store(luma, kBytes, rowOf<uint8_t>(image, 0, y) + x);
  }

  template <class Step>
  HWY_INLINE void storeChroma(int x, int y, Step step, const Chroma& c) const {
    if (layout == kPlanar) {
      perPair(step).storeNarrowed(c.u, rowOf<uint8_t>(image, 1, y) + x / 2);
      perPair(step).storeNarrowed(c.v, rowOf<uint8_t>(image, 2, y) + x / 2);
    } else {
      const Bytes both = layout == kUv ? joinPairs(c.u, c.v) : joinPairs(c.v, c.u);
      perPair(step).times(2).store(both, kBytes, rowOf<uint8_t>(image, 1, y) + x);
    }
  }

  // As 4:2:2, like Interleaved422.

  template <class Step>
  HWY_INLINE LumaAndChroma load(int x, int y, Step step) const {
    return {loadLuma(x, y, step), loadChroma(x, y, step)};
  }

  template <class Step>
  HWY_INLINE void store(int x, int y, Step step, const LumaAndChroma& yuv) const {
    storeLuma(x, y, step, yuv.luma);
    storeChroma(x, y, step, yuv.chroma);
  }
};

inline LumaPlaneYuv planar(const Image& image) { return {image, LumaPlaneYuv::kPlanar}; }
inline LumaPlaneYuv semiplanarUv(const Image& image) { return {image, LumaPlaneYuv::kUv}; }
inline LumaPlaneYuv semiplanarVu(const Image& image) { return {image, LumaPlaneYuv::kVu}; }

struct Interleaved422 {
  Plane<uint8_t> plane;
  PairOrder order;

  explicit Interleaved422(const Image& image)
      : plane(planeOf<uint8_t>(image)), order(yuv422Order(image.format)) {}

  template <class Step>
  HWY_INLINE LumaAndChroma load(int x, int y, Step step) const {
    PairBytes v[4];
    perPair(step).loadInterleaved(kPairBytes, plane.row(y) + 2 * x, v[0], v[1], v[2], v[3]);
    return {
        joinPairs(hn::PromoteTo(kPairs, v[order.leftY]), hn::PromoteTo(kPairs, v[order.rightY])),
        {hn::PromoteTo(kPairs, v[order.u]), hn::PromoteTo(kPairs, v[order.v])}};
  }

  template <class Step>
  HWY_INLINE void store(int x, int y, Step step, const LumaAndChroma& yuv) const {
    PairBytes v[4];
    v[order.leftY] = hn::DemoteTo(kPairBytes, leftOf(yuv.luma));
    v[order.rightY] = hn::DemoteTo(kPairBytes, rightOf(yuv.luma, step));
    v[order.u] = hn::DemoteTo(kPairBytes, yuv.chroma.u);
    v[order.v] = hn::DemoteTo(kPairBytes, yuv.chroma.v);
    perPair(step).storeInterleaved(kPairBytes, plane.row(y) + 2 * x, v[0], v[1], v[2], v[3]);
  }
};

// Walks

/// Calls `body(x, y, step)` for each vector of every `rowStep`-th row of `area`.
template <class Body>
HWY_INLINE void forEachVectorOf(Rect area, int rowStep, Body body) {
  for (int y = area.y0; y < area.y1; y += rowStep) {
    forEachVector(kBytes, area.x0, area.x1,
                  [=](int x, auto step) QF_INLINE_LAMBDA { body(x, y, step); });
  }
}

/// Stores `transform(pixels, step)` of each vector of `area` at the same place of `dst`.
template <class To, class From, class Transform>
RavStatus mapPixels(To dst, From src, Rect area, Transform transform) {
  forEachVectorOf(area, 1, [=](int x, int y, auto step) QF_INLINE_LAMBDA {
    dst.store(x, y, step, transform(src.load(x, y, step), step));
  });
  return RAV_OK;
}

}  // namespace qf::pixels
