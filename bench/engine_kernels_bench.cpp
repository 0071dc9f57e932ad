// The engine's pixel kernels on one thread, each beside a memcpy of the frame that it reads.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "bench/support.h"
#include "quietframe/engine/image_func.h"
#include "quietframe/engine/qframe5.h"
#include "quietframe/imageproc2.h"

namespace qf::bench {
namespace {

// A quarter in each direction, so a sixteenth of the pixels.
constexpr int kReducedWidth = kWidth / 4;
constexpr int kReducedHeight = kHeight / 4;

/// A benchmark's first argument is the depth.
struct Frame : NoiseImage {
  // Any first argument other than 8 gives 10-bit samples in 16-bit words; 1023 is the largest such
  // sample.
  explicit Frame(const benchmark::State& state, int columns = kWidth, int rows = kHeight)
      : NoiseImage(
            state.range(0) == 8 ? RAV_FORMAT_YUV420_SEMIPLANAR : RAV_FORMAT_YUV10B420_SEMIPLANAR,
            columns, rows, state.range(0) == 8 ? 0 : 1023) {}
};

// The copy target has the size and depth of `src`, so both sides read the same number of bytes. A
// kernel with several inputs is still set against a copy of just this one.
void compareWithCopy(benchmark::State& state, const Frame& src,
                     const std::function<Status()>& ours) {
  const Frame copy(state, src.width, src.height);
  compare(state, ours, [&] { std::memcpy(copy.plane[0], src.plane[0], src.bytes()); });
}

void shrink4(benchmark::State& state) {
  Frame src(state), dst(state, kReducedWidth, kReducedHeight);
  compareWithCopy(state, src, [&] { return Qframe5ImageFunc_shrink4(nullptr, &dst, &src); });
}

void evalBlur(benchmark::State& state) {
  const Frame src(state, kReducedWidth, kReducedHeight);
  int32_t score = 0;
  compareWithCopy(state, src,
                  [&] { return Qframe5ImageFunc_evalBlur(nullptr, &score, &src, 1.41, 1); });
}

void diff(benchmark::State& state) {
  const Frame a(state, kReducedWidth, kReducedHeight), b(state, kReducedWidth, kReducedHeight);
  NoiseImage map(RAV_FORMAT_UINT8, kReducedWidth, kReducedHeight);
  compareWithCopy(state, a, [&] { return Qframe5ImageFunc_diff(nullptr, &map, &a, &b); });
}

/// Noise of 10-bit samples that lie within 255 of each other, as the frames of a burst mostly do.
void narrowed(Frame& frame) {
  // Half as many samples as bytes. The count covers both planes, so chroma is narrowed as well as
  // luma.
  uint16_t* samples = reinterpret_cast<uint16_t*>(frame.plane[0]);
  // Maps 0 to 384 and 1023 to 384 + 255 = 639, so no two samples can be more than 255 apart.
  std::for_each_n(samples, frame.bytes() / 2, [](uint16_t& sample) { sample = 384 + sample / 4; });
}

/// With `near` 1, the 10-bit frames lie near each other.
void renderAccum(benchmark::State& state) {
  Frame dst(state), src(state), base(state);
  if (state.range(0) == 10 && state.range(3) == 1) {
    for (Frame* frame : {&dst, &src, &base}) narrowed(*frame);
  }
  NoiseImage map(RAV_FORMAT_UINT8, kReducedWidth, kReducedHeight);
  // Halving leaves factors of 0 to 127.
  std::for_each_n(map.plane[0], map.bytes(), [](uint8_t& factor) { factor /= 2; });
  // The argument is in tenths of a degree: 10 is 1 degree, or about 0.01745 radians. The scale is
  // in thousandths, so 1002 means 1.002.
  const double angle = static_cast<double>(state.range(1)) / 10 * M_PI / 180;
  const double scale = static_cast<double>(state.range(2)) / 1000;
  const double c = scale * std::cos(angle), s = scale * std::sin(angle);
  // Row by row, a rotation with zoom, a shift and a slight perspective. The terms 1500 * s and
  // -2000 * s cancel the turn at the point (2000, 1500), so a 4000 x 3000 frame turns about its
  // middle and not its corner.
  const std::array<double, 9> matrix{c, -s, 1500 * s + 9.3, s, c, -2000 * s - 5.6, 4e-7, -3e-7, 1};
  ImageProc2 imageProc{arena(), nullptr};
  compareWithCopy(state, src, [&] {
    return Qframe5ImageFunc_renderAccum(&imageProc, &dst, &src, &base, &map, matrix.data(), 128);
  });
}

void unsharp(benchmark::State& state) {
  Frame src(state), dst(state);
  compareWithCopy(state, src, [&] {
    return Qframe5ImageFunc_unsharp5x5(nullptr, &dst, &src, 0.6, 0.2, 900, 0);
  });
}

void threeChromaPasses(benchmark::State& state) {
  Frame src(state), dst(state);
  const NoiseImage thresholds(state.range(0) == 8 ? RAV_FORMAT_UINT8 : RAV_FORMAT_UINT16,
                              kReducedWidth, kReducedHeight);
  // An engine put together by hand: zeroed, then given just the fields set below. No instance is
  // started for it.
  Qframe5 engine{};
  engine.env = engine.imageProc.env = arena();
  engine.output = &dst;
  // Takes over the image header only. The pixels still belong to `src`, which must stay alive as
  // long as the engine is used.
  engine.stageImage1 = src;
  engine.thresholdMap = thresholds;
  engine.param.chromaDenoiseCenterWeight = 3;
  engine.param.chromaNoiseReductionIteration = 3;
  engine.param.saturationLevel = 1024;
  compareWithCopy(state, src, [&] { return Qframe5_denoiseC(&engine, &dst, &src); });
}

// The depth has to be the first argument, because Frame reads it from `range(0)`.
void atBothDepths(benchmark::internal::Benchmark* b) {
  b->ArgName("bits")->Arg(8)->Arg(10)->QF_COMPARISON;
}

BENCHMARK(shrink4)->Apply(atBothDepths);
BENCHMARK(evalBlur)->Apply(atBothDepths);
BENCHMARK(diff)->Apply(atBothDepths);
BENCHMARK(unsharp)->Apply(atBothDepths);
BENCHMARK(threeChromaPasses)->Apply(atBothDepths);
// The three products add up to 4 + 2 + 2 = 8 runs. The order of the names must match the `range()`
// indices that renderAccum() reads, and `near` is 1 only with 10 bits, where it has an effect.
BENCHMARK(renderAccum)
    ->ArgNames({"bits", "decidegrees", "permille", "near"})
    ->ArgsProduct({{8, 10}, {1, 10}, {1002}, {0}})
    ->ArgsProduct({{10}, {1, 10}, {1002}, {1}})
    ->ArgsProduct({{8, 10}, {10}, {950}, {0}})  // the zoom of AutoScaling
    ->QF_COMPARISON;

}  // namespace
}  // namespace qf::bench
