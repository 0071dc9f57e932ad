/*
 * Times ImageProc2's warps, resizes, blurs and turns against OpenCV calls that do the same kind of
 * work. Each benchmark function wraps the two sides in callables and hands them to compareOn,
 * which builds the images, gives both sides the same source and the same destination memory, and
 * leaves the timing to compare. Only the times and our returned status count. The pixels of the
 * two results are not compared, so sizes, deviations and turns have to be kept in step by hand.
 */
#include <opencv2/imgproc.hpp>

#include "bench/support.h"
#include "quietframe/imageproc2.h"

namespace qf::bench {
namespace {

// One pixel format under both libraries' names; the two must describe the same layout, since
// OpenCV reads our memory directly. `max` also picks the filling: 0 gives random bytes, 1023 gives
// 16-bit words from 0 to 1023.
struct Format {
  ImageFormat ours;
  int theirs;
  int max;
};

constexpr Format k8{RAV_FORMAT_UINT8, CV_8UC1, 0};
constexpr Format k10{RAV_FORMAT_UINT16, CV_16UC1, 1023};
constexpr Format k88{RAV_FORMAT_UINT88, CV_8UC2, 0};
constexpr Format k1010{RAV_FORMAT_UINT1616, CV_16UC2, 1023};

/// A frame, and the size at which the engine builds its ghost maps.
const cv::Size kFull(kWidth, kHeight);
const cv::Size kWork(kWidth / 4, kHeight / 4);

/// Compares `ours(proc, dst, src)` with `theirs(src, dst)`.
template <class Ours, class Theirs>
void compareOn(benchmark::State& state, Format format, cv::Size from, cv::Size to, Ours ours,
               Theirs theirs) {
  // Construction has to come before the first call, and the object then serves all iterations. The
  // two Mats are only headers over src and dst. OpenCV keeps writing into dst as long as the
  // callable asks for exactly the size and type of dstMat; otherwise it would allocate a new block
  // and be timed on other memory.
  ImageProc2 proc{};
  construct_ImageProc2(&proc, arena());
  const NoiseImage src(format.ours, from.width, from.height, format.max);
  NoiseImage dst(format.ours, to.width, to.height, format.max);
  const cv::Mat srcMat = src.mat(format.theirs);
  cv::Mat dstMat = dst.mat(format.theirs);
  compare(
      state, [&] { return ours(&proc, &dst, &src); }, [&] { theirs(srcMat, dstMat); });
}

void render(benchmark::State& state, Format format, cv::Size size) {
  // WARP_INVERSE_MAP makes OpenCV take this matrix as leading from output to input: output pixel
  // (0, 0) reads the source at (-7.3, 11.6), between four pixels, so interpolation is needed.
  const cv::Matx33d handShake(1.002, 0.009, -7.3, -0.008, 0.999, 11.6, 4e-7, -3e-7, 1);
  compareOn(
      state, format, size, size,
      [&](auto... images) { return ImageProc2_render(images..., handShake.val); },
      [&](const cv::Mat& src, cv::Mat& dst) {
        cv::warpPerspective(src, dst, handShake, size, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP);
      });
}
BENCHMARK_CAPTURE(render, 8bit, k8, kFull)->QF_COMPARISON;
BENCHMARK_CAPTURE(render, 10bit, k10, kFull)->QF_COMPARISON;
BENCHMARK_CAPTURE(render, pairs, k88, kFull)->QF_COMPARISON;
BENCHMARK_CAPTURE(render, workSize, k8, kWork)->QF_COMPARISON;

// `to` sizes the destination in compareOn and is the size asked of OpenCV as well, so the
// yardstick never has to reallocate.
void resize(benchmark::State& state, Format format, cv::Size from, cv::Size to) {
  compareOn(state, format, from, to, ImageProc2_resizeImage,
            [&](const cv::Mat& src, cv::Mat& dst) { cv::resize(src, dst, to); });
}
BENCHMARK_CAPTURE(resize, half, k8, kFull, kFull / 2)->QF_COMPARISON;
BENCHMARK_CAPTURE(resize, half10bit, k10, kFull, kFull / 2)->QF_COMPARISON;
BENCHMARK_CAPTURE(resize, threeQuarters, k8, kFull, kWork * 3)->QF_COMPARISON;
// Integer division gives 571 x 428, so the two axes shrink by slightly different factors, neither
// of them whole.
BENCHMARK_CAPTURE(resize, seventh, k8, kFull, kFull / 7)->QF_COMPARISON;
BENCHMARK_CAPTURE(resize, twice, k8, kFull / 2, kFull)->QF_COMPARISON;
BENCHMARK_CAPTURE(resize, twice10bit, k10, kFull / 2, kFull)->QF_COMPARISON;
BENCHMARK_CAPTURE(resize, twicePairs, k88, kWork, kFull / 2)->QF_COMPARISON;
BENCHMARK_CAPTURE(resize, twicePairs10bit, k1010, kWork, kFull / 2)->QF_COMPARISON;
BENCHMARK_CAPTURE(resize, workSize, k8, kWork, kWork + cv::Size(24, 18))->QF_COMPARISON;

void averageShrink(benchmark::State& state, Format format, cv::Size to) {
  compareOn(
      state, format, kFull, to, ImageProc2_averageShrink,
      [&](const cv::Mat& src, cv::Mat& dst) { cv::resize(src, dst, to, 0, 0, cv::INTER_AREA); });
}
BENCHMARK_CAPTURE(averageShrink, threeQuarters, k8, kWork * 3)->QF_COMPARISON;
BENCHMARK_CAPTURE(averageShrink, seventh, k88, kFull / 7)->QF_COMPARISON;

/// `taps` is the yardstick's; at 0 it chooses.
void gauss(benchmark::State& state, decltype(ImageProc2_gaussBlur) blur, Format format,
           cv::Size size, double sigma, int taps) {
  // `blur` is a function parameter that decays to a pointer, so a blur fits here only if it has
  // the signature of ImageProc2_gaussBlur.
  compareOn(
      state, format, size, size, [&](auto... images) { return blur(images..., sigma); },
      [&](const cv::Mat& src, cv::Mat& dst) {
        cv::GaussianBlur(src, dst, {taps, taps}, sigma, sigma, cv::BORDER_REPLICATE);
      });
}
BENCHMARK_CAPTURE(gauss, 7x7, ImageProc2_gaussBlur, k8, kFull, 1.8, 7)->QF_COMPARISON;
BENCHMARK_CAPTURE(gauss, 7x7_10bit, ImageProc2_gaussBlur, k10, kFull, 1.8, 7)->QF_COMPARISON;
BENCHMARK_CAPTURE(gauss, 7x7_10bitPairs, ImageProc2_gaussBlur, k1010, kFull / 2, 1.8, 7)
    ->QF_COMPARISON;
BENCHMARK_CAPTURE(gauss, 7x7_workSize, ImageProc2_gaussBlur, k8, kWork, 1.8, 7)->QF_COMPARISON;
// With 0 taps OpenCV sizes its kernel from the deviation and the depth: 19 taps for 8 bits at a
// deviation of 3, but 25 for the 16-bit case below.
BENCHMARK_CAPTURE(gauss, sigma3, ImageProc2_gaussBlur, k8, kFull, 3, 0)->QF_COMPARISON;
BENCHMARK_CAPTURE(gauss, sigma3_10bit, ImageProc2_gaussBlur, k10, kFull, 3, 0)->QF_COMPARISON;
BENCHMARK_CAPTURE(gauss, pyramid30, ImageProc2_pgaussBlur, k8, kFull, 30, 0)->QF_COMPARISON;
BENCHMARK_CAPTURE(gauss, pyramid8_workSize, ImageProc2_pgaussBlur, k8, kWork, 8, 0)->QF_COMPARISON;

void box(benchmark::State& state, Format format, int size) {
  compareOn(
      state, format, kFull, kFull,
      [&](auto... images) { return ImageProc2_boxBlur(images..., size); },
      [&](const cv::Mat& src, cv::Mat& dst) {
        cv::blur(src, dst, {size, size}, {-1, -1}, cv::BORDER_REPLICATE);
      });
}
BENCHMARK_CAPTURE(box, size5, k8, 5)->QF_COMPARISON;
BENCHMARK_CAPTURE(box, size31, k8, 31)->QF_COMPARISON;
BENCHMARK_CAPTURE(box, size5_10bit, k10, 5)->QF_COMPARISON;

void rotate(benchmark::State& state, int orientation, cv::RotateFlags turn) {
  // A quarter turn swaps the sides, 4000 x 3000 becoming 3000 x 4000, while a half turn keeps
  // them. `orientation` steers our side and `turn` the yardstick, so a registration has to name a
  // matching pair.
  compareOn(
      state, k8, kFull, turn == cv::ROTATE_180 ? kFull : cv::Size(kHeight, kWidth),
      [&](auto... images) { return ImageProc2_rotateImageEx(images..., orientation, 1); },
      [&](const cv::Mat& src, cv::Mat& dst) { cv::rotate(src, dst, turn); });
}
BENCHMARK_CAPTURE(rotate, halfTurn, 3, cv::ROTATE_180)->QF_COMPARISON;
BENCHMARK_CAPTURE(rotate, left, 6, cv::ROTATE_90_COUNTERCLOCKWISE)->QF_COMPARISON;
BENCHMARK_CAPTURE(rotate, right, 8, cv::ROTATE_90_CLOCKWISE)->QF_COMPARISON;

}  // namespace
}  // namespace qf::bench
