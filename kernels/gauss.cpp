/*
 * Builds Gaussian taps and convolves planes with them. gaussTaps makes float weights, which
 * roundedTaps or chromaTaps turn into Q15 integers. convolvePlane picks the vector loops and the
 * type of the temporary plane by sample type and channels, and convolveWith runs them along the
 * rows, then down the columns. As the kernel is symmetric, only the centre and one side are
 * stored, and weight k serves the samples at both -k and k.
 */
#include "kernels/gauss.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/math/arm_semantics.h"
#include "kernels/simd.h"
#include "quietframe/foundation/raw_double.h"

namespace qf {
namespace {

// Sizes the padded copy in convolveRow, so a plane with more channels would overrun it.
constexpr int kMaxChannels = 3;

/// The order of this sum is part of the result.
void normalise(FloatTaps& taps) {
  // Runs over the full range whatever the radius, so weights that are not in use must be 0.
  float sum = 0;
  for (int k = -kMaxGaussRadius; k <= kMaxGaussRadius; ++k) sum += taps.weights[std::abs(k)];
  // The small constant is a double, so the division is done in double and then narrowed. It also
  // keeps the scale finite when the sum is 0.
  const auto scale = static_cast<float>(1 / (sum + 1e-9));
  for (float& weight : taps.weights) weight *= scale;
}

/// The samples under each tap: `(*this)[k]` lies k rows or pixels from the centre.
template <class In>
struct Lines {
  // Only the 2 * radius + 1 entries in the middle are set; the others must not be read.
  std::array<const In*, 2 * kMaxGaussRadius + 1> pointers;

  template <class LineAt>
  Lines(int radius, LineAt lineAt) {
    for (int k = -radius; k <= radius; ++k) pointers[kMaxGaussRadius + k] = lineAt(k);
  }
  const In* operator[](int k) const { return pointers[kMaxGaussRadius + k]; }
};

/// For 8-bit samples and their Q5 values, of which a pair fits a signed 16-bit lane.
template <int kShift, class Out, class In>
void convolveNarrow(Out* dst, int count, const Lines<In>& lines, const Q15Taps& taps) {
  using D = Full<int16_t>;
  const D d;
  const int radius = taps.radius;
  const int32_t* const weights = taps.weights.data();
  coverWithVectors(d, 0, count, [=, &lines](int x, auto step) QF_INLINE_LAMBDA {
    const auto pair = [&](int k) QF_INLINE_LAMBDA {
      return hn::Add(step.loadWidened(d, lines[-k] + x), step.loadWidened(d, lines[k] + x));
    };
    // Starting from half the divisor makes the final shift round to nearest.
    ProductSums<D> sums(1 << (kShift - 1));
    // The centre tap may be 32768, so it goes in two halves.
    const auto centre = step.loadWidened(d, lines[0] + x);
    sums.add(centre, centre, {weights[0] / 2, weights[0] - weights[0] / 2});
    // Each step takes two taps. A radius of 5 gives (1, 2) and (3, 4) here and leaves tap 5 to the
    // line after the loop, where a weight of 0 fills the second place.
    for (int k = 1; k < radius; k += 2) {
      sums.add(pair(k), pair(k + 1), {weights[k], weights[k + 1]});
    }
    if (radius % 2 != 0) sums.add(pair(radius), centre, {weights[radius], 0});
    step.storeNarrowed(sums.template shiftedRight<kShift>(), dst + x);
  });
}

void convolveWide(uint16_t* dst, int count, const Lines<uint16_t>& lines, const Q15Taps& taps) {
  const Full<uint32_t> d;
  const int radius = taps.radius;
  const int32_t* const weights = taps.weights.data();
  coverWithVectors(d, 0, count, [=, &lines](int x, auto step) QF_INLINE_LAMBDA {
    // Weights that add up to about 32768 keep the sum near 65535 * 32768 = 2147450880, about half
    // of what an unsigned 32-bit lane holds.
    auto sum = hn::Mul(step.loadWidened(d, lines[0] + x), hn::Set(d, weights[0]));
    for (int k = 1; k <= radius; ++k) {
      const auto pair =
          hn::Add(step.loadWidened(d, lines[-k] + x), step.loadWidened(d, lines[k] + x));
      sum = hn::Add(sum, hn::Mul(pair, hn::Set(d, weights[k])));
    }
    step.storeNarrowed(roundingShift<15>(sum), dst + x);
  });
}

template <class Out, class In>
using Convolve = void (*)(Out* dst, int count, const Lines<In>& lines, const Q15Taps& taps);

template <class Out, class In>
void convolveRow(Convolve<Out, In> convolve, Out* dst, const In* src, int width, int channels,
                 const Q15Taps& taps) {
  const int radius = taps.radius;
  // Takes pixels and converts them to samples. `centre` is where pixel `begin` is read, in the row
  // or in the padded copy. Taps lie `channels` samples apart, so each channel meets only its own.
  const auto run = [&](int begin, int end, const In* centre) {
    const Lines<In> lines(radius, [=](int k) { return centre + k * channels; });
    convolve(dst + begin * channels, (end - begin) * channels, lines, taps);
  };
  // Near an end, the pixels are read from a copy that has the edge repeated.
  const auto runPadded = [&](int begin, int end) {
    // Holds up to `margin` pixels and `radius` more on either side, so `margin` must not exceed
    // kMaxGaussRadius when the radius is at its largest.
    In padded[3 * kMaxGaussRadius * kMaxChannels];
    In* to = padded;
    for (int x = begin - radius; x < end + radius; ++x) {
      const In* const pixel = src + std::clamp(x, 0, width - 1) * channels;
      for (int c = 0; c < channels; ++c) *to++ = pixel[c];
    }
    run(begin, end, padded + radius * channels);
  };
  // With a margin of 8, a row of 100 pixels is padded for 0 to 7 and 92 to 99 and read directly
  // between. One of 10 is padded for 0 to 7, then 8 to 9, and one of 5 needs the first call alone.
  // As the margin is no less than the radius, the direct part never reads outside the row.
  const int margin = std::max(radius, kLanes<Full<int16_t>>);
  const int left = std::min(margin, width);
  const int right = std::max(width - margin, left);
  runPadded(0, left);
  if (left < right) run(left, right, src + left * channels);
  if (right < width) runPadded(right, width);
}

template <class Sample, class Temp>
Status convolveWith(Convolve<Temp, Sample> first, Convolve<Sample, Temp> second, Env* env,
                    TaskRunner run, Plane<Sample> dst, Plane<const Sample> src, int channels,
                    const Q15Taps& taps) {
  return runTwoPasses<Temp>(
      env, run, src.width * channels, src.height, src.height,
      [&](Temp* row, int y) { convolveRow(first, row, src.row(y), src.width, channels, taps); },
      [&](Plane<const Temp> temp, Rows rows) {
        for (const int y : rows) {
          // Going down, the neighbours are whole rows, so the samples of all channels are treated
          // alike and the width counts samples.
          const Lines<Temp> lines(taps.radius, [&](int k) { return temp.clampedRow(y + k); });
          second(dst.row(y), temp.width, lines, taps);
        }
      });
}

}  // namespace

FloatTaps gaussTaps(double sigma, int width, int height, int lastIndex) {
  FloatTaps taps;
  for (int k = 0; k <= lastIndex; ++k) {
    taps.weights[k] = static_cast<float>(gaussianWeight(k, sigma));
  }
  // Normalised before the cut, so that the threshold of 1/4096 applies to a tap's share of the
  // whole.
  normalise(taps);
  const int half = std::min(width, height) / 2;
  for (int k = 0; k <= lastIndex; ++k) {
    // The window may not reach further than half the shorter side: an image 9 pixels wide and 20
    // high keeps taps up to 4. A side of 1 makes `half` 0, which lifts this limit. The negated
    // comparison also drops a NaN.
    if ((half > 0 && k > half) || !(taps.weights[k] > 0x1p-12f)) {
      taps.weights[k] = 0;
    } else {
      taps.radius = k;
    }
  }
  // Makes up for the weight of the taps that were dropped.
  normalise(taps);
  return taps;
}

Q15Taps roundedTaps(const FloatTaps& taps) {
  Q15Taps rounded{taps.radius};
  for (int k = 0; k <= taps.radius; ++k) {
    // Each tap is rounded by itself, so the total can miss 32768: three taps of a third become
    // 10923 each, 32769 together.
    rounded.weights[k] = toInt32(0.5 + double{taps.weights[k]} * kQ15One);
  }
  return rounded;
}

Q15Taps chromaTaps(const FloatTaps& taps) {
  Q15Taps chroma{taps.radius / 2};
  double sum = taps.weights[0];
  // Every second tap is kept, so a radius of 5 becomes 2, from taps 0, 2 and 4. Dividing by their
  // sum restores the total; unlike in roundedTaps, no half is added.
  for (int k = 1; k <= chroma.radius; ++k) sum += 2.0 * taps.weights[2 * k];
  for (int k = 0; k <= chroma.radius; ++k) {
    chroma.weights[k] = toInt32(double{taps.weights[2 * k]} * kQ15One / sum);
  }
  return chroma;
}

double halfSizeSigma(double sigma) {
  // A sigma of 3 gives sqrt(9 - 3.24) * 0.5 = 1.2. Below 1.8 the root would be of a negative
  // number.
  constexpr double kSmallVariance = 3.24;  // Variances add up.
  return RawDouble_sqrt(sigma * sigma - kSmallVariance) * 0.5;
}

Status convolvePlane(Env* env, TaskRunner run, Plane<uint8_t> dst, Plane<const uint8_t> src,
                     int channels, const Q15Taps& taps, PairExcess excess) {
  if (channels == 2 && excess == PairExcess::kSaturated) {
    constexpr Convolve<uint8_t, uint8_t> kPass = convolveNarrow<15>;
    return convolveWith<uint8_t, uint8_t>(kPass, kPass, env, run, dst, src, channels, taps);
  }
  // The first pass still rounds to whole samples, but 16 bits leave room for sums above 255.
  if (channels == 2) {
    return convolveWith<uint8_t, uint16_t>(convolveNarrow<15>, convolveNarrow<15>, env, run, dst,
                                           src, channels, taps);
  }
  // The first pass keeps five fractional bits, so 255 becomes 8160, and the second removes them
  // along with its own 15. The two shifts must add up to 30.
  return convolveWith<uint8_t, uint16_t>(convolveNarrow<10>, convolveNarrow<20>, env, run, dst, src,
                                         channels, taps);
}

Status convolvePlane(Env* env, TaskRunner run, Plane<uint16_t> dst, Plane<const uint16_t> src,
                     int channels, const Q15Taps& taps) {
  return convolveWith<uint16_t, uint16_t>(convolveWide, convolveWide, env, run, dst, src, channels,
                                          taps);
}

}  // namespace qf
