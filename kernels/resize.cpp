#include "kernels/resize.h"

namespace qf {
namespace {

constexpr int kGroup = 8;
constexpr int kQ7WeightMask = 0x7F00;

constexpr int32_t lerp(int64_t a, int64_t b, int weight) {
  return static_cast<int32_t>(a + roundingShift<15>((b - a) * weight));
}

/// Within a group, the offsets are rounded to Q7.
RowWalk groupedWalk(int step) {
  return {step, 1, 2, [=](int pixel) {
            const int inGroup = pixel % kGroup;
            return (pixel - inGroup) * step + (roundingShift<8>(inGroup * step) << 8);
          }};
}

template <class Sample>
void lerpRows(Sample* dst, const Sample* a, const Sample* b, int count, int weight) {
  if (weight == 0 || weight == kQ15One) {
    std::copy_n(weight == 0 ? a : b, count, dst);
    return;
  }
  const Full<uint16_t> d;
  const auto weights = hn::Set(d, weight);
  coverWithVectors(d, 0, count, [=](int x, auto step) QF_INLINE_LAMBDA {
    step.storeNarrowed(
        lerpQ15<Sample>(step.loadWidened(d, a + x), step.loadWidened(d, b + x), weights), dst + x);
  });
}

/// lerpRows of 16-bit rows by the quicker form of bytes, which is exact below 2^15, as samples of
/// 10 bits are, unless it says that a sample is not.
bool lerpNarrowRows(uint16_t* dst, const uint16_t* a, const uint16_t* b, int count, int weight) {
  const Full<uint16_t> d;
  const auto weights = hn::Set(d, weight);
  auto seen = hn::Zero(d);
  coverInPairs(d, count, [=, &seen](int x, auto step) QF_INLINE_LAMBDA {
    const auto first = step.load(d, a + x);
    const auto second = step.load(d, b + x);
    seen = hn::Or(seen, hn::Or(first, second));
    step.store(lerpQ15<uint8_t>(first, second, weights), d, dst + x);
  });
  return noneOfBits(seen, hn::Set(d, uint16_t{0x8000}));
}

/// Resamples `kRows` rows of bytes in whole vectors from pixel `begin` on, for as long as the two
/// source samples of each lie in the row, and returns where it stopped. It reads those pairs one by
/// one, which is quicker than windows once the positions lie far apart; rows at the same positions
/// share the work on them.
template <int kRows>
int resampleFarApart(uint8_t* const (&dst)[kRows], const uint8_t* const (&src)[kRows], int srcWidth,
                     int begin, int end, int64_t position, int step) {
  const Full<uint16_t> d;
  constexpr int kCount = kLanes<decltype(d)>;
  // Inside the row, positions stay below 2^31.
  const int64_t last = int64_t{srcWidth - 1} * kQ15One - 1;
  if (position > last) return begin;
  end = static_cast<int>(std::min<int64_t>(end, begin + (last - position) / step + 1));
  // The low 15 bits of the positions, which 16-bit lanes keep as they wrap.
  auto fractions = hn::Add(hn::Set(d, static_cast<uint16_t>(position)),
                           hn::Mul(hn::Iota(d, 0), hn::Set(d, static_cast<uint16_t>(step))));
  // Only the lanes of whole vectors inside the row need the right value; the others may wrap.
  const auto ahead = [=](int pixels) { return static_cast<uint32_t>(pixels) * step; };
  const auto advance = hn::Set(d, static_cast<uint16_t>(ahead(kCount)));
  // The positions of a vector's pixels, whose source indices are worked out a vector at a time.
  const Full<int32_t> d32;
  constexpr int kHalf = kLanes<decltype(d32)>;
  auto positions = hn::Add(hn::Set(d32, static_cast<int32_t>(position)),
                           hn::Mul(hn::Iota(d32, 0), hn::Set(d32, step)));
  const auto half = hn::Set(d32, static_cast<int32_t>(ahead(kHalf)));
  int x = begin;
  for (; x + kCount <= end; x += kCount) {
    HWY_ALIGN int32_t lefts[kCount];
    hn::Store(hn::ShiftRight<15>(positions), d32, lefts);
    positions = hn::Add(positions, half);
    hn::Store(hn::ShiftRight<15>(positions), d32, lefts + kHalf);
    positions = hn::Add(positions, half);
    HWY_ALIGN uint16_t pairs[kRows][kCount];
    for (int i = 0; i < kCount; ++i) {
      for (int r = 0; r < kRows; ++r) std::memcpy(&pairs[r][i], src[r] + lefts[i], 2);
    }
    const auto weight = hn::And(fractions, hn::Set(d, kQ15One - 1));
    for (int r = 0; r < kRows; ++r) {
      const auto both = hn::Load(d, pairs[r]);
      // Little-endian: the left sample is the low byte.
      const auto left = hn::And(both, hn::Set(d, 0xFF));
      const auto right = hn::ShiftRight<8>(both);
      RowStep<true>{kCount}.storeNarrowed(lerpQ15<uint8_t>(left, right, weight), dst[r] + x);
    }
    fractions = hn::Add(fractions, advance);
  }
  return x;
}

/// Widens a row of bytes to `kFactor` (2 or 4) times its width. Every position and weight is then a
/// whole Q7 number, on which the grouped and the exact formulas agree: pixel kFactor / 2 +
/// kFactor * i + r mixes samples i and i + 1 with weight (2 r + 1) * 64 / kFactor, and the first
/// and last kFactor / 2 pixels repeat the end samples.
template <int kFactor>
void widenWholly(uint8_t* dst, const uint8_t* src, int srcWidth) {
  constexpr int kEnd = kFactor / 2;
  std::fill_n(dst, kEnd, src[0]);
  // NEON mixes eight bytes at a time, which need no moves between registers on ARMv7.
  using D = std::conditional_t<HWY_TARGET == HWY_NEON, hn::Half<Full<uint8_t>>, Full<uint8_t>>;
  const D bytes;
  uint8_t* const inner = dst + kEnd;
  coverWithVectors(bytes, 0, srcWidth - 1, [=](int i, auto step) QF_INLINE_LAMBDA {
    const auto left = step.load(bytes, src + i);
    const auto right = step.load(bytes, src + i + 1);
    const auto mixed = [=](int r) QF_INLINE_LAMBDA {
      return mixQ7Within(left, right, (2 * r + 1) * kQ7One / (2 * kFactor));
    };
    if constexpr (kFactor == 2) {
      step.storeInterleaved(bytes, inner + 2 * i, mixed(0), mixed(1));
    } else {
      step.storeInterleaved(bytes, inner + 4 * i, mixed(0), mixed(1), mixed(2), mixed(3));
    }
  });
  std::fill_n(inner + kFactor * (srcWidth - 1), kEnd, src[srcWidth - 1]);
}

/// Widens a row of 16-bit samples to twice its width. Pixel 1 + 2 i is then (3 s_i + s_(i + 1) +
/// 2) >> 2 and pixel 2 + 2 i is (s_i + 3 s_(i + 1) + 2) >> 2, which is what the grouped and the
/// exact formulas give, and the first and last pixels repeat the end samples. Each is the rounded
/// mean of a sample and the mean of both rounded down, which needs no wider lanes.
void widenTwice(uint16_t* dst, const uint16_t* src, int srcWidth) {
  dst[0] = src[0];
  dst[2 * srcWidth - 1] = src[srcWidth - 1];
  const Full<uint16_t> d;
  uint16_t* const inner = dst + 1;
  coverWithVectors(d, 0, srcWidth - 1, [=](int i, auto step) QF_INLINE_LAMBDA {
    const auto left = step.load(d, src + i);
    const auto right = step.load(d, src + i + 1);
    const auto mean =
        hn::Sub(hn::AverageRound(left, right), hn::And(hn::Xor(left, right), hn::Set(d, 1)));
    step.storeInterleaved(d, inner + 2 * i, hn::AverageRound(left, mean),
                          hn::AverageRound(right, mean));
  });
}

}  // namespace

RowResampler::RowResampler(int srcWidth, int dstWidth, int channels)
    : srcWidth_(srcWidth),
      dstWidth_(dstWidth),
      step_(static_cast<int>(scaleStep(srcWidth, dstWidth))),
      start_(static_cast<int>(centrePosition(srcWidth, dstWidth))),
      leftEnd_(std::min(divideRoundingUp(std::max(-start_, 0), step_), dstWidth)),
      groupsEnd_(leftEnd_),
      exact_(step_, channels, 2),
      grouped_(groupedWalk(std::min(step_, kQ15One))) {
  // Groups start no later than eight source pixels before the end.
  const int stop = dstWidth - kGroup * kQ15One / step_;
  if (srcWidth <= dstWidth && stop > leftEnd_) groupsEnd_ += roundUp(stop - leftEnd_, kGroup);
}

template <class Sample>
void RowResampler::resampleSingles(Sample* dst, const Sample* src) const {
  const auto interpolate = [=](int weightMask) {
    return [=](int x, auto step, auto tap, WindowVector fraction) QF_INLINE_LAMBDA {
      const WindowVector weight = hn::And(fraction, hn::Set(WindowLanes(), weightMask));
      step.storeNarrowed(lerpQ15<Sample>(tap(0), tap(1), weight), dst + x);
    };
  };
  std::fill_n(dst, leftEnd_, src[0]);
  grouped_.run<1>(src, srcWidth_, span(leftEnd_, groupsEnd_), interpolate(kQ7WeightMask));
  exact_.run<1>(src, srcWidth_, span(groupsEnd_, dstWidth_), interpolate(UINT16_MAX));
}

template <int kRows>
void RowResampler::resampleFarApart(uint8_t* const (&dst)[kRows],
                                    const uint8_t* const (&src)[kRows]) const {
  const int done =
      qf::resampleFarApart(dst, src, srcWidth_, leftEnd_, dstWidth_, positionOf(leftEnd_), step_);
  for (int r = 0; r < kRows; ++r) {
    std::fill_n(dst[r], leftEnd_, src[r][0]);
    uint8_t* const to = dst[r];
    exact_.run<1>(src[r], srcWidth_, span(done, dstWidth_),
                  [=](int x, auto step, auto tap, WindowVector weight) QF_INLINE_LAMBDA {
                    step.storeNarrowed(lerpQ15<uint8_t>(tap(0), tap(1), weight), to + x);
                  });
  }
}

bool RowResampler::isFarApart() const {
  // Where a window holds less than a vector of pixels. ARM keeps its table look-ups.
  return HWY_ARCH_X86 && step_ > 2 * kQ15One && !isQuarter();
}

bool RowResampler::isQuarter() const { return srcWidth_ == 4 * dstWidth_; }

void RowResampler::resample(uint8_t* first, uint8_t* second, const uint8_t* firstSrc,
                            const uint8_t* secondSrc) const {
  if (keepsWidth() || !isFarApart()) {
    resample(first, firstSrc);
    return resample(second, secondSrc);
  }
  uint8_t* const dst[] = {first, second};
  const uint8_t* const src[] = {firstSrc, secondSrc};
  resampleFarApart(dst, src);
}

void RowResampler::resample(uint8_t* dst, const uint8_t* src) const {
  if (keepsWidth()) {
    std::copy_n(src, dstWidth_, dst);
    return;
  }
  if (isFarApart()) {
    uint8_t* const to[] = {dst};
    const uint8_t* const from[] = {src};
    return resampleFarApart(to, from);
  }
  if (dstWidth_ == 4 * srcWidth_) return widenWholly<4>(dst, src, srcWidth_);
  if (dstWidth_ == 2 * srcWidth_) return widenWholly<2>(dst, src, srcWidth_);
  if (isQuarter()) {
    // Every position lies midway between the second and the third sample of a group of four, and
    // the exact mix of two samples with weight 1/2 is their rounded mean.
    const Full<uint8_t> d;
    coverWithVectors(d, 0, dstWidth_, [=](int x, auto step) QF_INLINE_LAMBDA {
      hn::Vec<decltype(d)> first, second, third, fourth;
      step.loadInterleaved(d, src + 4 * x, first, second, third, fourth);
      step.store(hn::AverageRound(second, third), d, dst + x);
    });
    return;
  }
  if (srcWidth_ != 2 * dstWidth_) return resampleSingles(dst, src);
  // Every position lies midway between two samples.
  const Full<uint8_t> d;
  coverWithVectors(d, 0, dstWidth_, [=](int x, auto step) QF_INLINE_LAMBDA {
    const auto pairs = step.times(2);
    const auto first = pairs.load(d, src + 2 * x);
    const auto second = pairs.after(kLanes<decltype(d)>).load(d, src + 2 * x + kLanes<decltype(d)>);
    step.store(meanOfPairs(first, second), d, dst + x);
  });
}

void RowResampler::resample(uint16_t* dst, const uint16_t* src) const {
  if (keepsWidth()) {
    std::copy_n(src, dstWidth_, dst);
    return;
  }
  if (dstWidth_ == 2 * srcWidth_) return widenTwice(dst, src, srcWidth_);
  resampleSingles(dst, src);
}

void RowResampler::resample(int32_t* dst, const int32_t* src) const {
  if (keepsWidth()) {
    std::copy_n(src, dstWidth_, dst);
    return;
  }
  forEachPixel([=](int x, int left, int right, int weight) {
    dst[x] = lerp(src[left], src[right], weight);
  });
}

template <int kChannels>
void RowResampler::resampleColours(uint8_t* dst, const uint8_t* src) const {
  if (keepsWidth()) {
    std::copy_n(src, kChannels * dstWidth_, dst);
    return;
  }
  for (int x = 0; x < leftEnd_; ++x) std::copy_n(src, kChannels, dst + kChannels * x);
  exact_.run<kChannels>(src, srcWidth_, span(leftEnd_, dstWidth_),
                        [=](int x, auto step, auto tap, WindowVector weight) QF_INLINE_LAMBDA {
                          step.storeNarrowed(lerpQ15<uint8_t>(tap(0), tap(1), weight), dst + x);
                        });
}

template void RowResampler::resampleColours<3>(uint8_t* dst, const uint8_t* src) const;
template void RowResampler::resampleColours<4>(uint8_t* dst, const uint8_t* src) const;

template <class Q5, class Sample>
bool RowResampler::copyPairs(Q5* dst, const Sample* src) const {
  if (!keepsWidth()) return false;
  // The count by itself, as a store of 32-bit lanes could alias the width and keep the loop scalar.
  const int count = 2 * dstWidth_;
  for (int x = 0; x < count; ++x) dst[x] = static_cast<Q5>(src[x] << 5);
  return true;
}

template <class Q5, class Sample>
void RowResampler::repeatFirstPair(Q5* dst, const Sample* src) const {
  for (int x = 0; x < 2 * leftEnd_; ++x) dst[x] = static_cast<Q5>(src[x % 2] << 5);
}

void RowResampler::resamplePairs(uint16_t* dst, const uint8_t* src) const {
  if (copyPairs(dst, src)) return;
  repeatFirstPair(dst, src);
  exact_.run<2>(src, srcWidth_, span(leftEnd_, dstWidth_),
                [=](int x, auto step, auto tap, WindowVector weight) QF_INLINE_LAMBDA {
                  const WindowVector a = hn::ShiftLeft<5>(tap(0));
                  const WindowVector b = hn::ShiftLeft<5>(tap(1));
                  step.store(lerpQ15<uint8_t>(a, b, weight), WindowLanes(), dst + x);
                });
}

void RowResampler::resamplePairs(uint32_t* dst, const uint16_t* src) const {
  if (copyPairs(dst, src)) return;
  repeatFirstPair(dst, src);
  const auto interpolate = [=](int first, auto whole, auto tap, WindowVector weight) {
    const WindowVector left = tap(0);
    const WindowVector right = tap(1);
    forEachHalf(first, whole, [=](int x, auto step, auto widen) QF_INLINE_LAMBDA {
      const auto a = widen(left);
      const auto sum =
          hn::Add(hn::ShiftLeft<15>(a), hn::Mul(hn::Sub(widen(right), a), widen(weight)));
      step.storeNarrowed(roundingShift<10>(sum), dst + x);
    });
  };
  exact_.run<2>(src, srcWidth_, span(leftEnd_, dstWidth_), interpolate);
}

/// lerpRows with a weight in Q7, mixed in byte lanes.
void mixRows(uint8_t* dst, const uint8_t* a, const uint8_t* b, int count, int weightQ7) {
  if (weightQ7 == 0 || weightQ7 == kQ7One) return lerpRows(dst, a, b, count, weightQ7 << 8);
  const Full<uint8_t> d;
  const auto mix = [=](int x, auto step) QF_INLINE_LAMBDA {
    step.store(mixQ7Within(step.load(d, a + x), step.load(d, b + x), weightQ7), d, dst + x);
  };
  coverInPairs(d, count, mix);
}

void blendRows(uint8_t* dst, const uint8_t* a, const uint8_t* b, int count, int weight) {
  const int grouped = count - count % kGroup;
  mixRows(dst, a, b, grouped, roundingShift<8>(weight));
  for (int x = grouped; x < count; ++x) dst[x] = static_cast<uint8_t>(lerp(a[x], b[x], weight));
}

void blendRows(uint16_t* dst, const uint16_t* a, const uint16_t* b, int count, int weight) {
  if (weight == 0 || weight == kQ15One || !lerpNarrowRows(dst, a, b, count, weight)) {
    lerpRows(dst, a, b, count, weight);
  }
}

void blendRows(int32_t* dst, const int32_t* a, const int32_t* b, int count, int weight) {
  for (int x = 0; x < count; ++x) dst[x] = lerp(a[x], b[x], weight);
}

void blendRowsExactly(uint8_t* dst, const uint8_t* a, const uint8_t* b, int count, int weight) {
  lerpRows(dst, a, b, count, weight);
}

void blendQ5Rows(uint8_t* dst, const uint16_t* a, const uint16_t* b, int count, int weightQ14) {
  const Full<uint16_t> d;
  // Doubled, since the high half of a product drops 16 bits and not 15.
  const auto weightA = hn::Set(d, kQ15One - 2 * weightQ14);
  const auto weightB = hn::Set(d, 2 * weightQ14);
  coverWithVectors(d, 0, count, [=](int x, auto step) QF_INLINE_LAMBDA {
    const auto sum = hn::Add(hn::MulHigh(step.load(d, a + x), weightA),
                             hn::MulHigh(step.load(d, b + x), weightB));
    step.storeNarrowed(roundingShift<4>(sum), dst + x);
  });
}

namespace {

/// blendQ5Rows of rows below 2^15, as those of samples of 10 bits are, unless it says that a
/// value is not. Two vectors of each row are then words of one, which blend as the rows of bytes
/// do.
bool blendNarrowQ5Rows(uint16_t* dst, const uint32_t* a, const uint32_t* b, int count,
                       int weightQ14) {
  const Full<uint16_t> d;
  const Full<uint32_t> d32;
  constexpr int kHalf = kLanes<decltype(d32)>;
  // Doubled, since the high half of a product drops 16 bits and not 15.
  const auto weightA = hn::Set(d, kQ15One - 2 * weightQ14);
  const auto weightB = hn::Set(d, 2 * weightQ14);
  auto seen = hn::Zero(d32);
  coverWithVectors(d, 0, count, [=, &seen](int x, auto step) QF_INLINE_LAMBDA {
    const auto firstA = step.load(d32, a + x);
    const auto secondA = step.after(kHalf).load(d32, a + x + kHalf);
    const auto firstB = step.load(d32, b + x);
    const auto secondB = step.after(kHalf).load(d32, b + x + kHalf);
    seen = hn::Or(seen, hn::Or(hn::Or(firstA, secondA), hn::Or(firstB, secondB)));
    const auto sum = hn::Add(hn::MulHigh(wordsOfPair(firstA, secondA), weightA),
                             hn::MulHigh(wordsOfPair(firstB, secondB), weightB));
    step.store(roundingShift<4>(sum), d, dst + x);
  });
  return noneOfBits(seen, hn::Set(d32, 0xFFFF8000u));
}

}  // namespace

void blendQ5Rows(uint16_t* dst, const uint32_t* a, const uint32_t* b, int count, int weightQ14) {
  if (blendNarrowQ5Rows(dst, a, b, count, weightQ14)) return;
  const Full<uint32_t> d;
  // The whole product would take 35 bits.
  const auto scaled = [=](auto v, int weight) QF_INLINE_LAMBDA {
    const auto weights = hn::Set(d, weight);
    const auto low = hn::Mul(hn::And(v, hn::Set(d, kQ15One - 1)), weights);
    return hn::Add(hn::Mul(hn::ShiftRight<15>(v), weights), hn::ShiftRight<15>(low));
  };
  coverWithVectors(d, 0, count, [=](int x, auto step) QF_INLINE_LAMBDA {
    const auto sum = hn::Add(scaled(step.load(d, a + x), kQ15One / 2 - weightQ14),
                             scaled(step.load(d, b + x), weightQ14));
    step.storeNarrowed(roundingShift<4>(sum), dst + x);
  });
}

}  // namespace qf
