/*
 * Times the guided filter with an epsilon map on a full plane of 8-bit or 10-bit samples, with one
 * worker or eight, beside OpenCV's perspective warp of an 8-bit plane of equal size. Filter and
 * workers are set up before the comparison, and the filter is initialized before it is given the
 * workers. It is also destroyed before them, so it never outlives what it was given.
 */
#include <opencv2/imgproc.hpp>

#include "bench/support.h"
#include "quietframe/guidedfilter.h"

namespace qf::bench {
namespace {

/// The engine's luma denoising, against a warp of the 8-bit plane.
void denoiseLuma(benchmark::State& state, ImageFormat format, int workers) {
  const NoiseImage src(format, kWidth, kHeight, format == RAV_FORMAT_UINT16 ? 1023 : 0);
  NoiseImage dst(format);
  const NoiseImage map(RAV_FORMAT_UINT8, kWidth / 4, kHeight / 4);

  Pel pel;
  construct_Pel(&pel, arena());
  pel.params.numberOfWorkers = workers;
  GuidedFilterParam param;
  GuidedFilterParam_setDefault(&param);
  GuidedFilter filter;
  construct_GuidedFilter(&filter, arena());
  GuidedFilter_init(&filter, kWidth, kHeight, format, &param);
  // With one worker, or if the workers fail to start, the filter is left without a Pel.
  if (workers > 1 && Pel_init(&pel) == RAV_OK) GuidedFilter_setPel(&filter, &pel);

  const NoiseImage plane(RAV_FORMAT_UINT8);
  const cv::Matx33d homography(1, 0.002, 3.3, -0.002, 1, -2.6, 1e-7, 2e-7, 1);
  cv::Mat warped;
  compare(
      state,
      [&] { return GuidedFilter_execute_with_epsilon_map(&filter, &dst, &src, 100, &map, 41); },
      [&] {
        cv::warpPerspective(plane.mat(CV_8UC1), warped, homography, {kWidth, kHeight});
      },
      workers);
  destruct_GuidedFilter(&filter);
  destruct_Pel(&pel);
}

BENCHMARK_CAPTURE(denoiseLuma, 8bit, RAV_FORMAT_UINT8, 1)->QF_COMPARISON;
BENCHMARK_CAPTURE(denoiseLuma, 10bit, RAV_FORMAT_UINT16, 1)->QF_COMPARISON;
BENCHMARK_CAPTURE(denoiseLuma, 8bit_8workers, RAV_FORMAT_UINT8, 8)->QF_COMPARISON;
BENCHMARK_CAPTURE(denoiseLuma, 10bit_8workers, RAV_FORMAT_UINT16, 8)->QF_COMPARISON;

}  // namespace
}  // namespace qf::bench
