#include "quietframe/guidedfilter/box_blur.h"

#include "guidedfilter/window_sums.h"
#include "image/image_util.h"
#include "kernels/plane.h"

using namespace qf;

namespace {

/// 257 rows of 255 fill a 16-bit column sum.
constexpr int kMaxReachOfBytes = 128;

/// Divides by the length of a window, with a truncated reciprocal that has `kBits` of fraction.
template <class Product, int kBits>
class WindowMean {
 public:
  explicit WindowMean(int reach) : reciprocal_((uint32_t{1} << kBits) / (2u * reach + 1)) {}
  Product operator()(Product sum) const { return roundingShift<kBits>(sum * reciprocal_); }

 private:
  uint32_t reciprocal_;
};

using MeanQ15 = WindowMean<uint32_t, 15>;
using MeanQ31 = WindowMean<uint64_t, 31>;

template <int kChannels, class Sample>
void blurRow(Sample* out, const Sample* in, int width, int reach) {
  const MeanQ15 mean(reach);
  for (int c = 0; c < kChannels; ++c) {
    slideAlongRow<kChannels>(in + c, width, reach, [=](int x, uint32_t sum) {
      out[x * kChannels + c] = static_cast<Sample>(mean(sum));
    });
  }
}

/// The widths count samples. `sums` ends up with the sums of the last row.
template <class Sample, class Sum>
void blurColumns(Plane<Sample> dst, Plane<const Sample> src, Sum* sums, int reach) {
  const std::conditional_t<sizeof(Sample) == 1, MeanQ15, MeanQ31> mean(reach);
  const int width = src.width;
  const int inside = std::min(reach, src.height);

  // The window of row -1, so that every row begins with a step.
  const Sample* top = src.row(0);
  const Sample* bottom = src.row(src.height - 1);
  for (int x = 0; x < width; ++x) {
    sums[x] = static_cast<Sum>(top[x] * (reach + 1u) + uint32_t{bottom[x]} * (reach - inside));
  }
  for (int y = 0; y < inside; ++y) {
    const Sample* row = src.row(y);
    for (int x = 0; x < width; ++x) sums[x] += row[x];
  }

  for (int y = 0; y < src.height; ++y) {
    const Sample* entering = src.clampedRow(y + inside);
    const Sample* leaving = src.clampedRow(y - inside - 1);
    Sample* out = dst.row(y);
    for (int x = 0; x < width; ++x) {
      sums[x] += entering[x] - leaving[x];
      out[x] = static_cast<Sample>(mean(sums[x]));
    }
  }
}

template <class Sample, class Sum, int kChannels>
Status boxBlur(Image* dst, const Image* src, Image* tmp, Image* columnSums, int kw, int kh,
               Pel* pel) {
  if (!dst || !src || !tmp || !columnSums || kw < 0 || kh < 0) return RAV_INVALID_ARGUMENT;
  if (sizeof(Sample) == 1 && kh / 2 > kMaxReachOfBytes) return RAV_INVALID_ARGUMENT;
  if (isEmpty(*src)) return RAV_OK;

  const auto in = planeOf<const Sample>(*src);
  const auto rowMeans = planeOf<Sample>(*tmp);
  RETURN_IF_FAILED(forEachBand(pel, in.height, [&](Rows rows) {
    for (int y : rows) blurRow<kChannels>(rowMeans.row(y), in.row(y), in.width, kw / 2);
  }));
  return forEachStrip(pel, in.width * kChannels, [&](int x, int count) {
    blurColumns<Sample>(planeOf<Sample>(*dst).crop(x, 0, count, in.height),
                        rowMeans.crop(x, 0, count, in.height), planeOf<Sum>(*columnSums).data + x,
                        kh / 2);
  });
}

}  // namespace

RavStatus box_blur_u8(Image* dst, const Image* src, Image* tmp, Image* columnSums, int32_t kw,
                      int32_t kh, Pel* pel) {
  return boxBlur<uint8_t, uint16_t, 1>(dst, src, tmp, columnSums, kw, kh, pel);
}

RavStatus box_blur_u88(Image* dst, const Image* src, Image* tmp, Image* columnSums, int32_t kw,
                       int32_t kh, Pel* pel) {
  return boxBlur<uint8_t, uint16_t, 2>(dst, src, tmp, columnSums, kw, kh, pel);
}

RavStatus box_blur_u16(Image* dst, const Image* src, Image* tmp, Image* columnSums, int32_t kw,
                       int32_t kh, Pel* pel) {
  return boxBlur<uint16_t, uint32_t, 1>(dst, src, tmp, columnSums, kw, kh, pel);
}
