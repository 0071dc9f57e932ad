/*
 * Follows a tracker from construction through init, a base image and new frames to clearing, and
 * checks what each stage permits. Init lays out the pyramid, setBaseImage or loadFeatData supplies
 * the base frame, and only then can frames be added or the feature data be dumped. Allocations are
 * made to fail one after another to see that errors are reported and memory is returned. The
 * feature data must have the same bytes everywhere, restore an equal tracker, and be refused when
 * its structure is damaged.
 */
#include <cmath>
#include <span>

#include "foundation/memory/unaligned.h"
#include "tests/motion/tracker/support.h"
#include "tests/support/arena.h"

namespace qf::test {
namespace {

using Sizes = std::vector<std::array<int, 2>>;

Sizes levelSizes(const Tracker& tracker) {
  Sizes sizes;
  for (const Image& level : std::span(tracker.baseLevels, tracker.levelCount)) {
    sizes.push_back({level.width, level.height});
  }
  return sizes;
}

// The size depends on withImage, so the query and the dump must be given the same flag or the
// buffer would not fit.
std::vector<uint8_t> dump(Tracker& tracker, bool withImage) {
  int32_t size = 0;
  EXPECT_EQ(Tracker_getFeatDataSize(&tracker, &size, withImage), RAV_OK);
  std::vector<uint8_t> bytes(size);
  EXPECT_EQ(Tracker_dumpFeatData(&tracker, bytes.data(), withImage), RAV_OK);
  return bytes;
}

TEST(TrackerLifecycle, InitLaysOutAPyramidWithinTheFrame) {
  TestArena arena;
  TestTracker tracker(arena);
  tracker.rect = {100, 100, 740, 580};
  ASSERT_EQ(Tracker_init(&tracker, 1280, 720), RAV_OK);
  // The 640 by 480 rectangle is halved first. Each further level has half the size less one, as in
  // 320 / 2 - 1 = 159 and 159 / 2 - 1 = 78.
  EXPECT_EQ(levelSizes(tracker), (Sizes{{320, 240}, {159, 119}, {78, 58}, {38, 28}}));

  // The ratio stays, and the rectangle no longer fits.
  ASSERT_EQ(Tracker_init(&tracker, 200, 100), RAV_OK);
  EXPECT_EQ(levelSizes(tracker), (Sizes{{100, 50}, {49, 24}}));
  // The sides are checked separately, not just their product: -900 * -900 is positive, and 9000 *
  // 6 is a large area in a strip too thin to use. A failed init also has to release the levels of
  // the one before.
  for (const auto [width, height] : Sizes{{40, 40}, {9000, 6}, {0, 100}, {-900, -900}}) {
    tracker.rect = {};
    EXPECT_EQ(Tracker_init(&tracker, width, height), RAV_INVALID_ARGUMENT) << width;
    EXPECT_EQ(tracker.state, RAV_TRACKER_CONSTRUCTED);
    EXPECT_EQ(arena.used(), 0u);
  }
}

TEST(TrackerLifecycle, CallsOutOfOrderAreRefused) {
  TestArena arena;
  const TestImage frame = Stage{64, 48}.shoot();
  TestTracker tracker(arena);
  Mvec8Real motion = mvecOf({});
  int32_t words[3] = {};
  // These calls need a base frame. They are refused both before init and between init and the
  // first base image, and the small buffer suffices because a refused call has nothing to write.
  const auto expectNoBase = [&] {
    EXPECT_EQ(Tracker_addImage(&tracker, &frame), RAV_INVALID_STATE);
    EXPECT_EQ(Tracker_getFeatDataSize(&tracker, words, 0), RAV_INVALID_STATE);
    EXPECT_EQ(Tracker_dumpFeatData(&tracker, words, 0), RAV_INVALID_STATE);
  };
  // These calls need the levels that init allocates, so they join the refused ones before init and
  // again after memClear.
  const auto expectNoLevels = [&] {
    expectNoBase();
    EXPECT_EQ(Tracker_setBaseImage(&tracker, &frame), RAV_INVALID_STATE);
    EXPECT_EQ(Tracker_loadFeatData(&tracker, words), RAV_INVALID_STATE);
    EXPECT_EQ(Tracker_recalcMvec(&tracker, &motion, 3), RAV_INVALID_STATE);
    EXPECT_EQ(Tracker_calcYDiff(&tracker, words, &motion, 0, 8, 3), RAV_INVALID_STATE);
  };
  EXPECT_EQ(tracker.failureCode, RAV_TRACKER_NEVER_INITIALISED);
  EXPECT_EQ(Tracker_setBaseImage(nullptr, &frame), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(Tracker_outputMvecReal(&tracker, &motion), RAV_INVALID_STATE);
  EXPECT_EQ(Tracker_setState(&tracker, nullptr, &motion), RAV_INVALID_STATE);
  expectNoLevels();

  ASSERT_EQ(Tracker_init(&tracker, 64, 48), RAV_OK);
  expectNoBase();
  // Before any tracking the output is already a valid motion, the same as a default Homography.
  EXPECT_LT(cornerError(Homography::of(tracker.output().m), {}, 64, 48), 1e-9);

  ASSERT_EQ(Tracker_setBaseImage(&tracker, &frame), RAV_OK);
  ASSERT_EQ(Tracker_memClear(&tracker), RAV_OK);
  EXPECT_EQ(arena.used(), 0u);
  expectNoLevels();
}

TEST(TrackerLifecycle, AnyAllocationMayFail) {
  TestArena arena;
  const TestImage frame = Stage{80, 60}.shoot({.noise = 3});
  for (const int everything : {0, 1}) {
    // Each round permits one more allocation than the last, until a whole run needs no more than
    // allowed. Every allocation on the way thus gets its turn to fail.
    for (int allowed = 0;; ++allowed) {
      TestTracker tracker(arena);
      tracker.pointsPerLevel = 48;
      tracker.solverType = RAV_MILSM_RESTRAINED;
      tracker.solveMode = RAV_SOLVE_TWO_PASS;
      // The optional stages are switched on together in the second pass, so that their buffers are
      // covered too.
      tracker.refine = tracker.toneMapping = tracker.bandPassCoarsest = everything;
      tracker.searchRadiusFactor = 0;
      arena.watch().failAfter(allowed);
      RavStatus status = Tracker_init(&tracker, 80, 60);
      if (status != RAV_OK) {
        ASSERT_EQ(status, RAV_OUT_OF_MEMORY);
        ASSERT_EQ(arena.used(), 0u);
      }
      // The calls go on after a failure, since a tracker without levels or base frame must refuse
      // them properly. Their codes are merged, and only the out of memory bits are compared below.
      status |= Tracker_setBaseImage(&tracker, &frame);
      status |= Tracker_addImage(&tracker, &frame);
      const bool refused = arena.watch().hasFailed();
      arena.watch().stopFailing();
      ASSERT_EQ(status & RAV_OUT_OF_MEMORY, refused ? RAV_OUT_OF_MEMORY : RAV_OK) << allowed;
      if (!refused) break;
    }
  }
}

TEST(TrackerLifecycle, TheBandPassLevelIsADifferenceOfGaussians) {
  TestArena arena;
  TestTracker tracker(arena);
  tracker.bandPassCoarsest = tracker.level0InPlace = 1;
  tracker.normalize = 0;
  ASSERT_EQ(Tracker_init(&tracker, 60, 50), RAV_OK);
  const TestImage frame = Stage{60, 50}.shoot();
  // With level0InPlace the caller writes the finest level itself, and setBaseImage then takes a
  // null image.
  Image_copy(&tracker.baseLevels[0], &frame);
  ASSERT_EQ(Tracker_setBaseImage(&tracker, nullptr), RAV_OK);

  // Weighted mean over a square window, with weights exp(-d^2 / twiceVariance). Negative values
  // mark samples outside the level; they are left out of the sum and the weights alike, so the
  // mean stays normalised at the border.
  const auto blurred = [](int radius, double twiceVariance, auto valueAt) {
    double sum = 0, weights = 0;
    for (int i = 0, side = 2 * radius + 1; i < side * side; ++i) {
      const int dx = i % side - radius, dy = i / side - radius;
      const double value = valueAt(dx, dy), weight = std::exp(-(dx * dx + dy * dy) / twiceVariance);
      if (value >= 0) sum += weight * value, weights += weight;
    }
    return sum / weights;
  };
  // The coarse level after its first blur, sampled at every second pixel with the edges repeated.
  // The factor 81 is the 9 by 9 pixels of the window. Only the left and bottom borders are tested,
  // because the positions below, with a radius of 3, cross no others.
  const auto smooth = [&](int x, int y) {
    return x < 0 || y > 23 ? -1 : 81 * blurred(4, 8, [&](int dx, int dy) {
                                    return frame.at(std::clamp(2 * x + dx, 0, 59),
                                                    std::clamp(2 * y + dy, 0, 49));
                                  });
  };
  ASSERT_EQ(tracker.baseLevels[1].format, RAV_FORMAT_INT32);
  // The first position lies in a corner, the second near the left border, and the third has its
  // whole window inside.
  for (const auto& at : Sizes{{0, 23}, {1, 9}, {14, 12}}) {
    const double around =
        blurred(3, 4.5, [&](int dx, int dy) { return smooth(at[0] + dx, at[1] + dy); });
    // The half stands for rounding, and the tolerance leaves room for the integer arithmetic of
    // the tracker.
    EXPECT_NEAR(planeOf<int32_t>(tracker.baseLevels[1]).row(at[1])[at[0]],
                smooth(at[0], at[1]) - around + 0.5, 1.5);
  }
  uint8_t byte = 0;
  EXPECT_EQ(Tracker_dumpFeatData(&tracker, &byte, 1), RAV_UNSUPPORTED);

  ASSERT_EQ(Tracker_init(&tracker, 30, 24), RAV_OK);
  EXPECT_EQ(Tracker_setBaseImage(&tracker, &frame), RAV_INVALID_ARGUMENT) << "a single level";
}

TEST(TrackerFeatData, IsTheSameOnEveryTargetAndRestoresTheBaseFrame) {
  TestArena arena;
  const Stage stage{240, 180};
  const Homography truth = Homography::shift(-19.5, 8.25);
  const TestImage base = stage.shoot({.noise = 2}), frame = stage.shoot({truth, 2, 2});
  TestTracker original(arena), restored(arena);
  for (Tracker* tracker : {&original, &restored}) {
    tracker->minCoarsestPixels = 2000;
    tracker->solverType = tracker->refineSolverType = RAV_MILSM_RESTRAINED;
    tracker->solveMode = RAV_SOLVE_TWO_PASS;
    tracker->refine = 1;
  }
  original.start(base);
  std::vector<uint8_t> bytes = dump(original, true);
  // Wraps the bytes as an image of one row so that the image checksum can be used on them.
  Image asImage{
      static_cast<int>(bytes.size()), 1, RAV_FORMAT_UINT8, 1, {bytes.data()}, {}, nullptr};
  // Covers the layout and every computed value in the data, so any change to either shows up here.
  EXPECT_EQ(checksum(asImage), 1696429719u);

  ASSERT_EQ(Tracker_init(&restored, 240, 180), RAV_OK);
  ASSERT_EQ(Tracker_loadFeatData(&restored, bytes.data()), RAV_OK);
  // Loading and dumping again must give back the same bytes, so nothing is lost on the way.
  EXPECT_EQ(dump(restored, true), bytes);
  Mvec8Real motion = restored.track(frame);
  EXPECT_LT(stage.errorOf(motion, truth), 0.8);
  // Exact equality: a restored tracker has to repeat the arithmetic of the original and not merely
  // come close.
  EXPECT_EQ(std::to_array(motion.m), std::to_array(original.track(frame).m));

  // The data turns refining on, also in a tracker that was initialised without.
  TestTracker plain(arena);
  plain.minCoarsestPixels = 2000;
  plain.solverType = plain.refineSolverType = RAV_MILSM_RESTRAINED;
  plain.solveMode = RAV_SOLVE_TWO_PASS;
  ASSERT_EQ(Tracker_init(&plain, 240, 180), RAV_OK);
  ASSERT_EQ(Tracker_loadFeatData(&plain, bytes.data()), RAV_OK);
  EXPECT_EQ(std::to_array(plain.track(frame).m), std::to_array(motion.m));
  // Points the same wrapper at the raw bytes of the motion, so the checksum sees every bit of its
  // numbers.
  asImage.width = sizeof motion.m;
  asImage.plane[0] = reinterpret_cast<uint8_t*>(motion.m);
  EXPECT_EQ(checksum(asImage), 2379727011u);
}

TEST(TrackerFeatData, DamagedDataLeavesNoBaseFrame) {
  TestArena arena;
  TestTracker tracker(arena);
  tracker.start(Stage{80, 60}.shoot({.noise = 2}));
  const std::vector<uint8_t> good = dump(tracker, false);
  // Eight bytes precede the first list, and a record takes 140, so this is the offset of the count
  // of the second list. Another 8 bytes follow the last record.
  const size_t secondCount = 8 + 140 * tracker.levelLists[0].count;
  ASSERT_EQ(good.size(), secondCount + 4 + 140 * tracker.levelLists[1].count + 8);
  // A bad first word is refused before anything is replaced, so the old base frame survives. The
  // other errors are met further into the data, when the tracker can only fall back to being
  // initialised.
  const struct {
    size_t offset;
    int32_t word, state;
  } cases[] = {{0, 3, RAV_TRACKER_HAS_BASE},
               {0, -1, RAV_TRACKER_HAS_BASE},
               {secondCount, -1, RAV_TRACKER_INITIALISED},
               {secondCount - 140, RAV_BLOCK_HYBRID, RAV_TRACKER_INITIALISED}};
  for (const auto [offset, word, state] : cases) {
    // Reloads intact data so that each case starts with a base frame and the state afterwards is
    // due to this damage alone.
    ASSERT_EQ(Tracker_loadFeatData(&tracker, good.data()), RAV_OK);
    std::vector<uint8_t> bad = good;
    storeUnaligned(&bad[offset], word);
    EXPECT_EQ(Tracker_loadFeatData(&tracker, bad.data()), RAV_INVALID_ARGUMENT);
    EXPECT_EQ(tracker.state, state);
  }
}

TEST(TrackerFeatData, ArbitraryRecordsAreTrackedSafely) {
  TestArena arena;
  Random random;
  const TestImage frame = Stage{80, 60}.shoot({.noise = 2});
  for (int trial = 0; trial < 12; ++trial) {
    TestTracker tracker(arena);
    tracker.blockType = trial % 2 ? RAV_BLOCK_ICIA : RAV_BLOCK_MATCHING_WITH_REL;
    // Twelve trials pair the solve modes 0 to 5 with both block types.
    tracker.solveMode = trial / 2;
    tracker.pointsPerLevel = 48;
    tracker.start(frame);
    std::vector<uint8_t> bytes = dump(tracker, false);
    // These types need no word for an inner type, so their records are 4 bytes shorter than the
    // hybrid's 140 and 72.
    const int recordBytes = tracker.levelLists[0].count * (trial % 2 ? 136 : 68);
    for (int i = 0; i < recordBytes / 12; ++i) {
      // Writing starts behind the first 8 bytes and stays within the first list, so the counts
      // remain valid and only record contents change. Loading and tracking must then succeed,
      // whatever motion results.
      bytes[8 + random.between(0, recordBytes - 1)] = static_cast<uint8_t>(random.next());
    }
    ASSERT_EQ(Tracker_loadFeatData(&tracker, bytes.data()), RAV_OK);
    EXPECT_EQ(Tracker_addImage(&tracker, &frame), RAV_OK);
  }
}

}  // namespace
}  // namespace qf::test
