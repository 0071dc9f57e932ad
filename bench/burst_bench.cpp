// Whole bursts, from the first frame added to the result.
#include <cstring>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "bench/burst.h"
#include "bench/support.h"

namespace qf::bench {
namespace {

constexpr ImageFormat k8Bit = RAV_FORMAT_YUV420_SEMIPLANAR;
constexpr ImageFormat k10Bit = RAV_FORMAT_YUV10B420_SEMIPLANAR;

/// The plain way of aligning and averaging. It suppresses no ghost and filters nothing.
class OpenCvMerge {
 public:
  // Takes the first frame as the base, lays every other frame over it, sums the planes in float
  // and writes the mean into the planes of `burst.output()`. Motion is estimated from luma alone,
  // and chroma follows with the same matrix.
  void operator()(const Burst& burst) {
    const Image& base = burst.frames().front();
    // A 4000 x 3000 frame becomes 1000 x 750. Corners and motion are in these small pixels until
    // add() scales them up.
    cv::resize(luma(base), smallBase_, {}, 0.25, 0.25, cv::INTER_AREA);
    std::vector<cv::Point2f> corners;
    cv::goodFeaturesToTrack(smallBase_, corners, 300, 0.01, 10);
    // The sums start as the base frame itself, which is why the loop begins at 1. Overwriting them
    // here also drops what the previous call left behind.
    luma(base).convertTo(lumaSum_, CV_32F);
    chroma(base).convertTo(chromaSum_, CV_32F);
    for (size_t i = 1; i < burst.frames().size(); ++i) {
      const Image& frame = burst.frames()[i];
      const cv::Matx33d motion = align(frame, corners);
      add(luma(frame), motion, 4, warpedLuma_, lumaSum_);
      add(chroma(frame), motion, 2, warpedChroma_, chromaSum_);
    }
    // The temporary Mat already has the right size and type, so the result lands in the output's
    // own memory. With six frames a sum of 605 gives 100.8, stored as 101.
    lumaSum_.convertTo(luma(burst.output()), CV_8U, 1.0 / burst.frames().size());
    chromaSum_.convertTo(chroma(burst.output()), CV_8U, 1.0 / burst.frames().size());
  }

 private:
  // A view that copies and owns nothing, so the image's memory must outlive it. No step is given,
  // so OpenCV takes the rows to follow each other without padding.
  static cv::Mat luma(const Image& frame) {
    return {frame.height, frame.width, CV_8UC1, frame.plane[0]};
  }
  // One two-channel pixel holds a chroma pair, so both samples are warped together: 2000 x 1500
  // pairs for a 4000 x 3000 frame.
  static cv::Mat chroma(const Image& frame) {
    return {frame.height / 2, frame.width / 2, CV_8UC2, frame.plane[1]};
  }

  // Needs `smallBase_` from the same burst. The matrix leads from a place in the base to the same
  // place in `frame`, both at quarter size. RANSAC drops corners that miss the common motion by
  // more than 1 small pixel, which is 4 pixels of the full frame.
  cv::Matx33d align(const Image& frame, const std::vector<cv::Point2f>& corners) {
    cv::resize(luma(frame), small_, {}, 0.25, 0.25, cv::INTER_AREA);
    std::vector<cv::Point2f> moved;
    std::vector<uint8_t> found;
    cv::calcOpticalFlowPyrLK(smallBase_, small_, corners, moved, found, cv::noArray());
    return cv::findHomography(corners, moved, cv::RANSAC, 1.0);
  }

  static void add(const cv::Mat& plane, const cv::Matx33d& motion, double scale, cv::Mat& warped,
                  cv::Mat& sum) {
    // Scales a point down to the small image, moves it there and scales it back up. A shift of 2.5
    // small pixels thus becomes 10 in luma (scale 4) and 5 in chroma (scale 2), whose plane is
    // only twice the small size.
    const auto up = cv::Matx33d::diag({scale, scale, 1});
    // `motion` already tells where in the frame each base pixel is found. Without WARP_INVERSE_MAP
    // OpenCV would invert it and move the frame the wrong way.
    cv::warpPerspective(plane, warped, up * motion * up.inv(), plane.size(),
                        cv::INTER_LINEAR | cv::WARP_INVERSE_MAP);
    cv::accumulate(warped, sum);
  }

  // Kept between calls, so that OpenCV reuses the buffers while size and type stay the same and
  // only the first call pays for allocating them.
  cv::Mat smallBase_, small_, warpedLuma_, warpedChroma_, lumaSum_, chromaSum_;
};

int workersOf(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

void withOneAndEightWorkers(benchmark::internal::Benchmark* registration) {
  registration->ArgName("workers")->Arg(1)->Arg(8)->QF_COMPARISON;
}

void burstAgainstOpenCv(benchmark::State& state) {
  // Rendering the frames and starting the instance happen here, outside both of the measured
  // lambdas.
  Burst burst(workersOf(state), k8Bit);
  OpenCvMerge openCv;
  compare(
      state, [&] { return burst.merge(); }, [&] { openCv(burst); }, workersOf(state));
}
BENCHMARK(burstAgainstOpenCv)->Apply(withOneAndEightWorkers);

void burstAgainstCopyingItsFrames(benchmark::State& state) {
  Burst burst(workersOf(state), k8Bit);
  compare(
      state, [&] { return burst.merge(); },
      [&] {
        for (const Image& frame : burst.frames()) {
          // One and a half bytes per pixel: one of luma, and a chroma pair shared by four pixels.
          // The copy runs on from plane 0 into the chroma, which planesFor() puts right behind the
          // luma in one block.
          std::memcpy(burst.output().plane[0], frame.plane[0], kWidth * kHeight * 3 / 2);
        }
      });
}
BENCHMARK(burstAgainstCopyingItsFrames)->Apply(withOneAndEightWorkers);

// Each registration below changes one thing against `plain`, either the depth or the filters, so
// the ratio is the price of that one choice.
void againstDefaults(benchmark::State& state, ImageFormat format, bool allFilters) {
  Burst burst(workersOf(state), format, allFilters);
  Burst plain(workersOf(state), k8Bit);
  compare(
      state, [&] { return burst.merge(); }, [&] { plain.merge(); });
}
BENCHMARK_CAPTURE(againstDefaults, tenBits, k10Bit, false)->Apply(withOneAndEightWorkers);
BENCHMARK_CAPTURE(againstDefaults, allFilters, k8Bit, true)->Apply(withOneAndEightWorkers);

/// Drives the engine's steps as the result call does, and reports the best time of each.
void stages(benchmark::State& state, ImageFormat format) {
  Burst burst(workersOf(state), format);
  Quietframe5Context& context = burst.context();
  Qframe5* const engine = &context.engine;
  Quietframe5FilterSettings& settings = context.filterSettings;
  settings.contrastStrength = 100;
  Image* const result = &context.resultImage;
  Image spare = burst.spareFrame(format);
  bool failed = false;
  // Runs one stage and keeps its shortest time so far in the counter of that name. Counters are
  // listed sorted by name, so the leading digits keep the steps in the order they run.
  const auto time = [&](const char* name, const std::function<Status()>& stage) {
    Status status = RAV_OK;
    const double milliseconds = 1e3 * secondsOf([&] { status = stage(); });
    // `failed` lets only the first failing stage name the error, as the stages after it still run
    // in this iteration.
    if (status != RAV_OK && !failed) state.SkipWithError(name);
    failed |= status != RAV_OK;
    // Inserts on the first iteration only, and later finds the value kept there. Times of 12, 10
    // and 11 ms leave 12, then 10, then 10.
    double& best = state.counters.try_emplace(name, milliseconds).first->second.value;
    best = std::min(best, milliseconds);
  };
  for ([[maybe_unused]] auto iteration : state) {
    ravlen_Quietframe5_reset(burst.instance());
    // The iteration time covers the numbered steps and the ordering between them. The reset before
    // and the optional stages after show up in it nowhere.
    state.SetIterationTime(secondsOf([&] {
      time("1_add", [&] {
        Status status = RAV_OK;
        for (const Image& frame : burst.frames()) status |= burst.instance().add(frame);
        return status;
      });
      time("2_sharpness", [&] { return Qframe5_evaluateSharpness(engine); });
      // Fills `mergeOrder`, which the next two steps read, so it has to run before them. It has no
      // counter of its own.
      Qframe5_getRecommendedOrder(engine, context.mergeOrder, nullptr);
      time("3_align", [&] { return Qframe5_solve(engine, context.mergeOrder[0]); });
      // The 6 is the default frame count of Burst and has to change along with it.
      time("4_merge", [&] { return Qframe5_merge(engine, context.frames, context.mergeOrder, 6); });
      time("5_denoise_sharpen", [&] { return Qframe5_noiseReduction(engine); });
    }));
    // Source and destination are the same image here, so each of these stages works on what the
    // one before it left.
    time("opt_tone", [&] { return ravlen_Quietframe5Internal_gamma(result, result, &settings); });
    time("opt_contrast",
         [&] { return ravlen_Quietframe5Internal_contrast(result, result, &settings); });
    time("opt_weak_chroma", [&] {
      return ravlen_Quietframe5Internal_weakUvNr(engine, result, result, nullptr,
                                                 &settings.weakUvNr);
    });
    // Raised for this one call. The parameter lives in the shared engine, so the numbered steps of
    // the next iteration would otherwise see 3.
    engine->param.chromaNoiseReductionIteration = 3;
    time("opt_3_chroma_passes", [&] { return Qframe5_denoiseC(engine, &spare, result); });
    engine->param.chromaNoiseReductionIteration = 0;
  }
}
BENCHMARK_CAPTURE(stages, eightBits, k8Bit)->Apply(withOneAndEightWorkers);
BENCHMARK_CAPTURE(stages, tenBits, k10Bit)->Apply(withOneAndEightWorkers);

/// Beside a load on half of the processors, a burst on as many workers as there are processors
/// (at most the limit of a Pel) against one on the free processors only: the ratio is what
/// oversubscribing costs. The calling thread is worker 0, on the highest processor.
void burstOversubscribed(benchmark::State& state) {
  const int processors = static_cast<int>(std::thread::hardware_concurrency());
  // The + 1 is for the calling thread, which is a worker too.
  const int workers = std::min(processors, RAV_PEL_MAX_THREADS + 1);
  // Built before the load starts, so its setup runs undisturbed. `spacious` has to come after the
  // load, which tells it the number and the mask of the free processors.
  Burst crowded(workers, k8Bit);
  const BackgroundLoad load(state.range(0) != 0);
  Burst spacious(load.freeProcessors(), k8Bit, false, 6, kWidth, kHeight, load.freeMask());
  state.counters["workers"] = workers;
  state.counters["free_processors"] = load.freeProcessors();
  compare(
      state, [&] { return crowded.merge(); }, [&] { spacious.merge(); });
}
BENCHMARK(burstOversubscribed)->ArgName("load_on_highest")->DenseRange(0, 1)->QF_COMPARISON;

/// Time and memory by size, on one worker. The peak is taken after the first burst and the last.
void scaling(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  Burst burst(1, k8Bit, false, count, width, width * 3 / 4);
  // The fixed context plus the most that the instance's heap has held, in units of 10^6 bytes.
  const auto peak = [&] {
    return (RAV_CONTEXT_SIZE + Heap2_getMaxUsedSize(&burst.context().env)) / 1e6;
  };
  // This burst stays out of the timing: it gives the first peak and shows that merging works at
  // this size.
  if (burst.merge() != RAV_OK) state.SkipWithError("the merge failed");
  state.counters["first_peak_MB"] = peak();
  double best = std::numeric_limits<double>::max();
  for ([[maybe_unused]] auto iteration : state) {
    best = std::min(best, secondsOf([&] { burst.merge(); }));
  }
  state.counters["last_peak_MB"] = peak();
  state.counters["queried_MB"] = burst.instance().bufferSize() / 1e6;
  state.counters["ours_ms"] = 1e3 * best;
  // At 4000 x 3000 and 6 frames the divisor is 12 * 6 = 72, so a best time of 360 ms gives 5.
  state.counters["ms_per_megapixel_and_frame"] =
      1e3 * best / (width * (width * 0.75) / 1e6 * count);
}
// Varies the width at six frames and the frame count at width 4000. With the iterations fixed at
// 5, the last peak always follows six bursts.
BENCHMARK(scaling)
    ->ArgNames({"width", "frames"})
    ->Args({2000, 6})
    ->Args({4000, 2})
    ->Args({4000, 6})
    ->Args({4000, 10})
    ->Args({8000, 6})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qf::bench
