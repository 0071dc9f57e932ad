// Shrinking by means over areas.
#include "imageproc/operation.h"
#include "kernels/simd.h"
#include "quietframe/imageproc/resize.h"

namespace qf {
namespace {

/// The source columns or rows that a destination pixel covers, with Q8 weights.
class Footprint {
 public:
  /// Between two Q15 positions.
  Footprint(int64_t start, int64_t end)
      : first_(static_cast<int>(start >> 15)),
        last_(static_cast<int>(end >> 15)),
        firstWeight_(first_ == last_ ? kWhole : kWhole - static_cast<int>((start >> 7) % kWhole)),
        lastWeight_(first_ == last_ ? 0 : static_cast<int>((end >> 7) % kWhole)) {}

  int64_t weight() const {
    return firstWeight_ + lastWeight_ + int64_t{kWhole} * std::max(last_ - first_ - 1, 0);
  }

  int first() const { return first_; }
  /// The last index that carries weight.
  int last() const { return lastWeight_ == 0 ? std::max(last_ - 1, first_) : last_; }
  /// The weight of `index`, from first() to last().
  int weightOf(int index) const {
    return index == first_ ? firstWeight_ : index == last_ ? lastWeight_ : kWhole;
  }

  /// The weighted sum of `valueAt(index)`.
  template <class ValueAt>
  HWY_INLINE auto sum(ValueAt valueAt) const {
    auto total = valueAt(first_) * firstWeight_;
    decltype(total) inner = 0;
    for (int i = first_ + 1; i < last_; ++i) inner += valueAt(i);
    total += inner * kWhole;
    return lastWeight_ == 0 ? total : total + valueAt(last_) * lastWeight_;
  }

 private:
  static constexpr int kWhole = 256;

  int first_;
  int last_;
  int firstWeight_;
  int lastWeight_;
};

/// Where destination row `y` starts in the source: one Q15 unit early, so that the last one ends
/// inside it.
int64_t rowBoundary(int64_t y, int srcHeight, int dstHeight) {
  return y == 0 ? 0 : (y * srcHeight * kQ15One - 1) / dstHeight;
}

constexpr int64_t floorDivide(int64_t value, int64_t divisor) {
  return value / divisor - (value % divisor < 0 ? 1 : 0);
}

/// Turns sums over footprints into means.
class Averager {
 public:
  /// About 128 pixels; beyond, the truncated reciprocal has too few bits left.
  static constexpr int64_t kHeaviestWithReciprocal = INT32_MAX / 255;

  /// The mean of bytes whose weighted sum is `sum`.
  HWY_INLINE uint8_t byteMean(int64_t sum, int64_t weight) {
    if (weight <= kHeaviestWithReciprocal) {
      return saturate<uint8_t>(roundingShift<30>(sum * reciprocalOf(static_cast<int32_t>(weight))));
    }
    return saturate<uint8_t>(floorDivide(sum + weight / 2, weight));
  }

  /// The mean of `sampleAt(x, y)`.
  template <class Sample, class SampleAt>
  HWY_INLINE Sample mean(const Footprint& columns, const Footprint& rows, SampleAt sampleAt) {
    const auto sumOf = [&](auto convert) QF_INLINE_LAMBDA {
      return rows.sum(
          [&](int y) { return columns.sum([&](int x) { return convert(sampleAt(x, y)); }); });
    };
    const int64_t weight = columns.weight() * rows.weight();
    if constexpr (std::is_floating_point_v<Sample>) {
      return static_cast<Sample>(sumOf([](double v) { return v; }) / static_cast<double>(weight));
    } else if (weight <= kHeaviestWithReciprocal) {
      using Sum = std::conditional_t<sizeof(Sample) == 1, int32_t, int64_t>;
      const int64_t sum = sumOf([](Sum v) { return v; });
      return saturate<Sample>(roundingShift<30>(sum * reciprocalOf(static_cast<int32_t>(weight))));
    } else {
      // Long division by halves of 16 bits: the whole sum of 32-bit samples could outgrow 64.
      const int64_t high = sizeof(Sample) < 4 ? 0 : sumOf([](int64_t v) { return v >> 16; });
      const int64_t low = sumOf([](int64_t v) { return v & 0xFFFF; });
      const int64_t rest = high % weight * 0x10000 + low + weight / 2;
      return saturate<Sample>(high / weight * 0x10000 + floorDivide(rest, weight));
    }
  }

 private:
  /// Q30. Neighbours mostly weigh the same, and ARMv7 has no integer division.
  int32_t reciprocalOf(int32_t weight) {
    if (std::exchange(weight_, weight) != weight) reciprocal_ = (1 << 30) / weight;
    return reciprocal_;
  }

  int32_t weight_ = 0;
  int32_t reciprocal_ = 0;
};

/// Destination row `y` of bytes, by columns: first the weighted sums down each source column, then
/// across them. The sums are exact, so the order does not change them. Returns false where a
/// column's sum could outgrow 32 bits, or where one pixel covers more columns than the sums hold.
template <int kChannels>
bool shrinkByteRow(Plane<uint8_t> dst, Plane<const uint8_t> src, int y, const Footprint& rows,
                   int64_t step, Averager& averager) {
  constexpr int kSums = 2048;
  // A footprint starts in one column and ends at most step / 2^15 + 1 columns later.
  const int64_t widestFootprint = ((step >> 15) + 2) * kChannels;
  if (rows.weight() > Averager::kHeaviestWithReciprocal || widestFootprint > kSums) return false;
  int32_t sums[kSums];
  uint8_t* to = dst.row(y);
  const auto columnsOf = [=](int x) { return Footprint(x * step, (x + 1) * step); };
  for (int begin = 0; begin < dst.width;) {
    // The pixels whose source columns fit among the sums.
    const int firstColumn = columnsOf(begin).first();
    int end = begin + 1;
    while (end < dst.width && (columnsOf(end).last() + 1 - firstColumn) * kChannels <= kSums) ++end;
    const int count = (columnsOf(end - 1).last() + 1 - firstColumn) * kChannels;

    std::fill_n(sums, count, 0);
    for (int j = rows.first(); j <= rows.last(); ++j) {
      const int weight = rows.weightOf(j);
      const uint8_t* from = src.row(j) + firstColumn * kChannels;
      for (int i = 0; i < count; ++i) sums[i] += weight * from[i];
    }
    for (int x = begin; x < end; ++x) {
      const Footprint columns = columnsOf(x);
      const int64_t weight = columns.weight() * rows.weight();
      for (int c = 0; c < kChannels; ++c) {
        int64_t sum = 0;
        for (int i = columns.first(); i <= columns.last(); ++i) {
          sum += int64_t{columns.weightOf(i)} * sums[(i - firstColumn) * kChannels + c];
        }
        to[kChannels * x + c] = averager.byteMean(sum, weight);
      }
    }
    begin = end;
  }
  return true;
}

template <class Sample, int kChannels = 1>
Status shrinkPlane(const ImageProc& proc, Plane<Sample> dst, Plane<const Sample> src) {
  if (dst.empty()) return RAV_OK;
  const int64_t step = (int64_t{src.width} * kQ15One - 1) / dst.width;
  return forEachBand(proc.executor, eighthBands(dst.height), [=](Rows band) {
    Averager averager;
    for (const int y : band) {
      const Footprint rows(rowBoundary(y, src.height, dst.height),
                           rowBoundary(y + 1, src.height, dst.height));
      if constexpr (std::is_same_v<Sample, uint8_t>) {
        if (shrinkByteRow<kChannels>(dst, src, y, rows, step, averager)) continue;
      }
      Sample* to = dst.row(y);
      for (int x = 0; x < dst.width; ++x) {
        const Footprint columns(x * step, (x + 1) * step);
        for (int c = 0; c < kChannels; ++c) {
          to[kChannels * x + c] = averager.mean<Sample>(
              columns, rows, [=](int i, int j) { return src.row(j)[kChannels * i + c]; });
        }
      }
    }
  });
}

template <class Sample>
Status shrinkSamples(const ImageProc& proc, const Image& dst, const Image& src) {
  return shrinkPlane(proc, planeOf<Sample>(dst), planeOf<const Sample>(src));
}

Status shrinkSemiplanar(const ImageProc& proc, const Image& dst, const Image& src) {
  RETURN_IF_FAILED(shrinkSamples<uint8_t>(proc, dst, src));
  return shrinkPlane<uint8_t, 2>(proc, planeOf<uint8_t>(dst, 1, dst.width / 2, dst.height / 2),
                                 planeOf<const uint8_t>(src, 1, src.width / 2, src.height / 2));
}

Status shrinkRgb(const ImageProc& /*proc*/, const Image& dst, const Image& src) {
  const int blockWidth = src.width / dst.width;
  const int blockHeight = src.height / dst.height;
  const uint32_t reciprocal = kQ15One / blockWidth / blockHeight;
  for (int y = 0; y < dst.height; ++y) {
    auto* to = rowOf<uint8_t>(dst, 0, y);
    for (int x = 0; x < dst.width; ++x) {
      uint32_t sums[3] = {};
      for (int j = 0; j < blockHeight; ++j) {
        const auto* from = rowOf<const uint8_t>(src, 0, y * blockHeight + j) + 3 * x * blockWidth;
        for (int i = 0; i < blockWidth; ++i) {
          for (int c = 0; c < 3; ++c) sums[c] += from[3 * i + c];
        }
      }
      for (int c = 0; c < 3; ++c) to[3 * x + c] = roundingShift<15>(sums[c] * reciprocal);
    }
  }
  return RAV_OK;
}

using Shrinker = Status (*)(const ImageProc& proc, const Image& dst, const Image& src);

/// Null for a pair that has none.
Shrinker shrinkerFor(ImageFormat dst, ImageFormat src) {
  if (dst == RAV_FORMAT_UINT8 && isSemiplanar8(src)) return shrinkSamples<uint8_t>;
  if (dst != src) return nullptr;
  if (dst == RAV_FORMAT_UINT8) return shrinkSamples<uint8_t>;
  if (dst == RAV_FORMAT_UINT16) return shrinkSamples<uint16_t>;
  if (dst == RAV_FORMAT_INT32) return shrinkSamples<int32_t>;
  if (dst == RAV_FORMAT_FLOAT) return shrinkSamples<float>;
  if (isAnyOf(dst, RAV_FORMAT_RGB888, RAV_FORMAT_BGR888)) return shrinkRgb;
  return isSemiplanar8(dst) ? shrinkSemiplanar : nullptr;
}

void halveLumaRow(uint8_t* dst, const uint8_t* upper, const uint8_t* lower, int width) {
  const Full<uint16_t> d;
  forEachVector(d, width, [=](int x, auto step) QF_INLINE_LAMBDA {
    const auto pairSums = [=](const uint8_t* row) QF_INLINE_LAMBDA {
      return sumOfPairs(step.times(2).load(Full<uint8_t>(), row + 2 * x));
    };
    step.storeNarrowed(hn::ShiftRight<2>(pairSums(upper) + pairSums(lower)), dst + x);
  });
}

void pickEvenPairs(uint8_t* dst, const uint8_t* src, int pairs) {
  for (int x = 0; x < pairs; ++x) std::memcpy(dst + 2 * x, src + 4 * x, 2);
}

}  // namespace
}  // namespace qf

using namespace qf;

RavStatus ImageProc_shrinkImage(ImageProc* proc, Image* dst, const Image* src) {
  const Shrinker shrink = shrinkerFor(dst->format, src->format);
  if (!shrink) return RAV_FAILED;
  if (dst->height < 1) return RAV_OK;
  if (dst->width < 1 || dst->width > src->width || dst->height > src->height) {
    return RAV_INVALID_ARGUMENT;
  }
  RETURN_IF_FAILED(checkLayout(dst->format, *dst, *dst) | checkLayout(dst->format, *src, *src));
  return shrink(*proc, *dst, *src);
}

RavStatus ImageProc_shrink2(ImageProc* proc, Image* dst, const Image* src) {
  if (!isSemiplanar8(src->format)) return RAV_FAILED;
  if (isEmpty(*dst)) return RAV_OK;
  if (dst->width > src->width / 2 || dst->height > src->height / 2) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(checkLayout(src->format, *dst, *dst, *src));
  return forEachBand(proc->executor, dst->height, [&](Rows rows) {
    for (const int y : rows) {
      halveLumaRow(rowOf<uint8_t>(*dst, 0, y), rowOf<uint8_t>(*src, 0, 2 * y),
                   rowOf<uint8_t>(*src, 0, 2 * y + 1), dst->width);
      if (y % 2 != 0) continue;
      pickEvenPairs(rowOf<uint8_t>(*dst, 1, y / 2), rowOf<uint8_t>(*src, 1, y),
                    divideRoundingUp(dst->width, 2));
    }
  });
}
