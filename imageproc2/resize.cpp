#include "kernels/resize.h"

#include "foundation/memory/allocate.h"
#include "imageproc2/planes.h"

using namespace qf;

namespace {

/// (a + b + c + d + 2) >> 2 without wider lanes. Two rounds of means go up by 1 too far just when
/// both rounds had something to round.
template <class V>
HWY_INLINE V meanOfFour(V a, V b, V c, V d) {
  const V first = hn::AverageRound(a, b);
  const V second = hn::AverageRound(c, d);
  const V excess = hn::And(hn::Or(hn::Xor(a, b), hn::Xor(c, d)), hn::Xor(first, second));
  return hn::Sub(hn::AverageRound(first, second), hn::And(excess, hn::Set(hn::DFromV<V>(), 1)));
}

template <int kChannels, class Sample>
void halveRow(Sample* dst, const Sample* upper, const Sample* lower, int width, int srcWidth) {
  int done = 0;
  if constexpr (std::is_unsigned_v<Sample>) {
    using D = Full<Sample>;
    const D d;
    const hn::Repartition<hwy::UnsignedFromSize<sizeof(Sample) * kChannels>, D> pixels;
    done = std::min(width, srcWidth / 2);
    coverWithVectors(d, 0, done * kChannels, [=](int x, auto step) QF_INLINE_LAMBDA {
      const auto evenAndOdd = [=](const Sample* row) QF_INLINE_LAMBDA {
        const auto low = hn::BitCast(pixels, step.times(2).load(d, row + 2 * x));
        const auto high =
            hn::BitCast(pixels, step.times(2).after(kLanes<D>).load(d, row + 2 * x + kLanes<D>));
        return std::pair(hn::BitCast(d, hn::ConcatEven(pixels, high, low)),
                         hn::BitCast(d, hn::ConcatOdd(pixels, high, low)));
      };
      const auto [a, b] = evenAndOdd(upper);
      const auto [c, e] = evenAndOdd(lower);
      step.store(meanOfFour(a, b, c, e), d, dst + x);
    });
  }
  for (int x = done; x < width; ++x) {
    const int left = 2 * x * kChannels;
    const int right = std::min(2 * x + 1, srcWidth - 1) * kChannels;
    for (int c = 0; c < kChannels; ++c) {
      const int64_t sum =
          int64_t{upper[left + c]} + upper[right + c] + lower[left + c] + lower[right + c];
      dst[x * kChannels + c] = static_cast<Sample>(roundingShift<2>(sum));
    }
  }
}

template <class Sample, int kChannels>
Status halve(Pel* pel, Plane<Sample> dst, Plane<const Sample> src, ChannelCount<kChannels>) {
  if (dst.empty()) return RAV_OK;
  return forEachBand(pel, dst.height, [=](Rows rows) {
    for (const int y : rows) {
      halveRow<kChannels>(dst.row(y), src.row(2 * y), src.clampedRow(2 * y + 1), dst.width,
                          src.width);
    }
  });
}

template <class Sample, int kChannels>
Status interpolate(const ImageProc2& proc, Plane<Sample> dst, Plane<const Sample> src,
                   ChannelCount<kChannels>) {
  if (dst.empty() || src.empty()) return RAV_FAILED;
  if (!canResize(src.width, src.height, dst.width, dst.height)) return RAV_INVALID_ARGUMENT;

  // Pairs are resampled to Q5.
  using Element = std::conditional_t<kChannels == 1, Sample, hwy::MakeWide<Sample>>;
  const int length = dst.width * kChannels;
  const Bands bands{dst.height, proc.pel ? 2 * Pel_getNumberOfWorkers(proc.pel) : 1, ceilingSplit};
  ScopedBuffer<Element> scratch(proc.env);
  RETURN_IF_FAILED(scratch.allocate(int64_t{2} * length * bands.count));

  const RowResampler resampler(src.width, dst.width, kChannels);
  const auto resample = [&](Element* to, int y) {
    if constexpr (kChannels == 1) resampler.resample(to, src.row(y));
    if constexpr (kChannels == 2) resampler.resamplePairs(to, src.row(y));
  };
  const auto resampleBoth = [&](Element* upper, Element* lower, int upperY, int lowerY) {
    if constexpr (std::is_same_v<Element, uint8_t>) {
      resampler.resample(upper, lower, src.row(upperY), src.row(lowerY));
    } else {
      resample(upper, upperY);
      resample(lower, lowerY);
    }
  };
  return forEachBand(proc.pel, bands, [&](Band band) {
    RowCache<Element> cache(&scratch[2 * length * band.index], length);
    for (const int y : band) {
      const int64_t position = centrePosition(src.height, dst.height, y);
      const int upper = static_cast<int>(position >> 15);
      const int weight = static_cast<int>(position & (kQ15One - 1));
      const auto [a, b] =
          cache.rows(std::clamp(upper, 0, src.height - 1), std::clamp(upper + 1, 0, src.height - 1),
                     resample, resampleBoth);
      if constexpr (kChannels == 1) blendRows(dst.row(y), a, b, length, weight);
      if constexpr (kChannels == 2) blendQ5Rows(dst.row(y), a, b, length, (weight + 1) >> 1);
    }
  });
}

bool canResizeFrom(ImageFormat dst, ImageFormat src) {
  if (isSemiplanar8(dst)) return isSemiplanar8(src);
  if (isSemiplanar10(dst)) return isSemiplanar10(src);
  if (dst == src) {
    return isUnsignedPlane(dst) || isAnyOf(dst, RAV_FORMAT_INT32, RAV_FORMAT_YUV420_PLANAR);
  }
  return (formatInfo(src).views & kLumaView) && dst == planeFormat(src, 0);
}

}  // namespace

RavStatus ImageProc2_resizeImage(ImageProc2* proc, Image* dst, const Image* src) {
  if (!proc || !dst || !src) return RAV_INVALID_ARGUMENT;
  if (haveSameSize(*dst, *src)) {
    return dst->format == src->format ? Image_copy(dst, src) : RAV_UNSUPPORTED;
  }
  if (!canResizeFrom(dst->format, src->format)) return RAV_UNSUPPORTED;

  const bool half = isAboutHalf(dst->width, src->width) && isAboutHalf(dst->height, src->height);
  const auto resizePlane = [&](auto to, auto from, auto channels) {
    return half ? halve(proc->pel, to, from, channels) : interpolate(*proc, to, from, channels);
  };
  return forEachPlane(*dst, *src, [&](const Image& to, const Image& from, int) {
    return withTypedPlanes<true>(to, from, resizePlane);
  });
}
