/*
 * Checks a detector that tracks each new image against several kept ones and solves for the
 * motions between them. A synthetic film supplies frames with known motions, and stream mirrors
 * the detector's slots in two queues, so it knows which frame each slot should hold. For every
 * image the order is addImage, solve, read the motions, then one update call that decides which
 * slots move on. The remaining tests cover images without usable points, repeated or failing init,
 * and refused arguments.
 */
#include <cmath>
#include <deque>

#include "tests/motion/tracker/support.h"
#include "tests/support/executors.h"

namespace qf::test {
namespace {

// Owns what the detector allocates. Copying is disabled because both copies would destroy the same
// buffers.
struct Detector : MvecDetectMulti {
  explicit Detector(Env* arena) { construct_MvecDetectMulti(this, arena); }
  Detector(const Detector&) = delete;
  ~Detector() { EXPECT_EQ(destruct_MvecDetectMulti(this), RAV_OK); }
};

struct Frame {
  Homography motion;
  TestImage image;
};

std::vector<Frame> film(const Stage& stage, int count) {
  std::vector<Frame> frames;
  for (uint32_t i = 0; i < static_cast<uint32_t>(count); ++i) {
    // The roll cycles through 0, 0.004 and 0.008 while the shift keeps growing, so motions between
    // kept frames differ in rotation as well as in distance.
    const double roll = 0.004 * (i % 3);
    const Homography motion{{1, -roll, 2.7 * i, roll, 1, -0.9 * i, 0, 0, 1}};
    frames.push_back({motion, stage.shoot({motion, 2, 1 + i})});
  }
  return frames;
}

/// Streams the frames, promoting every third, and checks the motion to the newest from each that is
/// kept. Returns the last of them.
Mvec8Real stream(Detector& detector, const Stage& stage, const std::vector<Frame>& frames) {
  const size_t ringSize = detector.slotCount - detector.baseCount;
  // Both queues start out full of the first frame, because slots that have not been replaced yet
  // are expected to hold that image.
  std::deque<const Frame*> ring(ringSize, frames.data()), keys(detector.baseCount, frames.data());
  Mvec8Real motion{};
  for (int index = 0; const Frame& frame : frames) {
    // The front of the ring is the slot of the current image. After a promotion the ring has not
    // shifted, so the next frame simply overwrites it.
    ring[0] = &frame;
    EXPECT_EQ(MvecDetectMulti_addImage(&detector, &frame.image), RAV_OK);
    EXPECT_EQ(detector.failureCode, 0);
    EXPECT_GT(detector.lowestRatio, 0.5);
    // Asks for more than 30 accepted points on average for each slot other than the current one.
    EXPECT_GT(detector.accepted, 30 * (detector.slotCount - 1));
    EXPECT_EQ(MvecDetectMulti_solve(&detector), RAV_OK);
    EXPECT_EQ(detector.failureCode, 0);
    for (int age = 0; age < detector.slotCount; ++age) {
      // Ages below the ring size are recent images and the rest are keyframes, newest first. With
      // 5 slots and 2 keyframes, ages 0 to 2 are in the ring, and 3 and 4 are keyframes.
      const Frame& older = *(age < int(ringSize) ? ring[age] : keys[age - ringSize]);
      EXPECT_EQ(MvecDetectMulti_outputMvecReal(&detector, &motion, 0, age), RAV_OK);
      // Undoing the older motion and applying the newer one leads from the older image to the
      // newest. For age 0 this is the identity.
      EXPECT_LT(stage.errorOf(motion, frame.motion * older.motion.inverse()), 0.2)
          << "frame " << index << ", age " << age;
    }
    // Promotes after the third and sixth frame. A detector without keyframes has nowhere to
    // promote to and always shifts its ring.
    const bool promote = ++index % 3 == 0 && !keys.empty();
    EXPECT_EQ(promote ? MvecDetectMulti_updateBaseImage(&detector)
                      : MvecDetectMulti_updateIntermediateImage(&detector),
              RAV_OK);
    std::deque<const Frame*>& kept = promote ? keys : ring;
    // The current frame now stands twice at the front when the ring is kept. The next pass
    // replaces the first copy, and the second has become age 1.
    kept.push_front(&frame);
    kept.pop_back();
  }
  return motion;
}

TEST(MvecDetectMulti, KnowsTheMotionsAcrossRingWrapsAndPromotions) {
  TestArena arena;
  const Stage stage{240, 180};
  const std::vector<Frame> frames = film(stage, 7);
  // Mode, slots and keyframes. The rings hold only 2 or 3 images, so seven frames wrap each of
  // them.
  const int cases[][3] = {{0, 5, 2}, {1, 3, 0}, {2, 4, 1}, {0, 2, 0}};
  for (const auto& [mode, slots, keyframes] : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << slots << " slots");
    std::vector<std::array<double, 9>> results;
    for (const auto kind : {TestExecutor::kNone, TestExecutor::kThreads}) {
      TestExecutor executor(kind, 2);
      Detector detector(arena);
      detector.mode = mode;
      detector.pixelTarget = 240 * 180;
      detector.executor = executor;
      // The keyframe count is set before init, which checks it against the number of slots.
      ASSERT_EQ(MvecDetectMulti_setBaseNum(&detector, keyframes), RAV_OK);
      ASSERT_EQ(MvecDetectMulti_init(&detector, 240, 180, slots), RAV_OK);
      // Whole-pixel matching would round these nearly uniform motions all one way.
      for (int i = 0; i < slots; ++i) detector.trackers[i].blockType = RAV_BLOCK_ICIA;
      results.push_back(std::to_array(stream(detector, stage, frames).m));
    }
    // Compared bit for bit, so the order in which threads finish must not influence the sums.
    EXPECT_EQ(results[0], results[1]);
  }
}

TEST(MvecDetectMulti, AFailedTrackerContributesNothing) {
  TestArena arena;
  const Stage stage{320, 240};
  const Homography truth = Homography::shift(6, -4);
  const TestImage first = stage.shoot({.noise = 2}), moved = stage.shoot({truth, 2, 2});
  const TestImage flat(320, 240, RAV_FORMAT_UINT8);
  Detector detector(arena);
  ASSERT_EQ(MvecDetectMulti_setBaseNum(&detector, 1), RAV_OK);
  ASSERT_EQ(MvecDetectMulti_init(&detector, 320, 240, 2), RAV_OK);
  ASSERT_EQ(detector.trackers[0].shrinkRatio, 2);
  ASSERT_EQ(MvecDetectMulti_addImage(&detector, &first), RAV_OK);
  ASSERT_EQ(MvecDetectMulti_addImage(&detector, &moved) | MvecDetectMulti_solve(&detector), RAV_OK);
  Mvec8Real motion{};
  // Slots are given as target and source, so from the newest image back to the keyframe the
  // inverse of the true motion is expected. The first image is in the keyframe slot although
  // nothing was promoted.
  ASSERT_EQ(MvecDetectMulti_outputMvecReal(&detector, &motion, 1, 0), RAV_OK);
  EXPECT_LT(stage.errorOf(motion, truth.inverse()), 0.25);
  // Two slots leave a single comparison, so the lowest ratio and that of the newest keyframe are
  // the same number.
  EXPECT_EQ(detector.nextBaseRatio, detector.lowestRatio);

  int32_t code = 0;
  // An image without points is no error of the call. It succeeds, and the trouble is reported
  // through the failure code and a ratio that is not a number.
  ASSERT_EQ(MvecDetectMulti_addImage(&detector, &flat), RAV_OK);
  MvecDetectMulti_getFailureCode(&detector, &code);
  EXPECT_TRUE(code & RAV_TRACKER_FEW_POINTS);
  EXPECT_EQ(detector.accepted + detector.rejected, 0);
  EXPECT_TRUE(std::isnan(detector.nextBaseRatio));
  ASSERT_EQ(MvecDetectMulti_solve(&detector), RAV_OK);
  MvecDetectMulti_getFailureCode(&detector, &code);
  // Compares the whole code, where the check after addImage looked at a single bit.
  EXPECT_EQ(code, RAV_MILSM_SMALL_PIVOT);

  // One keyframe out of two slots leaves a ring of one, which has nothing to shift. Valid ages
  // here are 0 and 1.
  EXPECT_EQ(MvecDetectMulti_updateIntermediateImage(&detector), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(MvecDetectMulti_outputMvecReal(&detector, &motion, 0, 2), RAV_INVALID_ARGUMENT);
}

TEST(MvecDetectMulti, InitMayBeRepeatedAndReleasesAllWhenItFails) {
  TestArena arena;
  Detector detector(arena);
  EXPECT_EQ(MvecDetectMulti_solve(&detector), RAV_INVALID_STATE);
  EXPECT_EQ(MvecDetectMulti_init(&detector, 160, 120, 1), RAV_INVALID_ARGUMENT);
  arena.expectToSurviveEachFailedAllocation(
      [&] { return MvecDetectMulti_init(&detector, 160, 120, 2); });
  // The detector is initialised but has no keyframes, so the argument is at fault and not the
  // state. After the failed init below, the same call reports the state instead.
  EXPECT_EQ(MvecDetectMulti_updateBaseImage(&detector), RAV_INVALID_ARGUMENT);
  detector.mode = RAV_MULTI_HOMOGRAPHY_FROM_TRACKERS;
  EXPECT_EQ(MvecDetectMulti_init(&detector, 64, 48, 7), RAV_OK);
  EXPECT_EQ(detector.trackers[6].levelCount, 1);

  EXPECT_EQ(MvecDetectMulti_setBaseNum(&detector, -1), RAV_INVALID_ARGUMENT);
  // setBaseNum accepts 7 by itself. Only init compares it with the slots, and 7 keyframes in 7
  // slots would leave none for the current image.
  EXPECT_EQ(MvecDetectMulti_setBaseNum(&detector, 7), RAV_OK);
  EXPECT_EQ(MvecDetectMulti_init(&detector, 64, 48, 7), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(MvecDetectMulti_init(&detector, 8, 8, 8), RAV_INVALID_ARGUMENT);
  // The earlier init had succeeded, so an empty arena shows that a failing one also releases the
  // buffers of its predecessor.
  EXPECT_EQ(arena.used(), 0u);
  EXPECT_EQ(MvecDetectMulti_updateBaseImage(&detector), RAV_INVALID_STATE);

  // 640 * 480 * 6 is 1843200, and the expected size is three quarters of that. Sizes too large for
  // the result must come out negative and not wrapped.
  EXPECT_EQ(MvecDetectMulti_getBufferSize(640, 480, 6), 1382400);
  EXPECT_LT(MvecDetectMulti_getBufferSize(INT32_MAX, INT32_MAX, INT32_MAX), 0);
}

}  // namespace
}  // namespace qf::test
