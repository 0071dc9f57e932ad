// ImageProc's core operations on one thread, against OpenCV.
#include <opencv2/imgproc.hpp>

#include "bench/support.h"
#include "quietframe/imageproc.h"

namespace qf::bench {
namespace {

// Built on the first call and shared by all benchmarks of this file. The arena is created while
// this object is being initialised, and so outlives it.
ImageProc* proc() {
  static ImageProc object{arena(), nullptr};
  return &object;
}

// The Mats are headers over the images' memory, and members are initialised in the order of
// declaration, so the images have to stay above them.
struct Planes {
  NoiseImage dst{RAV_FORMAT_UINT8};
  NoiseImage a{RAV_FORMAT_UINT8};
  NoiseImage b{RAV_FORMAT_UINT8};
  cv::Mat dstMat = dst.mat(CV_8U);
  cv::Mat aMat = a.mat(CV_8U);
  cv::Mat bMat = b.mat(CV_8U);
};

using Mat = const cv::Mat&;

// The operations share one signature, that of ImageProc_add. The yardstick is a plain function
// pointer, which a lambda without captures converts to; OpenCV's own functions do not fit it, as
// they take array proxies and, in part, optional arguments.
void arithmetic(benchmark::State& state, decltype(&ImageProc_add) ours,
                void (*yardstick)(Mat a, Mat b, cv::Mat& dst)) {
  Planes p;
  compare(
      state, [&] { return ours(proc(), &p.dst, &p.a, &p.b); },
      [&] { yardstick(p.aMat, p.bMat, p.dstMat); });
}
BENCHMARK_CAPTURE(arithmetic, add, ImageProc_add, [](Mat a, Mat b, cv::Mat& d) {
  cv::add(a, b, d);
})->QF_COMPARISON;
BENCHMARK_CAPTURE(arithmetic, sub, ImageProc_sub, [](Mat a, Mat b, cv::Mat& d) {
  cv::subtract(a, b, d);
})->QF_COMPARISON;
BENCHMARK_CAPTURE(arithmetic, abssub, ImageProc_abssub, [](Mat a, Mat b, cv::Mat& d) {
  cv::absdiff(a, b, d);
})->QF_COMPARISON;
// OpenCV saturates to 8 bits here: 20 * 20 is stored as 255, not as the low byte of 400.
BENCHMARK_CAPTURE(arithmetic, mul, ImageProc_mul, [](Mat a, Mat b, cv::Mat& d) {
  cv::multiply(a, b, d);
})->QF_COMPARISON;
BENCHMARK_CAPTURE(arithmetic, max, ImageProc_max, [](Mat a, Mat b, cv::Mat& d) {
  cv::max(a, b, d);
})->QF_COMPARISON;
BENCHMARK_CAPTURE(arithmetic, min, ImageProc_min, [](Mat a, Mat b, cv::Mat& d) {
  cv::min(a, b, d);
})->QF_COMPARISON;

void withValue(benchmark::State& state, decltype(&ImageProc_n_add) ours,
               void (*yardstick)(Mat a, cv::Mat& dst)) {
  Planes p;
  // The 3 is repeated in the yardsticks below, so a change here has to be made in each of them
  // too.
  compare(
      state, [&] { return ours(proc(), &p.dst, &p.a, 3); }, [&] { yardstick(p.aMat, p.dstMat); });
}
BENCHMARK_CAPTURE(withValue, add, ImageProc_n_add, [](Mat a, cv::Mat& d) {
  cv::add(a, 3, d);
})->QF_COMPARISON;
// The constant is the minuend: a pixel of 1 gives 2, and a pixel of 10 gives 0 after clamping.
BENCHMARK_CAPTURE(withValue, subr, ImageProc_n_subr, [](Mat a, cv::Mat& d) {
  cv::subtract(3, a, d);
})->QF_COMPARISON;
// convertTo with a factor of 3 multiplies and saturates in one pass, so 100 becomes 255. Size and
// type stay the same, hence `d` keeps its memory.
BENCHMARK_CAPTURE(withValue, mul, ImageProc_n_mul, [](Mat a, cv::Mat& d) {
  a.convertTo(d, CV_8U, 3);
})->QF_COMPARISON;
BENCHMARK_CAPTURE(withValue, max, ImageProc_n_max, [](Mat a, cv::Mat& d) {
  cv::max(a, 3, d);
})->QF_COMPARISON;

/// Against one weight for the whole image, which has a plane less to read.
void blend(benchmark::State& state) {
  Planes p;
  const NoiseImage weight(RAV_FORMAT_UINT8);
  compare(
      state, [&] { return ImageProc_blend(proc(), &p.dst, &p.a, &p.b, &weight); },
      [&] { cv::addWeighted(p.aMat, 0.3, p.bMat, 0.7, 0, p.dstMat); });
}
BENCHMARK(blend)->QF_COMPARISON;

void yuvToRgb(benchmark::State& state) {
  NoiseImage rgb(RAV_FORMAT_RGB888);
  const NoiseImage yuv(RAV_FORMAT_YUV420_SEMIPLANAR);
  // OpenCV wants luma and chroma as one image of 4500 rows, 3000 of luma and 1500 of interleaved
  // chroma. No pitch is passed, so this header holds only while rows are exactly kWidth bytes
  // apart and the chroma follows the luma without a gap.
  const cv::Mat planes(kHeight * 3 / 2, kWidth, CV_8U, yuv.plane[0]);
  compare(
      state, [&] { return ImageProc_cvt(proc(), &rgb, &yuv); },
      [&] { cv::cvtColor(planes, rgb.mat(CV_8UC3), cv::COLOR_YUV2RGB_NV12); });
}
BENCHMARK(yuvToRgb)->QF_COMPARISON;

void scale(benchmark::State& state, decltype(&ImageProc_resizeImage) ours, int interpolation,
           ImageFormat format, int type) {
  // The argument is the size of the output in percent of the source. Multiplying before dividing
  // matters in integers: 4000 * 70 / 100 is 2800, whereas 70 / 100 would be 0.
  const int percent = static_cast<int>(state.range(0));
  const NoiseImage src(format);
  NoiseImage dst(format, kWidth * percent / 100, kHeight * percent / 100);
  cv::Mat to = dst.mat(type);
  compare(
      state, [&] { return ours(proc(), &dst, &src); },
      [&] { cv::resize(src.mat(type), to, to.size(), 0, 0, interpolation); });
}
BENCHMARK_CAPTURE(scale, resize, ImageProc_resizeImage, cv::INTER_LINEAR, RAV_FORMAT_UINT8, CV_8U)
    ->Arg(25)
    ->Arg(50)
    ->Arg(70)
    ->Arg(130)
    ->QF_COMPARISON;
// The format and the OpenCV type have to agree in channels, here three bytes to a pixel, because
// both sides read the same rows.
BENCHMARK_CAPTURE(scale, resizeRgb, ImageProc_resizeImage, cv::INTER_LINEAR, RAV_FORMAT_RGB888,
                  CV_8UC3)
    ->Arg(70)
    ->QF_COMPARISON;
BENCHMARK_CAPTURE(scale, resizeRgba, ImageProc_resizeImage, cv::INTER_LINEAR, RAV_FORMAT_RGBA8888,
                  CV_8UC4)
    ->Arg(70)
    ->QF_COMPARISON;
BENCHMARK_CAPTURE(scale, shrink, ImageProc_shrinkImage, cv::INTER_AREA, RAV_FORMAT_UINT8, CV_8U)
    ->Arg(30)
    ->QF_COMPARISON;

/// The argument is the rotation in tenths of a degree.
void render(benchmark::State& state) {
  // 1800 tenths of a degree make pi, so an argument of 5 is half a degree, or about 0.0087
  // radians.
  const double angle = static_cast<double>(state.range(0)) * CV_PI / 1800;
  const cv::Matx33d matrix(std::cos(angle), -std::sin(angle), 12.3, std::sin(angle),
                           std::cos(angle), -7.6, 1e-6, -1e-6, 1);
  Planes p;
  compare(
      state, [&] { return ImageProc_render(proc(), &p.dst, &p.a, matrix.val); },
      [&] {
        cv::warpPerspective(p.aMat, p.dstMat, matrix, p.dstMat.size(),
                            cv::INTER_LINEAR | cv::WARP_INVERSE_MAP);
      });
}
// The angle decides how many source rows one output row crosses: over 4000 pixels about 35 rows at
// half a degree, but about 695 at ten degrees, which reads memory in a much less regular order.
BENCHMARK(render)->Arg(5)->Arg(100)->QF_COMPARISON;

}  // namespace
}  // namespace qf::bench
