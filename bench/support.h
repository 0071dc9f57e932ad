// What the benchmarks share: an arena, full-size images, and timing against a yardstick.
#pragma once

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include "image/image_util.h"
#include "tests/support/random.h"

namespace qf::bench {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

/// One arena for the whole program. Its pages are only touched as they are used.
inline Env* arena() {
  constexpr uint32_t kSize = 1u << 30;
  static const std::unique_ptr<uint8_t[]> buffer(new uint8_t[kSize]);
  static Env env;
  [[maybe_unused]] static const Status status = construct_Env(&env, buffer.get(), kSize);
  return &env;
}

/// An image of random bytes; with `max`, of random 16-bit words up to it.
struct NoiseImage : ScopedImage {
  explicit NoiseImage(ImageFormat imageFormat, int imageWidth = kWidth, int imageHeight = kHeight,
                      int max = 0)
      : ScopedImage(arena()) {
    if (init(imageWidth, imageHeight, imageFormat) != RAV_OK) std::abort();
    test::Random random;
    if (max > 0) {
      std::generate_n(reinterpret_cast<uint16_t*>(plane[0]), bytes() / 2,
                      [&] { return random.between(0, max); });
    } else {
      std::generate_n(plane[0], bytes(), [&] { return random.next(); });
    }
  }

  int bytes() const { return Image_getSize(width, height, format, RAV_SIZE_TOTAL); }

  /// Plane 0 for OpenCV, sharing the memory.
  cv::Mat mat(int type) const {
    return {height, width, type, plane[0], static_cast<size_t>(pitch[0])};
  }
};

inline double secondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Runs `ours` and `yardstick` in turn and reports the best time of each, which other load on the
/// machine disturbs least, and their ratio: below 1, ours is faster. Register with QF_COMPARISON.
inline void compare(benchmark::State& state, const std::function<Status()>& ours,
                    const std::function<void()>& yardstick, int openCvThreads = 1) {
  cv::setNumThreads(openCvThreads);
  double ourBest = std::numeric_limits<double>::max();
  double theirBest = ourBest;
  for ([[maybe_unused]] auto iteration : state) {
    Status status = RAV_OK;
    const double seconds = secondsOf([&] { status = ours(); });
    if (status != RAV_OK) return state.SkipWithError("the operation failed");
    state.SetIterationTime(seconds);
    ourBest = std::min(ourBest, seconds);
    theirBest = std::min(theirBest, secondsOf(yardstick));
  }
  state.counters["ours_ms"] = 1e3 * ourBest;
  state.counters["yardstick_ms"] = 1e3 * theirBest;
  state.counters["ratio"] = ourBest / theirBest;
}

/// Keeps half of the processors busy, the lowest or the highest ones, each with a spinning thread
/// pinned to it, until it is destroyed or a minute has passed, whichever comes first.
class BackgroundLoad {
 public:
  explicit BackgroundLoad(bool onHighest) {
    const int processors = static_cast<int>(std::thread::hardware_concurrency());
    const int first = onHighest ? processors - processors / 2 : 0;
    for (int processor = first; processor < first + processors / 2; ++processor) {
      threads_.emplace_back([this, processor] { spin(processor); });
      busy_ |= 1u << processor;
    }
    all_ = processors >= 32 ? UINT32_MAX : (1u << processors) - 1;
  }
  BackgroundLoad(const BackgroundLoad&) = delete;
  BackgroundLoad& operator=(const BackgroundLoad&) = delete;
  ~BackgroundLoad() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
  }

  uint32_t freeMask() const { return all_ & ~busy_; }
  int freeProcessors() const { return std::popcount(freeMask()); }

 private:
  void spin(int processor) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    uint32_t state = static_cast<uint32_t>(processor);
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      for (int i = 0; i < 100'000; ++i) state = state * 1664525u + 1013904223u;
      benchmark::DoNotOptimize(state);
    }
  }

  std::atomic<bool> stop_{false};
  uint32_t busy_ = 0;
  uint32_t all_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace qf::bench

/// Follows a registration: `BENCHMARK(render)->QF_COMPARISON;`
#define QF_COMPARISON UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond)
