// The depth conversions against a memcpy of their larger image, and the 4:2:0 colour conversions
// against OpenCV and libyuv. All on one thread.
#include <cstring>

#include <libyuv.h>
#include <opencv2/imgproc.hpp>

#include "bench/support.h"
#include "quietframe/image.h"

namespace qf::bench {
namespace {

using Converter = RavStatus (*)(Image*, const Image*);

constexpr ImageFormat k8 = RAV_FORMAT_YUV420_SEMIPLANAR;
constexpr ImageFormat k10 = RAV_FORMAT_YUV10B420_SEMIPLANAR;
constexpr ImageFormat k16 = RAV_FORMAT_YUV16B420_SEMIPLANAR;
constexpr ImageFormat kPacked = RAV_FORMAT_YUV10B_PACKED_LE_420S;
constexpr ImageFormat kPlanar = RAV_FORMAT_YUV420_PLANAR;
constexpr ImageFormat kRgb = RAV_FORMAT_RGB888;
constexpr ImageFormat kBgra = RAV_FORMAT_BGRA8888;

// Converts between two depths of the same picture. The copy beside it always moves as many bytes
// as the larger side has, so a conversion and its reverse have the same yardstick.
void depth(benchmark::State& state, Converter convert, ImageFormat from, ImageFormat to) {
  const NoiseImage src(from, kWidth, kHeight, from == k10 ? 1023 : 0);
  NoiseImage dst(to);
  // For 8_to_10 this is the destination and for 10_to_8 the source. At 4000 x 3000 that is 36
  // million bytes either way, against 18 million on the 8-bit side.
  const NoiseImage& larger = src.bytes() > dst.bytes() ? src : dst;
  const NoiseImage copy(larger.format);
  compare(
      state, [&] { return convert(&dst, &src); },
      [&] { std::memcpy(copy.plane[0], larger.plane[0], larger.bytes()); });
}

/// The planes of an owned 4:2:0 image follow each other, as OpenCV wants them.
cv::Mat matOf(const NoiseImage& image) {
  if (image.format == kRgb) return image.mat(CV_8UC3);
  if (image.format == kBgra) return image.mat(CV_8UC4);
  // One channel of one and a half times the height: 3000 rows of luma are followed by 1500 rows'
  // worth of chroma. cvtColor expects 4:2:0 images in this shape.
  return {image.height * 3 / 2, image.width, CV_8UC1, image.plane[0]};
}

void openCv(benchmark::State& state, Converter convert, ImageFormat from, ImageFormat to,
            int code) {
  const NoiseImage src(from);
  NoiseImage dst(to);
  // A header made before the timing. It already has the size and type of the result, so cvtColor
  // writes into `dst` and allocates nothing.
  cv::Mat result = matOf(dst);
  compare(
      state, [&] { return convert(&dst, &src); }, [&] { cv::cvtColor(matOf(src), result, code); });
}

/// libyuv takes each plane of the source, then of the destination, as a pointer and a pitch.
template <int... kIndices>
auto planesOf(const Image& image, std::integer_sequence<int, kIndices...> /*indices*/) {
  // Joins one pair per plane into a flat tuple: plane 0, pitch 0, plane 1, pitch 1 and so on.
  return std::tuple_cat(std::tuple(image.plane[kIndices], image.pitch[kIndices])...);
}

// `kYardstick` is `auto` because the libyuv functions differ in their parameters with the number
// of planes. A function that does not fit the two formats fails to compile.
template <ImageFormat kFrom, ImageFormat kTo, Converter kConvert, auto kYardstick>
void libYuv(benchmark::State& state) {
  const NoiseImage src(kFrom);
  NoiseImage dst(kTo);
  // Built once, ahead of the timing. From semiplanar to RGB it holds two source pairs, one
  // destination pair, the width and the height, which makes 8 arguments.
  const auto arguments =
      std::tuple_cat(planesOf(src, std::make_integer_sequence<int, layoutOf(kFrom).planeCount()>()),
                     planesOf(dst, std::make_integer_sequence<int, layoutOf(kTo).planeCount()>()),
                     std::tuple(kWidth, kHeight));
  compare(
      state, [&] { return kConvert(&dst, &src); }, [&] { std::apply(kYardstick, arguments); });
}

BENCHMARK_CAPTURE(depth, 8_to_10, Image_conv_toYuv10b420Semiplanar, k8, k10)->QF_COMPARISON;
BENCHMARK_CAPTURE(depth, 8_to_16, Image_conv_toYuv16b420Semiplanar, k8, k16)->QF_COMPARISON;
BENCHMARK_CAPTURE(depth, 8_to_packed, Image_conv_toYuv10bPacked420Semiplanar, k8, kPacked)
    ->QF_COMPARISON;
BENCHMARK_CAPTURE(depth, 10_to_8, Image_conv_toYuv420Semiplanar, k10, k8)->QF_COMPARISON;
BENCHMARK_CAPTURE(depth, 10_to_packed, Image_conv_toYuv10bPacked420Semiplanar, k10, kPacked)
    ->QF_COMPARISON;
BENCHMARK_CAPTURE(depth, 16_to_8, ImageYuv16b420Semiplanar_toYuv420Semiplanar, k16, k8)
    ->QF_COMPARISON;
BENCHMARK_CAPTURE(depth, packed_to_8, Image_conv_toYuv420Semiplanar, kPacked, k8)->QF_COMPARISON;
BENCHMARK_CAPTURE(depth, packed_to_10, Image_conv_toYuv10b420Semiplanar, kPacked, k10)
    ->QF_COMPARISON;
// These two have a single plane and no chroma.
BENCHMARK_CAPTURE(depth, uint8_to_uint16, Image_conv_toUint16, RAV_FORMAT_UINT8, RAV_FORMAT_UINT16)
    ->QF_COMPARISON;
BENCHMARK_CAPTURE(depth, uint16_to_uint8, Image_conv_toUint8, RAV_FORMAT_UINT16, RAV_FORMAT_UINT8)
    ->QF_COMPARISON;

// The code has to agree with both formats by hand, since a cv::Mat knows its channels but not its
// colour layout. NV12 keeps U and V interleaved in one plane.
BENCHMARK_CAPTURE(openCv, semiplanar_to_rgb, Image_conv_toRgb888, k8, kRgb, cv::COLOR_YUV2RGB_NV12)
    ->QF_COMPARISON;
BENCHMARK_CAPTURE(openCv, semiplanar_to_bgra, Image_conv_toUint8888, k8, kBgra,
                  cv::COLOR_YUV2BGRA_NV12)
    ->QF_COMPARISON;
// I420 has U and V in planes of their own, U first.
BENCHMARK_CAPTURE(openCv, planar_to_rgb, Image_conv_toRgb888, kPlanar, kRgb, cv::COLOR_YUV2RGB_I420)
    ->QF_COMPARISON;
BENCHMARK_CAPTURE(openCv, planar_to_bgra, Image_conv_toUint8888, kPlanar, kBgra,
                  cv::COLOR_YUV2BGRA_I420)
    ->QF_COMPARISON;
BENCHMARK_CAPTURE(openCv, rgb_to_planar, Image_conv_toYuv420Planar, kRgb, kPlanar,
                  cv::COLOR_RGB2YUV_I420)
    ->QF_COMPARISON;
BENCHMARK_CAPTURE(openCv, bgra_to_planar, Image_conv_toYuv420Planar, kBgra, kPlanar,
                  cv::COLOR_BGRA2YUV_I420)
    ->QF_COMPARISON;

// libyuv's RAW is red, green, blue in memory, the order that the OpenCV conversions above use for
// kRgb. The explicit name replaces the long template name and matches the endings used for OpenCV.
BENCHMARK(libYuv<k8, kRgb, Image_conv_toRgb888, libyuv::NV12ToRAW>)
    ->Name("libYuv/semiplanar_to_rgb")
    ->QF_COMPARISON;
// libyuv names ARGB after the little-endian word, so its bytes in memory run blue, green, red,
// alpha, as in kBgra.
BENCHMARK(libYuv<k8, kBgra, Image_conv_toUint8888, libyuv::NV12ToARGB>)
    ->Name("libYuv/semiplanar_to_bgra")
    ->QF_COMPARISON;
// J420 is laid out like I420 but uses the full range of sample values.
BENCHMARK(libYuv<kPlanar, kRgb, Image_conv_toRgb888, libyuv::J420ToRAW>)
    ->Name("libYuv/planar_to_rgb")
    ->QF_COMPARISON;
BENCHMARK(libYuv<kPlanar, kBgra, Image_conv_toUint8888, libyuv::J420ToARGB>)
    ->Name("libYuv/planar_to_bgra")
    ->QF_COMPARISON;
BENCHMARK(libYuv<kRgb, kPlanar, Image_conv_toYuv420Planar, libyuv::RAWToJ420>)
    ->Name("libYuv/rgb_to_planar")
    ->QF_COMPARISON;
BENCHMARK(libYuv<kBgra, kPlanar, Image_conv_toYuv420Planar, libyuv::ARGBToJ420>)
    ->Name("libYuv/bgra_to_planar")
    ->QF_COMPARISON;
// The one conversion here that libyuv alone is measured against; openCv has no counterpart to it.
BENCHMARK(libYuv<kBgra, k8, Image_conv_toYuv420Semiplanar, libyuv::ARGBToNV12>)
    ->Name("libYuv/bgra_to_semiplanar")
    ->QF_COMPARISON;

}  // namespace
}  // namespace qf::bench
