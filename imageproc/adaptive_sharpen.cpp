// Sharpening by the difference of two Gaussians, of which only the part beyond a threshold counts.
#include <cstdlib>
#include <optional>

#include "foundation/math/arm_semantics.h"
#include "imageproc/ring_filter.h"
#include "imageproc/small_gaussian.h"
#include "quietframe/imageproc/neighbourhood.h"

namespace qf {
namespace {

/// Where the luma is: in a plane of its own, or in two of every four bytes.
struct LumaLayout {
  bool interleaved = false;
  int first = 0;
  int second = 0;

  bool operator==(const LumaLayout&) const = default;

  /// Layouts whose luma bytes are side by side round every column's exact sums.
  bool hasGroups() const { return !interleaved || second - first == 2; }
  // Only for interleaved layouts. Two pixels share four bytes, so with luma at 1 and 3, pixel 5 is
  // byte 5 / 2 * 4 + 3 = 11.
  int byteOf(int x) const { return x / 2 * 4 + (x % 2 ? second : first); }
};

// Formats that differ only in the order of their chroma bytes give equal layouts, so the caller
// accepts them as a pair. An empty result marks a format that the filter refuses.
std::optional<LumaLayout> lumaLayoutOf(ImageFormat format) {
  if (isAnyOf(format, RAV_FORMAT_YUV422_YUYV, RAV_FORMAT_YUV422_YVYU)) return {{true, 0, 2}};
  if (isAnyOf(format, RAV_FORMAT_YUV422_YYUV, RAV_FORMAT_YUV422_YYVU)) return {{true, 0, 1}};
  if (isAnyOf(format, RAV_FORMAT_YUV422_VYUY, RAV_FORMAT_YUV422_UYVY)) return {{true, 1, 3}};
  if (isAnyOf(format, RAV_FORMAT_YUV422_VUYY, RAV_FORMAT_YUV422_UVYY)) return {{true, 2, 3}};
  // The range test relies on the order of the enumerators: a format inserted between these two is
  // taken to have luma alone in plane 0.
  if (format == RAV_FORMAT_UINT8 ||
      isBetween(format, RAV_FORMAT_YUV422_PLANAR, RAV_FORMAT_YVU420_SEMIPLANAR)) {
    return LumaLayout{};
  }
  return std::nullopt;
}

void gatherLuma(uint8_t* luma, const uint8_t* row, int width, LumaLayout layout) {
  const Full<uint8_t> d;
  forEachVector(d, width / 2, [=](int pair, auto step) QF_INLINE_LAMBDA {
    hn::Vec<Full<uint8_t>> bytes[4];
    step.loadInterleaved(d, row + 4 * pair, bytes[0], bytes[1], bytes[2], bytes[3]);
    step.storeInterleaved(d, luma + 2 * pair, bytes[layout.first], bytes[layout.second]);
  });
  // The pairs miss the last pixel of an odd width: at a width of 5 they cover pixels 0 to 3, and
  // pixel 4 is byte 8 + first. At an even width this repeats a byte already stored.
  luma[width - 1] = row[layout.byteOf(width - 1)];
}

// Reads the row that it writes, so the chroma bytes stay as the destination had them; no chroma
// comes from the source.
void scatterLuma(uint8_t* row, const uint8_t* luma, int width, LumaLayout layout) {
  const Full<uint8_t> d;
  forEachVector(d, width / 2, [=](int pair, auto step) QF_INLINE_LAMBDA {
    hn::Vec<Full<uint8_t>> bytes[4];
    step.loadInterleaved(d, row + 4 * pair, bytes[0], bytes[1], bytes[2], bytes[3]);
    // Must follow the load of the whole row, as it replaces two of the four vectors. In the other
    // order the old luma would be stored again.
    step.loadInterleaved(d, luma + 2 * pair, bytes[layout.first], bytes[layout.second]);
    step.storeInterleaved(d, row + 4 * pair, bytes[0], bytes[1], bytes[2], bytes[3]);
  });
  row[layout.byteOf(width - 1)] = luma[width - 1];
}

using Window = RowWindow<int16_t, 3>;

/// The second pass of one blur, from `offset` in the window's rows. The first `grouped` of the
/// `count` results take the groups' form, which truncates the centre's term and rounds the others.
void blurDown(int16_t* HWY_RESTRICT out, Window window, int offset, int grouped, int count,
              SmallTaps<int16_t> taps) {
  const Full<int16_t> d;
  forEachVector(d, grouped, [=](int x, auto step) QF_INLINE_LAMBDA {
    const auto at = [=](int k) QF_INLINE_LAMBDA { return step.load(d, window[k] + offset + x); };
    const auto term = [=](auto samples, int k) QF_INLINE_LAMBDA {
      const auto tap = hn::Set(d, taps[k]);
      return k == 0 ? mulQ15Truncating(samples, tap) : hn::MulFixedPoint15(samples, tap);
    };
    step.store(sumOfTerms<3>(at, term), d, out + x);
  });
  // These columns can differ from the grouped ones in the last bit, so a change of `grouped`
  // changes the output.
  for (int x = grouped; x < count; ++x) {
    out[x] = roundedSum<3, 15>([=](int k) { return window[k][offset + x]; }, taps);
  }
}

/// Turns the two blurs into pixels.
class DetailBoost {
 public:
  // A gain of 1.5 becomes 384. The threshold is widened before its sign is dropped, because the
  // absolute value of INT32_MIN does not fit 32 bits.
  DetailBoost(double gain, int32_t threshold)
      : gain_(toInt32(gain * 256)), threshold_(std::abs(int64_t{threshold}) << kFineBits) {}

  /// In the first `grouped` columns, the difference of the blurs saturates at about 64 levels.
  void apply(uint8_t* HWY_RESTRICT out, const int16_t* base, const int16_t* other, int grouped,
             int count) const {
    if (std::abs(gain_) < kLaneGainLimit) {
      applyInLanes(out, base, other, grouped);
    } else {
      for (int x = 0; x < grouped; ++x) {
        // Saturates like the lanes, where 16 times the difference also stops at the limits of 16
        // bits, so that the grouped columns do not behave differently on either side of the gain
        // limit.
        out[x] = pixel(base[x], saturate<int16_t>(16 * (other[x] - base[x])));
      }
    }
    for (int x = grouped; x < count; ++x) out[x] = pixel(base[x], 16 * (other[x] - base[x]));
  }

 private:
  // The lanes hold 8 * gain_ in 16 bits: 8 * 4095 = 32760 fits, 8 * 4096 = 32768 does not. Gains
  // of 16 or more, of either sign, take the scalar loop.
  static constexpr int kLaneGainLimit = 16 << 8;

  /// `difference` has four more fraction bits than `base`.
  uint8_t pixel(int base, int difference) const {
    // Eight fraction bits of the gain and four of the difference are dropped. For a gain of 1.5
    // and blurs 10 apart, 384 * 160 = 61440, which shifted by 12 gives 15.
    const int64_t detail = roundingShift<12>(gain_ * difference);
    // Taking off the clamped detail leaves what exceeds the threshold, with no jump where it is
    // crossed: at a threshold of 5 on this scale, 15 becomes 10, -15 becomes -10 and 4 becomes 0.
    const int64_t sum = base + detail - std::clamp(detail, -threshold_, threshold_);
    return saturate<uint8_t>(roundingShift<kFineBits>(sum));
  }

  // The arithmetic of pixel() in 16 bits: 16 times the difference by 8 times the gain, shifted by
  // 15, equals difference * gain_ / 256. For 10 and 384 that is 160 * 3072 / 32768 = 15.
  void applyInLanes(uint8_t* out, const int16_t* base, const int16_t* other, int count) const {
    const Full<int16_t> d;
    const auto gain = hn::Set(d, static_cast<int16_t>(8 * gain_));
    const auto threshold = hn::Set(d, saturate<int16_t>(threshold_));
    forEachVector(d, count, [=](int x, auto step) QF_INLINE_LAMBDA {
      const auto blurred = step.load(d, base + x);
      // The clamp keeps the shift from wrapping, as 8 * 2048 = 16384. Doubling that gives 32768,
      // one too many for 16 bits, so the last doubling is a saturating add.
      const auto eightfold = hn::ShiftLeft<3>(
          hn::Clamp(step.load(d, other + x) - blurred, hn::Set(d, -2048), hn::Set(d, 2048)));
      const auto detail = hn::MulFixedPoint15(hn::SaturatedAdd(eightfold, eightfold), gain);
      const auto boost = detail - hn::Clamp(detail, hn::Neg(threshold), threshold);
      // The rounding half goes in before the saturating add. Added afterwards, it could wrap a sum
      // that is already at the limit.
      const auto sum = hn::SaturatedAdd(blurred + hn::Set(d, 1 << (kFineBits - 1)), boost);
      step.storeNarrowed(hn::ShiftRight<kFineBits>(sum), out + x);
    });
  }

  int64_t gain_;       ///< Q8.
  int64_t threshold_;  ///< On the scale of the blurs.
};

/// A row of the ring holds the first pass of both blurs and, if it had to be gathered, the luma.
struct Sharpener {
  static constexpr int kInterleavedGroupMargin = 10;
  // Bounds the stack buffers of down(). It must stay even, so that each chunk of an interleaved
  // row starts at a whole group of four bytes.
  static constexpr int kChunk = 256;

  LumaLayout layout;
  int width;
  std::array<SmallTaps<int16_t>, 2> taps;
  DetailBoost boost;

  // Counted in int16_t. An interleaved row of width 5 takes 10 for the blurs and 3 more, whose six
  // bytes hold the five of luma.
  int64_t rowLength() const {
    return int64_t{2} * width + (layout.interleaved ? (width + 1) / 2 : 0);
  }

  void across(int16_t* out, const uint8_t* in) const {
    if (layout.interleaved) {
      // Lies behind both blurs and is fixed before the loop moves `out`, so the blurs do not
      // overwrite the bytes they are reading.
      auto* luma = reinterpret_cast<uint8_t*>(out + 2 * width);
      gatherLuma(luma, in, width, layout);
      in = luma;
    }
    for (const SmallTaps<int16_t> blur : taps) {
      if (layout.hasGroups()) {
        blurBytesAcross<1>(out, in, width, blur,
                           layout.interleaved ? kInterleavedGroupMargin : kPlaneGroupMargin);
      } else {
        roundAllAcross(out, in, blur);
      }
      out += width;
    }
  }

  void roundAllAcross(int16_t* HWY_RESTRICT out, const uint8_t* in, SmallTaps<int16_t> blur) const {
    constexpr int kShift = 15 - kFineBits;
    // Columns from `begin` to `end` have three neighbours on each side and can read `in` directly.
    // At a width of 5 both are 3: the middle is empty, and the second edge call does columns 3 and
    // 4.
    const int begin = std::min(3, width);
    const int end = std::max(begin, width - 3);
    roundAcross<3, kShift, 1>(out, in, 0, begin, width, blur);
    for (int x = begin; x < end; ++x) {
      out[x] = roundedSum<3, kShift>([=](int k) { return in[x + k]; }, blur);
    }
    roundAcross<3, kShift, 1>(out, in, end, width, width, blur);
  }

  void down(uint8_t* out, Window window) const {
    for (int x = 0; x < width; x += kChunk) {
      const int count = std::min(kChunk, width - x);
      // With 0 grouped columns the whole row takes the rounded form, which matches the first pass
      // of roundAllAcross.
      const int grouped = layout.hasGroups() ? count / kGroupWidth * kGroupWidth : 0;
      int16_t blurs[2][kChunk];
      uint8_t luma[kChunk];
      blurDown(blurs[0], window, x, grouped, count, taps[0]);
      blurDown(blurs[1], window, width + x, grouped, count, taps[1]);
      boost.apply(layout.interleaved ? luma : out + x, blurs[0], blurs[1], grouped, count);
      if (layout.interleaved) scatterLuma(out + 2 * x, luma, count, layout);
    }
  }
};

/// The destination gives the size.
Status sharpen(const ImageProc& proc, const Image& dst, const Image& src, LumaLayout layout,
               double sigma1, double sigma2, DetailBoost boost) {
  // Taken from the destination for both images, because in the Ycyc entry the source's width may
  // differ from it.
  const int64_t rowBytes = layoutOf(dst.format).planes[0].rowBytes(dst.width);
  RETURN_IF_FAILED(checkPlane(0, rowBytes, dst.height, dst, src));
  const Sharpener sharpener{
      layout, dst.width, {smallGaussianTaps(3, sigma1), smallGaussianTaps(3, sigma2)}, boost};
  return filterThroughRing<int16_t, 3>(
      proc, dst.height, sharpener.rowLength(),
      [&](int16_t* out, int y) { sharpener.across(out, planeOf<const uint8_t>(src).row(y)); },
      [&](int y, Window window) { sharpener.down(planeOf<uint8_t>(dst).row(y), window); });
}

}  // namespace
}  // namespace qf

using namespace qf;

RavStatus ImageProc_filterAdaSharp7x7_uint8(ImageProc* proc, Image* dst, const Image* src,
                                            double sigma1, double sigma2, double gain,
                                            int32_t threshold) {
  const std::optional<LumaLayout> layout = lumaLayoutOf(src->format);
  // Compares layouts rather than formats. A destination without a layout is refused too, as its
  // empty result differs from the source's.
  if (!layout || layout != lumaLayoutOf(dst->format) || !haveSameSize(*dst, *src)) {
    return RAV_UNSUPPORTED;
  }
  return sharpen(*proc, *dst, *src, *layout, sigma1, sigma2, {gain, threshold});
}

RavStatus ImageProc_filterAdaSharp7x7_uint8Ycyc(ImageProc* proc, Image* dst, const Image* src,
                                                double sigma1, double sigma2, double gain) {
  // The source's bytes are filtered as plain samples, at most two for each pixel: 640 pixels of
  // two bytes allow a destination 1280 wide, 640 of one byte only 640.
  const int64_t widest =
      std::min(int64_t{2} * src->width, layoutOf(src->format).planes[0].rowBytes(src->width));
  if (lumaLayoutOf(dst->format) != LumaLayout{} || dst->height != src->height ||
      dst->width > widest) {
    return RAV_UNSUPPORTED;
  }
  // A threshold of 0 takes nothing off the detail.
  return sharpen(*proc, *dst, *src, LumaLayout{}, sigma1, sigma2, {gain, 0});
}
