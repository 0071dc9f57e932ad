// The 3x3 rank filters against OpenCV's erode, dilate and medianBlur, on one thread. The yardstick
// of packed YUV is a plane of bytes, and that of the cross median the full median.
#include <opencv2/imgproc.hpp>

#include "bench/support.h"
#include "quietframe/imageproc.h"
#include "quietframe/imageproc2.h"

namespace qf::bench {
namespace {

using Yardstick = void (*)(const cv::Mat& in, cv::Mat& out);

// An empty kernel means 3x3 to OpenCV, and the anchor (-1, -1) is its centre. The border is named
// because OpenCV's default for erode and dilate does not repeat the edge pixels.
void erode(const cv::Mat& in, cv::Mat& out) {
  cv::erode(in, out, {}, {-1, -1}, 1, cv::BORDER_REPLICATE);
}

void dilate(const cv::Mat& in, cv::Mat& out) {
  cv::dilate(in, out, {}, {-1, -1}, 1, cv::BORDER_REPLICATE);
}

void medianBlur(const cv::Mat& in, cv::Mat& out) { cv::medianBlur(in, out, 3); }

// One pairing of formats to run every filter on. `type` is how OpenCV sees the same pixels.
struct Case {
  const char* name;
  ImageFormat dst;
  ImageFormat src;  ///< RAV_FORMAT_NONE: in place.
  int type;
};

constexpr Case kCases[] = {
    {"uint8", RAV_FORMAT_UINT8, RAV_FORMAT_UINT8, CV_8UC1},
    {"uint8_in_place", RAV_FORMAT_UINT8, RAV_FORMAT_NONE, CV_8UC1},
    {"rgb888", RAV_FORMAT_RGB888, RAV_FORMAT_RGB888, CV_8UC3},
    {"uint16", RAV_FORMAT_UINT16, RAV_FORMAT_UINT16, CV_16UC1},
    {"float", RAV_FORMAT_FLOAT, RAV_FORMAT_FLOAT, CV_32FC1},
    {"yuyv_in_place", RAV_FORMAT_YUV422_YUYV, RAV_FORMAT_NONE, CV_8UC1},
    {"uint8_from_yuv444", RAV_FORMAT_UINT8, RAV_FORMAT_YUV444_YUV, CV_8UC1},
};

template <class Proc>
using Filter = RavStatus (*)(Proc*, Image*, const Image*);

// Written once for both processor types, which are set up alike from an arena.
template <class Proc>
void measure(benchmark::State& state, Filter<Proc> filter, Yardstick yardstick, Case c) {
  const bool inPlace = c.src == RAV_FORMAT_NONE;
  Proc proc{arena(), nullptr};
  // In place, `src` takes the format of `dst` and serves the yardstick alone. Our filter then
  // reworks `dst` and OpenCV `src`, so neither disturbs the other's pixels.
  NoiseImage dst(c.dst), src(inPlace ? c.dst : c.src);
  cv::Mat in = src.mat(c.type), out = dst.mat(c.type);
  // Float samples are drawn evenly from -1 to 1 in place of the noise they were built with.
  if (c.type == CV_32FC1) cv::randu(in, -1, 1);
  compare(
      state, [&] { return filter(&proc, &dst, inPlace ? &dst : &src); },
      [&] { yardstick(in, inPlace ? in : out); });
}

template <class Proc>
bool add(const std::string& name, Filter<Proc> filter, Yardstick yardstick) {
  // Yields names such as "median/uint16", one benchmark for each case.
  for (const Case& c : kCases) {
    benchmark::RegisterBenchmark((name + "/" + c.name).c_str(), measure<Proc>, filter, yardstick, c)
        ->QF_COMPARISON;
  }
  // The value carries nothing; it lets the call stand in the initializer of `registered`.
  return true;
}

// Initialized before main(), so the benchmarks are registered by the time they are run: 6 filters
// with 7 cases each make 42.
[[maybe_unused]] const bool registered[] = {
    add("min", ImageProc_filterMin3x3, erode),
    add("max", ImageProc_filterMax3x3, dilate),
    add("median", ImageProc_filterMedian3x3, medianBlur),
    add("cross", ImageProc_filterMedianCross, medianBlur),
    add("proc2_min", ImageProc2_filterMin3x3, erode),
    add("proc2_max", ImageProc2_filterMax3x3, dilate),
};

}  // namespace
}  // namespace qf::bench
