// ImageProc's filters against OpenCV's of the same size, on one thread.
#include <opencv2/imgproc.hpp>

#include "bench/support.h"
#include "quietframe/imageproc.h"

namespace qf::bench {
namespace {

// Pixels beyond the edge repeat the edge pixel. All yardsticks here pass this, since OpenCV's own
// default mirrors the image instead.
constexpr int kBorder = cv::BORDER_REPLICATE;

// What one benchmark needs, with an ImageProc of its own. `in` and `out` are headers over the
// memory of `src` and `dst`, which therefore have to be declared before them. No maximum is given
// to the images, so 16-bit formats are filled over the whole range up to 65535.
struct Planes {
  explicit Planes(ImageFormat format = RAV_FORMAT_UINT8, int type = CV_8UC1)
      : src(format), dst(format), in(src.mat(type)), out(dst.mat(type)) {}

  ImageProc proc{arena(), nullptr};
  NoiseImage src;
  NoiseImage dst;
  cv::Mat in;
  cv::Mat out;
};

// The size is part of each filter's name and is not passed to it, so `size` reaches the yardstick
// alone and has to match that name. Both sides use a deviation of 1.5.
void smallGaussian(benchmark::State& state, decltype(ImageProc_gaussBlur2)* filter, int size,
                   ImageFormat format, int type) {
  Planes p(format, type);
  compare(
      state, [&] { return filter(&p.proc, &p.dst, &p.src, 1.5); },
      [&] {
        cv::GaussianBlur(p.in, p.out, {size, size}, 1.5, 1.5, kBorder);
      });
}
BENCHMARK_CAPTURE(smallGaussian, 7x7_uint8, ImageProc_filterGaussianBlur7x7_uint8, 7,
                  RAV_FORMAT_UINT8, CV_8UC1)
    ->QF_COMPARISON;
BENCHMARK_CAPTURE(smallGaussian, 7x7_uint88, ImageProc_filterGaussianBlur7x7_uint88, 7,
                  RAV_FORMAT_UINT88, CV_8UC2)
    ->QF_COMPARISON;
BENCHMARK_CAPTURE(smallGaussian, 7x7_uint16, ImageProc_filterGaussianBlur7x7_uint16, 7,
                  RAV_FORMAT_UINT16, CV_16UC1)
    ->QF_COMPARISON;
BENCHMARK_CAPTURE(smallGaussian, 5x5_uint16, ImageProc_filterGaussianBlur5x5_uint16, 5,
                  RAV_FORMAT_UINT16, CV_16UC1)
    ->QF_COMPARISON;
BENCHMARK_CAPTURE(smallGaussian, 3x3_uint16, ImageProc_filterGaussianBlur3x3_uint16, 3,
                  RAV_FORMAT_UINT16, CV_16UC1)
    ->QF_COMPARISON;

void average3x3(benchmark::State& state) {
  Planes p;
  compare(
      state, [&] { return ImageProc_filterAveraging3x3(&p.proc, &p.dst, &p.src); },
      [&] {
        cv::blur(p.in, p.out, {3, 3}, {-1, -1}, kBorder);
      });
}
BENCHMARK(average3x3)->QF_COMPARISON;

/// OpenCV's 3 x 3 filter with the weight `around` for all eight neighbours.
void filterAround(Planes& p, float centre, float around) {
  // All nine weights are set first and the middle one is then replaced. The depth of -1 keeps that
  // of the source, so results are clamped to its range.
  cv::Mat1f kernel(3, 3, around);
  kernel(1, 1) = centre;
  cv::filter2D(p.in, p.out, -1, kernel, {-1, -1}, 0, kBorder);
}

void sharpen(benchmark::State& state) {
  Planes p;
  compare(
      state, [&] { return ImageProc_filterSharpen(&p.proc, &p.dst, &p.src, 1024); },
      [&] { filterAround(p, 17.0f / 9, -1.0f / 9); });
}
BENCHMARK(sharpen)->QF_COMPARISON;

void laplacian(benchmark::State& state) {
  Planes p;
  // At size 3 OpenCV weights the four corners by 2 and the centre by -8. The output stays 8 bits
  // wide, so negative answers are lost: corners of 20 around 10 give 80, and corners of 10 around
  // 20 give 0.
  compare(
      state, [&] { return ImageProc_filterLaplacian(&p.proc, &p.dst, &p.src); },
      [&] { cv::Laplacian(p.in, p.out, -1, 3, 1, 0, kBorder); });
}
BENCHMARK(laplacian)->QF_COMPARISON;

void adaptiveSharpen(benchmark::State& state) {
  Planes p;
  // Kept outside the timed work, so that OpenCV allocates it in the first round only and the best
  // time is free of that cost.
  cv::Mat fine;
  compare(
      state,
      [&] { return ImageProc_filterAdaSharp7x7_uint8(&p.proc, &p.dst, &p.src, 1.6, 1.1, 2, 3); },
      [&] {
        cv::GaussianBlur(p.in, p.out, {7, 7}, 1.6, 1.6, kBorder);
        cv::GaussianBlur(p.in, fine, {7, 7}, 1.1, 1.1, kBorder);
        // Twice the fine blur less the coarse one, written over the coarse one: 120 and 100 give
        // 140. Both blurs have to be done by then, and `p.in` stays untouched for the next round.
        cv::addWeighted(p.out, -1, fine, 2, 0, p.out);
      });
}
BENCHMARK(adaptiveSharpen)->QF_COMPARISON;

void dilate(benchmark::State& state) {
  Planes p;
  compare(
      state, [&] { return ImageProc_filterRankMax3x3(&p.proc, &p.dst, &p.src); },
      [&] {
        // An empty kernel stands for a 3 x 3 square, so each pixel becomes the largest of nine.
        cv::dilate(p.in, p.out, {}, {-1, -1}, 1, kBorder);
      });
}
BENCHMARK(dilate)->QF_COMPARISON;

/// The arguments are the deviation and the number of taps that it gives.
void gaussBlur(benchmark::State& state) {
  Planes p;
  const auto sigma = static_cast<double>(state.range(0));
  // Only the yardstick is given the number of taps; our side gets the deviation alone.
  const auto size = static_cast<int>(state.range(1));
  compare(
      state, [&] { return ImageProc_gaussBlur2(&p.proc, &p.dst, &p.src, sigma); },
      [&] {
        cv::GaussianBlur(p.in, p.out, {size, size}, sigma, sigma, kBorder);
      });
}
BENCHMARK(gaussBlur)->Args({3, 21})->Args({10, 63})->QF_COMPARISON;

void box(benchmark::State& state, decltype(ImageProc_boxBlur)* filter, ImageFormat format,
         int type) {
  Planes p(format, type);
  const auto size = static_cast<int>(state.range(0));
  compare(
      state, [&] { return filter(&p.proc, &p.dst, &p.src, size); },
      [&] {
        // The comparison of pointers is the normalising flag: the blurs divide by the area and
        // boxSum does not. Unnormalised sums saturate in 16 bits, in a 5 x 5 window as soon as its
        // words average more than 2621.
        cv::boxFilter(p.in, p.out, -1, {size, size}, {-1, -1}, filter != ImageProc_boxSum, kBorder);
      });
}
BENCHMARK_CAPTURE(box, blur, ImageProc_boxBlur, RAV_FORMAT_UINT8, CV_8UC1)
    ->Arg(5)
    ->Arg(15)
    ->Arg(101)
    ->QF_COMPARISON;
BENCHMARK_CAPTURE(box, blur2, ImageProc_boxBlur2, RAV_FORMAT_UINT8, CV_8UC1)
    ->Arg(5)
    ->Arg(15)
    ->Arg(101)
    ->QF_COMPARISON;
BENCHMARK_CAPTURE(box, sum, ImageProc_boxSum, RAV_FORMAT_UINT16, CV_16UC1)
    ->Arg(5)
    ->Arg(15)
    ->Arg(101)
    ->QF_COMPARISON;

}  // namespace
}  // namespace qf::bench
