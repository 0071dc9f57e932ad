// The sharpness score of an image, and the Gaussian taps behind it.
#include <atomic>

#include "engine/band_pass.h"
#include "foundation/math/arm_semantics.h"
#include "foundation/memory/allocate.h"
#include "kernels/band_neighbourhood.h"
#include "kernels/gauss.h"
#include "quietframe/engine/image_func.h"

namespace qf {
namespace {

// Sizes the weight array that the kernel function keeps on the stack, so longer kernels are turned
// down there.
constexpr int kMaxTaps = 7;

/// In 1/32 of an 8-bit step at both depths.
template <class Sample>
using ScoreFilter = BandPass<Sample, 3, 13 - kSampleBits<Sample>>;

/// A row's detail reads three rows on either side of it.
constexpr Reach kScoreReach{.above = 3, .below = 3};

template <class Sample>
uint32_t sumOfDetail(ScoreFilter<Sample>& filter, const BandSource<kScoreReach, Sample>& source) {
  const Full<uint32_t> d32;
  auto sums = hn::Zero(d32);
  // Rows given to the first callback only feed the filter's history. Those given to the second
  // also yield detail, and they alone count in the sum.
  source.stream([&](const Sample* row) { filter.push(row); },
                [&](int /*y*/, const Sample* row) QF_INLINE_LAMBDA {
                  sums = filter.pushAndFoldDetail(
                      row, sums,
                      [](auto rowSums, int /*x*/, auto step, WordVector detail) QF_INLINE_LAMBDA {
                        // Both blurs lie below 2^13, and so does the size of their difference.
                        auto size = hn::Abs(detail);
                        // A row's last vector may reach past its end. Lanes from step.count on are
                        // zeroed, so that they add nothing to the score.
                        if (step.count < kLanes<Words>) {
                          size = hn::IfThenElseZero(hn::FirstN(Words(), step.count), size);
                        }
                        return addSumsOfShortWordPairs(rowSums, size);
                      });
                });
  return hn::GetLane(hn::SumOfLanes(d32, sums));
}

template <class Sample>
Status scoreLuma(Pel* pel, int32_t& score, const Image& image, double sigmaWide,
                 double sigmaNarrow) {
  using Filter = ScoreFilter<Sample>;
  const auto luma = planeOf<const Sample>(image);
  if (luma.width < kMinBandPassWidth || luma.height < 1 || !luma.data) return RAV_INVALID_ARGUMENT;

  // One allocation is cut into equal slices, one per worker. A band uses the slice of the worker
  // that runs it, so bands running at the same time never share scratch.
  const int64_t scratchWords = Filter::scratchWords(luma.width);
  ScopedBuffer<int16_t> scratch(image.env);
  RETURN_IF_FAILED(scratch.allocate(scratchWords * Pel_getNumberOfWorkers(pel)));

  const typename Filter::Taps taps(sigmaWide, sigmaNarrow);
  // Atomic because bands on different workers add to it, once each. Integer addition gives the
  // same total in whatever order they finish.
  std::atomic<uint32_t> total = 0;
  const Bands bands = Neighbourhood{.reach = kScoreReach}.bands(pel, luma.height);
  RETURN_IF_FAILED(runOnSource<kScoreReach, Sample>(
      pel, bands, luma, nullptr, [&](Band band, const BandSource<kScoreReach, Sample>& source) {
        Filter filter(taps, luma.width, &scratch[band.worker * scratchWords]);
        total += sumOfDetail(filter, source);
      }));
  // Reached only when all bands have succeeded; after an earlier failure the caller's score keeps
  // its old value.
  score = static_cast<int32_t>(total);
  return RAV_OK;
}

}  // namespace
}  // namespace qf

using namespace qf;

// Normalises the weights so that the taps add up to exactly one in Q15. Arguments out of range
// leave `taps` untouched.
void Qframe5ImageFunc_makeGaussKernelQ15(uint16_t* taps, int32_t count, double sigma) {
  if (!taps || count < 1 || count > kMaxTaps) return;
  const int centre = count / 2;
  double weights[kMaxTaps];
  double sum = 0;
  for (int i = 0; i < count; ++i) {
    weights[i] = gaussianWeight(i - centre, sigma);
    sum += weights[i];
  }
  int total = 0;
  for (int i = 0; i < count; ++i) {
    // Rounds to nearest, but never below 1, so even a very narrow Gaussian has no zero taps.
    taps[i] = static_cast<uint16_t>(std::max(toInt32(weights[i] * kQ15One / sum + 0.5), 1));
    total += taps[i];
  }
  // The centre absorbs the error of rounding and of the floor of 1. Three nearly equal weights
  // each round to 10923, 32769 in all, so the centre drops to 10922.
  taps[centre] = static_cast<uint16_t>(taps[centre] + kQ15One - total);
}

RavStatus Qframe5ImageFunc_evalBlur(Pel* pel, int32_t* score, const Image* image, double sigmaWide,
                                    double sigmaNarrow) {
  if (!score || !image) return RAV_INVALID_ARGUMENT;
  if (isSemiplanar8(image->format) || image->format == RAV_FORMAT_UINT8) {
    return scoreLuma<uint8_t>(pel, *score, *image, sigmaWide, sigmaNarrow);
  }
  if (isSemiplanar10(image->format) || image->format == RAV_FORMAT_UINT16) {
    return scoreLuma<uint16_t>(pel, *score, *image, sigmaWide, sigmaNarrow);
  }
  // `score` is not written for other formats.
  return RAV_UNSUPPORTED;
}
