/*
 * Averages an image over a kw by kh box in two separable passes. boxBlur writes the means along
 * the rows into tmp, then slides running sums down the columns of tmp to fill dst, so src is
 * finished with before dst is written. The exported functions only choose the sample type, the
 * type of the column sums and the number of interleaved channels. columnSums has to hold width
 * times channels sums.
 */
#include "quietframe/guidedfilter/box_blur.h"

#include <limits>

#include "guidedfilter/window_sums.h"
#include "image/image_util.h"
#include "kernels/box.h"

using namespace qf;

namespace {

/// The longest reach down a column whose sums still fit `Sum`: 257 rows of 255 fill 16 bits, and
/// 65537 rows of 65535 fill 32.
template <class Sample, class Sum>
constexpr int kMaxColumnReach = static_cast<int>(
    (std::numeric_limits<Sum>::max() / std::numeric_limits<Sample>::max() - 1) / 2);

/// The Q15 reciprocal of a wider window is 0.
constexpr int kMaxWidth = kQ15One - 1;

/// Divides by the length of a window, with a truncated reciprocal that has `kBits` of fraction.
template <class Sample, int kBits>
auto meanOver(int reach) {
  using Product = std::conditional_t<(kBits > 15), uint64_t, uint32_t>;
  // A reach of 1 with 15 bits gives 32768 / 3 = 10922; a sum of 765 then makes 8355330, just under
  // 255 * 32768, and rounds to 255. The product is at most the largest sample times 2^kBits, so 15
  // bits fit 32 even for 16-bit samples, while 31 bits need 64.
  const uint32_t reciprocal = (uint32_t{1} << kBits) / (2u * reach + 1);
  return [=](Product sum) { return static_cast<Sample>(roundingShift<kBits>(sum * reciprocal)); };
}

template <class Sample, class Sum, int kChannels>
Status boxBlur(Image* dst, const Image* src, Image* tmp, Image* columnSums, int kw, int kh,
               Pel* pel) {
  // A side of 0 or 1 has a reach of 0 and copies; an even side acts as the next odd one, 4 as 5.
  if (!dst || !src || !tmp || !columnSums || kw < 0 || kh < 0) return RAV_INVALID_ARGUMENT;
  if (kw > kMaxWidth || kh / 2 > kMaxColumnReach<Sample, Sum>) {
    return RAV_INVALID_ARGUMENT;
  }
  if (isEmpty(*src)) return RAV_OK;

  const auto in = planeOf<const Sample>(*src);
  const auto rowMeans = planeOf<Sample>(*tmp);
  const auto alongRow = meanOver<Sample, 15>(kw / 2);
  constexpr int kColumnBits = sizeof(Sample) == 1 ? 15 : 31;
  const auto downColumn = meanOver<Sample, kColumnBits>(kh / 2);
  // This pass has to be complete before the next, whose windows reach into rows of other bands.
  RETURN_IF_FAILED(forEachBand(pel, in.height, [&](Rows rows) {
    for (int y : rows) {
      slideAlongRow<uint32_t>(rowMeans.row(y), in.row(y), in.width, kChannels, kw / 2, alongRow);
    }
  }));
  // Strips are counted in samples, not pixels, and each has its own slice of columnSums, so
  // workers share no sums.
  return forEachStrip(pel, in.width * kChannels, [&](int x, int count) {
    slideDownStrip<Sum, Sample>(planeOf<Sample>(*dst).crop(x, 0, count, in.height),
                                rowMeans.crop(x, 0, count, in.height),
                                planeOf<Sum>(*columnSums).data + x, kh / 2, downColumn);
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
