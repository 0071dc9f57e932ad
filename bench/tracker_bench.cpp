// Registration is the serial part of a burst: one thread, on frames reduced to 1000 x 750.
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "bench/support.h"
#include "engine/tracker_settings.h"
#include "tests/support/scene.h"

namespace qf::bench {
namespace {

constexpr int kReducedWidth = kWidth / 4;
constexpr int kReducedHeight = kHeight / 4;

// A base frame and a second, shaken view of the same scene, with the tracker that is to find the
// motion between them. The destructor's body runs before the members go, so the tracker is
// destructed while both images still exist.
struct Burst {
  NoiseImage base{RAV_FORMAT_YUV420_SEMIPLANAR, kReducedWidth, kReducedHeight};
  NoiseImage frame{RAV_FORMAT_YUV420_SEMIPLANAR, kReducedWidth, kReducedHeight};
  Tracker tracker;
  std::vector<cv::Point2f> corners;

  Burst() {
    const test::Scene scene(kReducedWidth, kReducedHeight);
    test::Random random;
    scene.render(base, {.noise = 4});
    scene.render(frame, {test::handShake(random, kReducedWidth, kReducedHeight, 7), 4, 2});
    construct_Tracker(&tracker, arena());
    // Needs a constructed tracker, and comes before the setting below so that the latter has the
    // last word.
    configureTrackerForBursts(tracker, kReducedWidth * kReducedHeight);
    tracker.resetPrediction = 1;  // Or the second run would start from the answer.
  }
  ~Burst() { destruct_Tracker(&tracker); }

  Status setBase() {
    // Initialising again is part of the timed work, so each round takes the base frame afresh.
    RETURN_IF_FAILED(Tracker_init(&tracker, kReducedWidth, kReducedHeight));
    return Tracker_setBaseImage(&tracker, &base);
  }

  // At most 300 corners, at least 20 pixels apart, each with at least a hundredth of the best
  // one's quality. The list is replaced on each call.
  void findCorners() { cv::goodFeaturesToTrack(base.mat(CV_8U), corners, 300, 0.01, 20); }
};

void baseFrame(benchmark::State& state) {
  Burst burst;
  compare(
      state, [&] { return burst.setBase(); }, [&] { burst.findCorners(); });
}
BENCHMARK(baseFrame)->QF_COMPARISON;

void furtherFrame(benchmark::State& state) {
  Burst burst;
  // Done once and outside the timing: our side needs the base image, and the yardstick a filled
  // list of corners.
  burst.setBase();
  burst.findCorners();
  const auto ours = [&] {
    RETURN_IF_FAILED(Tracker_addImage(&burst.tracker, &burst.frame));
    // A frame can be processed without an error and still not be registered; turning that into a
    // failure stops the benchmark instead of timing a run that gave up.
    return burst.tracker.failureCode == 0 ? RAV_OK : RAV_FAILED;
  };
  compare(state, ours, [&] {
    std::vector<cv::Point2f> tracked;
    std::vector<uint8_t> found;
    cv::calcOpticalFlowPyrLK(burst.base.mat(CV_8U), burst.frame.mat(CV_8U), burst.corners, tracked,
                             found, cv::noArray());
    // `tracked` has an entry for each corner, also for those that were lost, which keeps the two
    // lists the same length; RANSAC has to reject the bad pairs.
    cv::findHomography(burst.corners, tracked, cv::RANSAC);
  });
}
BENCHMARK(furtherFrame)->QF_COMPARISON;

}  // namespace
}  // namespace qf::bench
