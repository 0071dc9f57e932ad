// Area averaging: exact halvings until less than a factor of 2 is left, so that an output covers at
// most three samples, then one pass along each axis.
#include "imageproc2/planes.h"
#include "kernels/row_walk.h"
#include "kernels/two_pass.h"

using namespace qf;

namespace {

constexpr int kTaps = 3;

/// The Q7 shares of three samples in an output, for a ratio from 1 to 2.
class Shares {
 public:
  // For 3 samples into 2, the step is 1.5 in Q15, 49152, and the inverse is 2 * 128 / 3 = 85.
  Shares(int srcSize, int dstSize)
      : step(static_cast<int>(scaleStep(srcSize, dstSize))),
        inverse_(static_cast<int>(int64_t{dstSize} * kQ7One / srcSize)) {}

  struct Weights {
    WindowVector first;
    WindowVector second;
    WindowVector third;
  };

  /// For outputs that start these Q15 fractions into their first samples.
  HWY_INLINE Weights at(WindowVector fraction) const {
    const WindowLanes d;
    const WindowVector one = hn::Set(d, kQ7One);
    const WindowVector start = roundingShift<8>(fraction);
    // How far the output reaches past its first sample: its start plus the ratio, minus 1. The
    // second sample gets at most one whole sample of that.
    const WindowVector beyondFirst = hn::Add(start, hn::Set(d, (step >> 8) - kQ7One));
    const WindowVector first = roundingShift<7>(hn::Mul(hn::Sub(one, start), hn::Set(d, inverse_)));
    const WindowVector second =
        roundingShift<7>(hn::Mul(hn::Min(beyondFirst, one), hn::Set(d, inverse_)));
    // The third share is what the others leave, so the three add up to 128 and a flat area keeps
    // its value despite rounding. For 3 samples into 2 from fraction 0, they are 85, 43 and 0.
    return {first, second, hn::Sub(hn::Sub(one, first), second)};
  }

  Weights atPosition(int64_t position) const {
    return at(hn::Set(WindowLanes(), position & (kQ15One - 1)));
  }

  const int step;  ///< Q15

 private:
  int inverse_;  ///< Of the ratio, Q7.
};

/// Stores the weighted means of `tap(0)` to `tap(2)`.
template <class Sample, class Step, class Tap>
HWY_INLINE void storeMeans(Sample* dst, int first, Step whole, Tap tap, Shares::Weights weights) {
  const WindowVector a = tap(0);
  const WindowVector b = tap(1);
  const WindowVector c = tap(2);
  const auto store = [=](int x, auto step, auto widen) QF_INLINE_LAMBDA {
    const auto sum = hn::Add(
        hn::Add(hn::Mul(widen(a), widen(weights.first)), hn::Mul(widen(b), widen(weights.second))),
        hn::Mul(widen(c), widen(weights.third)));
    step.storeNarrowed(roundingShift<7>(sum), dst + x);
  };
  // Byte sums reach at most 255 * 128 = 32640, which 16 signed bits can hold. Wider samples need
  // more room and are widened half a vector at a time.
  if constexpr (sizeof(Sample) == 1) {
    store(first, whole, [](WindowVector v) { return v; });
  } else {
    forEachHalf(first, whole, store);
  }
}

template <class Tap>
int32_t meanOfInt32(Tap tap, const Shares::Weights& weights) {
  // 64 bits, because a large int32_t sample times 128 overflows 32. The weights have the same
  // value in every lane here, so the first lane is enough.
  return static_cast<int32_t>(roundingShift<7>(int64_t{tap(0)} * hn::GetLane(weights.first) +
                                               int64_t{tap(1)} * hn::GetLane(weights.second) +
                                               int64_t{tap(2)} * hn::GetLane(weights.third)));
}

/// Starts half the excess of the ratio into the row, which shrinkColumns does not.
template <int kChannels, class Sample>
void shrinkRow(Sample* dst, int width, const Sample* src, int srcWidth, Shares shares,
               const RowWalk& walk) {
  const int64_t start = centrePosition(srcWidth, width);
  if constexpr (std::is_signed_v<Sample>) {
    for (int x = 0; x < width; ++x) {
      const int64_t position = start + int64_t{x} * shares.step;
      const auto tap = [=](int k) {
        // Near the right edge the later taps can lie past the row, so they repeat its last sample.
        return src[std::min<int64_t>((position >> 15) + k, srcWidth - 1)];
      };
      dst[x] = meanOfInt32(tap, shares.atPosition(position));
    }
  } else {
    walk.run<kChannels>(src, srcWidth, {0, width, width, start},
                        [=](int x, auto step, auto tap, WindowVector fraction) QF_INLINE_LAMBDA {
                          storeMeans(dst, x, step, tap, shares.at(fraction));
                        });
  }
}

template <class Sample>
void shrinkColumns(Sample* dst, int y, Plane<const Sample> src, Shares shares) {
  const int64_t position = int64_t{y} * shares.step;
  const int top = static_cast<int>(position >> 15);
  // The two rows below `top` can lie past the plane, and clamping repeats the last one. For 3 rows
  // into 2, output 1 starts at 1.5 and takes rows 1, 2 and 2, the last with a share of 0.
  const std::array rows{src.row(top), src.clampedRow(top + 1), src.clampedRow(top + 2)};
  const Shares::Weights weights = shares.atPosition(position);
  if constexpr (std::is_signed_v<Sample>) {
    // All elements of a row share the same weights, so interleaved channels need no separate
    // handling: the intermediate plane's width already counts them.
    for (int x = 0; x < src.width; ++x) {
      dst[x] = meanOfInt32([&](int k) { return rows[k][x]; }, weights);
    }
  } else {
    const WindowLanes d;
    coverWithVectors(d, 0, src.width, [=](int x, auto step) QF_INLINE_LAMBDA {
      const auto tap = [&](int k) QF_INLINE_LAMBDA { return step.loadWidened(d, rows[k] + x); };
      storeMeans(dst, x, step, tap, weights);
    });
  }
}

template <class Sample, int kChannels>
Status averageAreas(const ImageProc2& proc, Plane<Sample> dst, Plane<const Sample> src,
                    ChannelCount<kChannels>) {
  const Shares across(src.width, dst.width);
  const Shares down(src.height, dst.height);
  const RowWalk walk(across.step, kChannels, kTaps);
  // The first pass shrinks every source row into an intermediate plane of the output's width and
  // the source's height. The second shrinks that plane's columns into `dst`.
  return runTwoPasses<Sample>(
      proc.env, proc.pel, dst.width * kChannels, src.height, dst.height,
      [&](Sample* row, int y) {
        shrinkRow<kChannels>(row, dst.width, src.row(y), src.width, across, walk);
      },
      [&](Plane<const Sample> temp, Rows rows) {
        for (const int y : rows) shrinkColumns(dst.row(y), y, temp, down);
      });
}

/// Both axes are halved while either needs it, so one may have come out too short. It is enlarged
/// again.
Status finishPlane(ImageProc2& proc, Image& dst, const Image& halved) {
  const auto average = [&](const Image& into) {
    return withTypedPlanes<true>(into, halved, [&](auto to, auto from, auto channels) {
      return averageAreas(proc, to, from, channels);
    });
  };
  // Shrinking 100x100 to 90x20 halves twice, to 25x25. The width is then too short, so the average
  // goes into a 25x20 image, which is resized to 90x20. Averaging can only shrink, hence the
  // smaller of the two sizes on each axis.
  if (dst.width <= halved.width && dst.height <= halved.height) return average(dst);
  ScopedImage small(proc.env);
  RETURN_IF_FAILED(small.init(std::min(dst.width, halved.width),
                              std::min(dst.height, halved.height), dst.format));
  RETURN_IF_FAILED(average(small));
  return ImageProc2_resizeImage(&proc, &dst, &small);
}

// Rounds up: 5 becomes 3, and 1 stays 1.
int half(int side) { return side - side / 2; }

bool needsHalving(const Image& dst, const Image& current) {
  // A side of 1 is its own half, so without the tests for more than 1 the loop would never end.
  // Once this returns false, each side that is still larger than the output's is less than twice
  // as large: 100 is halved for an output of 50, but not for 51.
  return (current.width > 1 && dst.width <= half(current.width)) ||
         (current.height > 1 && dst.height <= half(current.height));
}

}  // namespace

RavStatus ImageProc2_averageShrink(ImageProc2* proc, Image* dst, const Image* src) {
  if (!proc || !dst || !src || isEmpty(*dst) || dst->width >= src->width ||
      dst->height >= src->height || dst->format != src->format) {
    return RAV_INVALID_ARGUMENT;
  }
  // An exact halving is a single resize. As this comes before the format check, resizeImage
  // decides which formats it takes.
  if (dst->width == half(src->width) && dst->height == half(src->height)) {
    return ImageProc2_resizeImage(proc, dst, src);
  }
  if (!isUnsignedPlane(src->format) && !isSemiplanar8(src->format) &&
      !isAnyOf(src->format, RAV_FORMAT_INT32, RAV_FORMAT_YUV420_PLANAR)) {
    return RAV_UNSUPPORTED;
  }

  ScopedImage first(proc->env);
  ScopedImage second(proc->env);
  const Image* current = src;
  while (needsHalving(*dst, *current)) {
    // The two buffers take turns, so that a halving never writes into the image it reads. The
    // first one goes into `first`, as `current` is still the source.
    ScopedImage& next = current == &first ? second : first;
    RETURN_IF_FAILED(next.init(half(current->width), half(current->height), src->format));
    RETURN_IF_FAILED(ImageProc2_resizeImage(proc, &next, current));
    current = &next;
  }
  // Empties the buffer that does not hold the latest halving, before finishPlane allocates more.
  // If nothing was halved, that is `first`, which is empty already.
  RETURN_IF_FAILED((current == &first ? second : first).init(0, 0, RAV_FORMAT_NONE));

  return forEachPlane(*dst, *current, [&](Image& to, const Image& halved, int index) {
    if (isEmpty(to)) return RAV_OK;
    if (!isEmpty(halved)) return finishPlane(*proc, to, halved);
    // Halving down to one row or column has left no chroma.
    const Image original = planeView(*src, index);
    return ImageProc2_resizeImage(proc, &to, &original);
  });
}
