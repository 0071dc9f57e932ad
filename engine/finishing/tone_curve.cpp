// The curve acts on red, green and blue, so every 2 x 2 block goes to RGB and back (full-range
// BT.601). Intermediate values are in eighths of a sample step.
#include <algorithm>
#include <array>

#include "engine/finishing/arguments.h"
#include "engine/frame_rows.h"
#include "foundation/math/arm_semantics.h"
#include "quietframe/foundation/raw_double.h"

using namespace qf;

namespace {

constexpr Words kWords;

HWY_INLINE WordVector splat(int value) { return hn::Set(kWords, static_cast<int16_t>(value)); }

/// (kFactor * v + 16384) >> 15, also for a factor that does not fit a lane.
template <int kFactor>
HWY_INLINE WordVector timesQ15(WordVector v) {
  constexpr int kWhole = kFactor / kQ15One;
  const WordVector fraction = hn::MulFixedPoint15(v, splat(kFactor % kQ15One));
  return kWhole == 0 ? fraction : hn::Add(hn::Mul(v, splat(kWhole)), fraction);
}

struct Rgb {
  WordVector r, g, b;
};

/// 33 knots, and eight steps from each to the next.
template <class Sample>
class Curve {
 public:
  explicit Curve(const Quietframe5FilterSettings& settings) : Curve(makeKnots(settings)) {}

  /// What the offsets of operator() carry: added with saturation and taken off again with
  /// saturation at 0, it clamps the eighths to the steps of the curve.
  static constexpr int kBias = 32768 - (WordTable::kSize << (6 + kSampleBits<Sample> - 8));

  /// Takes eighths with the half for rounding and kBias already in the offsets, and gives samples.
  HWY_INLINE Rgb operator()(WordVector luma, const Rgb& offsets) const {
    return {apply(hn::SaturatedAdd(luma, offsets.r)), apply(hn::SaturatedAdd(luma, offsets.g)),
            apply(hn::SaturatedAdd(luma, offsets.b))};
  }

 private:
  using Knots = std::array<int, WordTable::kSize + 1>;
  static constexpr int kMax = kMaxSample<Sample>;
  static constexpr int kExtraBits = kSampleBits<Sample> - 8;

  /// With 8 bits a knot and the next are a pair of bytes, so that one look-up gives both; wider
  /// knots have a start and a slope each.
  explicit Curve(const Knots& knots)
      : pairs_([&](int i) { return knots[i]; }, [&](int i) { return knots[i + 1]; }),
        starts_([&](int i) { return knots[i]; }),
        slopes_([&](int i) { return knots[i + 1] - knots[i]; }) {}

  static Knots makeKnots(const Quietframe5FilterSettings& settings) {
    Knots knots;
    for (int j = 0; j < std::ssize(knots); ++j) {
      const double x = (j << (3 + kExtraBits)) / double{kMax};
      const double y = settings.offset +
                       double{settings.gain} * kMax * RawDouble_incomplete_pow(x, settings.gamma);
      knots[j] = std::clamp(toInt32(y), 0, kMax);
    }
    return knots;
  }

  /// A knot plus (slope * step + 4) >> 3, the step's eighth of the slope rounded, as a Q15 product
  /// with the step in Q12.
  HWY_INLINE WordVector apply(WordVector biased) const {
    const Full<uint16_t> du;
    const WordVector eighths =
        hn::BitCast(kWords, hn::SaturatedSub(hn::BitCast(du, biased), hn::Set(du, kBias)));
    const WordVector knot = hn::ShiftRight<6 + kExtraBits>(eighths);
    const WordVector step = hn::And(hn::ShiftLeft<9 - kExtraBits>(eighths), splat(7 << 12));
    if constexpr (sizeof(Sample) == 1) {
      const auto [left, right] = pairs_.bytesOf(knot);
      return hn::Add(left, hn::MulFixedPoint15(hn::Sub(right, left), step));
    } else {
      return hn::Add(starts_[knot], hn::MulFixedPoint15(slopes_[knot], step));
    }
  }

  WordTable pairs_;   // looked up with 8 bits only
  WordTable starts_;  // and these with more
  WordTable slopes_;
};

/// Two rows of luma and the row of chroma pairs that they share.
template <class Sample>
struct BlockRow {
  Sample* top;
  Sample* bottom;
  Sample* chroma;

  BlockRow from(int block) const {
    return {top + 2 * block, bottom + 2 * block, chroma + 2 * block};
  }
};

template <class Sample>
class ToneCurve {
 public:
  ToneCurve(const Quietframe5FilterSettings& settings, bool blueFirst)
      : curve_(settings), blueFirst_(blueFirst) {}

  void mapRow(BlockRow<Sample> dst, BlockRow<const Sample> src, int width) const {
    // In whole groups of eight 8-bit columns the two terms of green are rounded one by one.
    const int grouped = sizeof(Sample) == 1 ? width / 8 * 4 : 0;
    if constexpr (sizeof(Sample) == 1) mapBlocks<true>(dst, src, grouped);
    mapBlocks<false>(dst.from(grouped), src.from(grouped), width / 2 - grouped);
    if (width % 2 != 0) mapHalfBlock(dst.from(width / 2), src.from(width / 2));
  }

 private:
  static constexpr hn::Rebind<Sample, Words> kSamples{};
  static constexpr int kMid = kMidSample<Sample>;

  struct Pair {
    WordVector first, second;
  };

  /// Bytes come as the two halves of a word.
  template <class Step>
  static HWY_INLINE Pair loadPairs(Step step, const Sample* from) {
    if constexpr (sizeof(Sample) == 1) {
      const Full<uint16_t> du;
      const auto pairs = hn::BitCast(du, step.times(2).load(Full<uint8_t>(), from));
      return {hn::BitCast(kWords, hn::And(pairs, hn::Set(du, 0xFF))),
              hn::BitCast(kWords, hn::ShiftRight<8>(pairs))};
    } else {
      hn::Vec<hn::Rebind<Sample, Words>> first, second;
      step.loadInterleaved(kSamples, from, first, second);
      return {toWords(kWords, first), toWords(kWords, second)};
    }
  }

  /// From eighths, which are never negative.
  template <class Step>
  static HWY_INLINE void storePairs(Step step, Sample* to, WordVector first, WordVector second) {
    if constexpr (sizeof(Sample) == 1) {
      step.times(2).store(
          interleavedSaturatedBytes(roundingShift<3>(first), roundingShift<3>(second)),
          Full<uint8_t>(), to);
    } else {
      const auto narrow = [](WordVector eighths) QF_INLINE_LAMBDA {
        return hn::BitCast(kSamples, hn::Min(roundingShift<3>(eighths), splat(kMaxSample<Sample>)));
      };
      step.storeInterleaved(kSamples, to, narrow(first), narrow(second));
    }
  }

  /// What a block's chroma adds to its luma for each channel, plus a half and the curve's bias.
  template <bool kRoundApart>
  static HWY_INLINE Rgb offsetsOf(WordVector cb, WordVector cr) {
    const WordVector u = hn::ShiftLeft<4>(hn::Sub(cb, splat(kMid)));
    const WordVector v = hn::ShiftLeft<4>(hn::Sub(cr, splat(kMid)));
    WordVector green;
    if constexpr (kRoundApart) {
      green = hn::Add(timesQ15<-5636>(u), timesQ15<-11698>(v));
    } else {
      ProductSums<Words> sum(kQ15One / 2);
      sum.add(u, v, {-5636, -11698});
      green = sum.template shiftedRight<15>();
    }
    const WordVector half = splat(4 + Curve<Sample>::kBias);
    return {hn::Add(timesQ15<22970>(v), half), hn::Add(green, half),
            hn::Add(timesQ15<29032>(u), half)};
  }

  static HWY_INLINE WordVector lumaOf(const Rgb& c) {
    return hn::Add(hn::Add(timesQ15<78368>(c.r), timesQ15<153872>(c.g)), timesQ15<29872>(c.b));
  }

  static HWY_INLINE WordVector cbOf(const Rgb& c) {
    return hn::Add(hn::Add(timesQ15<-44288>(c.r), timesQ15<-86768>(c.g)),
                   hn::Add(hn::ShiftLeft<2>(c.b), splat(8 * kMid)));
  }

  static HWY_INLINE WordVector crOf(const Rgb& c) {
    return hn::Add(hn::Add(timesQ15<-109824>(c.g), timesQ15<-21232>(c.b)),
                   hn::Add(hn::ShiftLeft<2>(c.r), splat(8 * kMid)));
  }

  template <bool kRoundApart>
  void mapBlocks(BlockRow<Sample> dst, BlockRow<const Sample> src, int count) const {
    forEachVector(
        kWords, count,
        [=, curve = curve_, blueFirst = blueFirst_](int block, auto step) QF_INLINE_LAMBDA {
          const Pair top = loadPairs(step, src.from(block).top);
          const Pair bottom = loadPairs(step, src.from(block).bottom);
          const auto [c0, c1] = loadPairs(step, src.from(block).chroma);
          const Rgb offsets = offsetsOf<kRoundApart>(blueFirst ? c0 : c1, blueFirst ? c1 : c0);
          const auto mapped = [&](WordVector luma) QF_INLINE_LAMBDA {
            return curve(hn::ShiftLeft<3>(luma), offsets);
          };

          const auto storeChroma = [&](const Rgb& colour) QF_INLINE_LAMBDA {
            const WordVector cb = cbOf(colour);
            const WordVector cr = crOf(colour);
            storePairs(step, dst.from(block).chroma, blueFirst ? cb : cr, blueFirst ? cr : cb);
          };

          // The block's chroma is that of its mean luma, or with 10 bits that of its first pixel.
          // It is made first, so that each luma vector and each colour is let go once it is
          // used: the loop then keeps fewer vectors at once than it has registers.
          WordVector topFirst;
          if constexpr (sizeof(Sample) == 1) {
            const WordVector sum =
                hn::Add(hn::Add(top.first, top.second), hn::Add(bottom.first, bottom.second));
            storeChroma(curve(hn::Add(sum, sum), offsets));
            topFirst = lumaOf(mapped(top.first));
          } else {
            const Rgb colour = mapped(top.first);
            topFirst = lumaOf(colour);
            storeChroma(colour);
          }
          storePairs(step, dst.from(block).top, topFirst, lumaOf(mapped(top.second)));
          storePairs(step, dst.from(block).bottom, lumaOf(mapped(bottom.first)),
                     lumaOf(mapped(bottom.second)));
        });
  }

  /// The last column of an odd width stands for both of its block.
  void mapHalfBlock(BlockRow<Sample> dst, BlockRow<const Sample> src) const {
    Sample top[] = {*src.top, *src.top};
    Sample bottom[] = {*src.bottom, *src.bottom};
    mapBlocks<false>({top, bottom, dst.chroma}, {top, bottom, src.chroma}, 1);
    *dst.top = top[0];
    *dst.bottom = bottom[0];
  }

  Curve<Sample> curve_;
  bool blueFirst_;
};

/// The last row of an odd height stands for both of its block.
template <class Sample>
BlockRow<Sample> blockRowOf(const Image& frame, int y) {
  const Plane<Sample> luma = planeOf<Sample>(frame);
  return {luma.row(y), luma.clampedRow(y + 1), chroma420Of<Sample>(frame).row(y / 2)};
}

}  // namespace

RavStatus ravlen_Quietframe5Internal_gamma(Image* dst, const Image* src, void* settings) {
  const auto* const filter = static_cast<const Quietframe5FilterSettings*>(settings);
  if (!filter || !filter->engine) return RAV_INVALID_ARGUMENT;
  return withFramePair(dst, src, [&]<class Sample>(Sample) {
    const bool blueFirst =
        isAnyOf(src->format, RAV_FORMAT_YUV420_SEMIPLANAR, RAV_FORMAT_YUV10B420_SEMIPLANAR);
    const ToneCurve<Sample> tone(*filter, blueFirst);
    Pel* const pel = filter->engine->pel;
    return forEachBand(pel, rowPairBands(pel, dst->height), [&](Rows rows) {
      for (int y = rows.first; y < rows.last; y += 2) {
        tone.mapRow(blockRowOf<Sample>(*dst, y), blockRowOf<const Sample>(*src, y), dst->width);
      }
    });
  });
}
