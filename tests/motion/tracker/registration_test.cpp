/*
 * Runs the whole tracker on rendered frames whose true motion is known and measures how far the
 * found motion misplaces the corners of the image. A test writes its settings into the tracker's
 * fields, start sizes it and sets the base image, and each track adds a frame, checks the failure
 * bits and returns the motion from the base to that frame. Some tests go around this path: they
 * copy pixel data straight into the pyramid levels, alter a point list after start, or replace the
 * motion with Tracker_setState.
 */
#include <functional>

#include "engine/tracker_settings.h"
#include "tests/motion/tracker/support.h"
#include "tests/support/executors.h"

namespace qf::test {
namespace {

/// Turns by `roll` radians about the centre, then shifts: every motion model can follow that.
Homography rigid(const Stage& stage, double roll, double dx, double dy) {
  // The matrix uses roll for the sine and 1 - roll² / 2 for the cosine, which is close enough to a
  // rotation for small angles: at 0.03 its determinant is off by about 2e-7. The product applies
  // from right to left, so the centre goes to the origin, is turned there, and then goes back with
  // the shift added.
  const double cosine = 1 - roll * roll / 2;
  return Homography::shift(stage.width / 2.0 + dx, stage.height / 2.0 + dy) *
         Homography{{cosine, -roll, 0, roll, cosine, 0, 0, 0, 1}} *
         Homography::shift(-stage.width / 2.0, -stage.height / 2.0);
}

TEST(Tracker, FollowsHandShakeToHalfAPixelPastAMovingObject) {
  TestArena arena;
  const Stage stage{1000, 750};
  const auto objectAt = [](int i) { return Rect{150 + 40 * i, 300, 290 + 40 * i, 440}; };
  TestTracker tracker(arena);
  configureTrackerForBursts(tracker, 1000 * 750);
  tracker.start(stage.shoot({.noise = 4, .object = objectAt(0)}));
  EXPECT_EQ(tracker.failureCode, 0);
  ASSERT_EQ(tracker.levelCount, 4);
  // Each halving also loses a pixel: the widths run 1000, 499, 248, 123 and the heights 750, 374,
  // 186, 92.
  EXPECT_EQ(tracker.baseLevels[3].width, 123);
  EXPECT_EQ(tracker.baseLevels[3].height, 92);
  EXPECT_LT(stage.errorOf(tracker.output(), {}), 1e-9);

  Random random;
  Homography truth;
  for (uint32_t i = 1; i <= 5; ++i) {
    // Each shake is multiplied onto the motion so far, so truth leads from the base image to frame
    // i, which is what the tracker reports, and not from the frame before.
    truth = handShake(random, 1000, 750, 7) * truth;
    const TestImage frame =
        stage.shoot({truth, 4, 1 + i, 0, objectAt(i)}, RAV_FORMAT_YVU420_SEMIPLANAR);
    EXPECT_LT(stage.errorOf(tracker.track(frame), truth), 0.5) << "frame " << i;
  }
}

TEST(Tracker, FlatAndUnrelatedFramesGiveAFailureCode) {
  TestArena arena;
  const Stage stage{640, 480}, elsewhere{640, 480, Scene(640, 480, 2)};
  const TestImage base = stage.shoot({.noise = 4}), flat(640, 480, RAV_FORMAT_UINT8);
  TestTracker tracker(arena);
  configureTrackerForBursts(tracker, 640 * 480);
  for (const TestImage& frame : {flat, elsewhere.shoot({.noise = 4})}) {
    // Starting again for each frame keeps the failure of one from affecting the next.
    tracker.start(base);
    EXPECT_EQ(Tracker_addImage(&tracker, &frame), RAV_OK);
    // Only this bit is tested, since others may be set too. That is why the frame is added
    // directly: track would demand the exact code.
    EXPECT_TRUE(tracker.failureCode & RAV_TRACKER_FEW_POINTS);
  }

  tracker.start(flat);
  EXPECT_EQ(tracker.failureCode, RAV_TRACKER_FEW_POINTS);
  // With no usable points in the base the motion stays at identity, even though the frame has
  // texture.
  EXPECT_LT(stage.errorOf(tracker.track(base, RAV_TRACKER_FEW_POINTS), {}), 1e-9);
  int32_t code = 0;
  Tracker_getFailureCode(&tracker, &code);
  EXPECT_EQ(code, RAV_TRACKER_FEW_POINTS);
  // The setting acts when the code is read: no frame is added between the two calls, yet the
  // second gives 0.
  tracker.reportFailures = 0;
  Tracker_getFailureCode(&tracker, &code);
  EXPECT_EQ(code, 0);
}

TEST(Tracker, TheBaseFrameItselfUsesEveryPointAndEachLimitSetsItsBit) {
  TestArena arena;
  const Stage stage{320, 240};
  const TestImage base = stage.shoot({.noise = 2});
  TestTracker tracker(arena);
  tracker.solverType = RAV_MILSM_RESTRAINED;
  tracker.solveMode = RAV_SOLVE_TWO_PASS;
  tracker.start(base);
  EXPECT_LT(stage.errorOf(tracker.track(base), {}), 1e-6);
  // The coarsest level is left out of the check. A share of 32768 stands for 1, so every point was
  // tracked and used.
  for (int level = 0; level < tracker.levelCount - 1; ++level) {
    EXPECT_EQ(tracker.levelStatistics[level].trackedShare, 32768);
    EXPECT_EQ(tracker.levelStatistics[level].usedShare, 32768);
  }
  Mvec8F32 fixed;
  ASSERT_EQ(Tracker_outputMvec(&tracker, &fixed), RAV_OK);
  // The identity is scaled to a diagonal of length 1 before it is converted: 32768 / sqrt(3) =
  // 18918.6, rounded to 18919.
  EXPECT_EQ(std::to_array(fixed.m), (std::array{18919, 0, 0, 0, 18919, 0, 0, 0, 18919}));

  // Changes one setting for one frame and puts the old value back, so that the bits of each case
  // come from its own limit. The setting is taken by reference with its own type, as some are
  // integers and others floating point.
  const auto expectFailure = [&](auto& setting, auto value, int32_t bits) {
    const auto usual = std::exchange(setting, value);
    tracker.track(base, bits);
    setting = usual;
  };
  expectFailure(tracker.minMeanScore, 256 * 128, RAV_TRACKER_LOW_SCORE);
  expectFailure(tracker.shiftCostLimit, 0, RAV_TRACKER_NO_SHIFT);
  expectFailure(tracker.usedShareFactor, 5.1, RAV_TRACKER_FEW_POINTS);
  expectFailure(tracker.residualLimit, 0, RAV_TRACKER_FEW_POINTS | RAV_TRACKER_NO_SOLUTION);
}

TEST(Tracker, EveryBlockTypeSolveModeAndSolverRecoversAMotion) {
  TestArena arena;
  const Stage stage{320, 240};
  const Homography truth = rigid(stage, 0.012, 2.3, -1.6);
  const TestImage base = stage.shoot({.noise = 2}), frame = stage.shoot({truth, 2, 2});
  // Builds a new tracker for each combination, so that no motion or point list carries over from
  // the one before.
  const auto expectToTrack = [&](int blockType, int solveMode, int solverType) {
    SCOPED_TRACE(testing::PrintToString(std::array{blockType, solveMode, solverType}));
    TestTracker tracker(arena);
    tracker.blockType = blockType;
    tracker.solveMode = solveMode;
    tracker.solverType = solverType;
    tracker.minCoarsestPixels = 3000;
    tracker.pointsPerLevel = 128;
    tracker.start(base);
    // Whole pixels are truncated, and a sample of 16 points extrapolates to the corners.
    const bool rough = solveMode == RAV_SOLVE_WHOLE_PIXELS || solveMode == RAV_SOLVE_RANSAC;
    EXPECT_LT(stage.errorOf(tracker.track(frame), truth), rough ? 1.5 : 0.6);
  };
  // One choice varies at a time around block type 4, solve mode 3 and solver 3, which takes 18
  // runs with the extra one below instead of the 180 of all combinations.
  for (int blockType = 0; blockType <= 4; ++blockType) expectToTrack(blockType, 3, 3);
  for (int solveMode = 0; solveMode <= 5; ++solveMode) expectToTrack(4, solveMode, 3);
  for (int solverType = 0; solverType <= 5; ++solverType) expectToTrack(4, 3, solverType);
  expectToTrack(4, 0, 0);
}

TEST(Tracker, EveryWayOfPreparingTheFramesRecoversAMotion) {
  TestArena arena;
  const Stage stage{480, 360};
  const struct {
    const char* name;
    std::function<void(Tracker&)> configure;
    double shift;  // Beyond the blocks' reach where the search is to find it.
  } cases[] = {
      {"against the frame before", [](Tracker&) {}, 41},
      {"against the base", [](Tracker& t) { t.frameToFrameSearch = 0; }, 41},
      {"band-pass", [](Tracker& t) { t.bandPassCoarsest = 1; }, 41},
      {"no search", [](Tracker& t) { t.globalSearch = 0; }, 4},
      {"coarsest tracked", [](Tracker& t) { t.globalSearch = -1; }, 9},
      {"tone mapping", [](Tracker& t) { t.toneMapping = 1, t.blockType = 1; }, 41},
      {"rectangle",
       [](Tracker& t) {
         // The rectangle cuts a different amount off each side, so a motion left in its
         // coordinates would miss the truth, which is given for the full image.
         t.rect = {40, 21, 460, 350};
       },
       41},
      {"shrunk", [](Tracker& t) { t.shrinkRatio = 2; }, 41},
  };
  const TestImage base = stage.shoot({.noise = 2});
  for (const auto& [name, configure, shift] : cases) {
    SCOPED_TRACE(name);
    TestTracker tracker(arena);
    tracker.solveMode = RAV_SOLVE_TWO_PASS;
    tracker.minCoarsestPixels = 2000;
    // Called after the common settings, so that a case may override them, and before start, which
    // builds the levels from them.
    configure(tracker);
    tracker.start(base);
    // A matrix that ends in 0.58, as Tracker_setState leaves it, must get the whole shift too.
    const Mvec8Real identity = mvecOf({});
    ASSERT_EQ(Tracker_setState(&tracker, nullptr, &identity), RAV_OK);
    // The vertical shift is half the horizontal one and opposite: 41 goes with -20.5.
    const Homography truth = rigid(stage, -0.006, shift, -shift / 2);
    EXPECT_LT(stage.errorOf(tracker.track(stage.shoot({truth, 2, 2})), truth), 0.6);
  }
}

TEST(Tracker, TheShiftSearchMovesTheMotionByTheFirstOfEqualShiftsOnItsSpiral) {
  TestArena arena;
  TestTracker tracker(arena);
  tracker.frameToFrameSearch = 0;
  tracker.searchRadiusFactor = INT32_MAX;  // Far beyond any overlap.
  ASSERT_EQ(Tracker_init(&tracker, 30, 24), RAV_OK);
  ASSERT_EQ(tracker.levelCount, 1);
  // Stripes that match along a whole line of shifts, and nowhere near it.
  const int cases[][5] = {{1, 0, 1, 1, 0},    {0, 1, 2, 2, 2},   {1, 0, -1, -1, 1},
                          {0, 1, -1, -1, -1}, {1, 1, -1, -1, 0}, {1, -1, 3, 2, -1}};
  // A case holds the factors of x and y in the stripes, their offset, and the expected shift. In
  // the first, the frame is the base moved by 1 in x, so (1, 0), (1, 1), (1, -1) and so on match
  // equally well and (1, 0) has to win. In the last, each shift with dx - dy = 3 matches, and (2,
  // -1) comes first.
  for (const auto& c : cases) {
    const auto stripes = [&](int offset) {
      return greyImage(30, 24,
                       [&](int x, int y) { return 128 + 2 * (c[0] * x + c[1] * y - offset); });
    };
    const TestImage base = stripes(0), moved = stripes(c[2]);
    Image_copy(&tracker.baseLevels[0], &base);
    Image_copy(&tracker.currentLevels[0], &moved);
    // A null image makes the tracker use the levels as they are, which is what lets the stripes be
    // copied in above. Tracker_addImage gets one below for the same reason.
    ASSERT_EQ(Tracker_setBaseImage(&tracker, nullptr), RAV_OK);
    // A motion from the owner is normalised: its m8 is not 1.
    const Mvec8Real identity = mvecOf({});
    ASSERT_EQ(Tracker_setState(&tracker, nullptr, &identity), RAV_OK);
    ASSERT_EQ(Tracker_addImage(&tracker, nullptr), RAV_OK);
    EXPECT_EQ(std::to_array(tracker.globalShift), (std::array<double, 2>{1.0 * c[3], 1.0 * c[4]}));
    EXPECT_LT(
        cornerError(Homography::of(tracker.output().m), Homography::shift(c[3], c[4]), 30, 24),
        1e-9);
  }
}

TEST(Tracker, AFrameOfAnotherSizeIsScaledOntoLevelZero) {
  TestArena arena;
  const Stage stage{320, 240};
  const Homography truth = rigid(stage, 0.01, 3, 2);
  const TestImage moved = stage.shoot({truth});
  TestTracker tracker(arena);
  tracker.solveMode = RAV_SOLVE_TWO_PASS;
  tracker.minCoarsestPixels = 3000;
  tracker.start(stage.shoot());
  for (const int halves : {3, 4}) {
    const TestImage frame = greyImage(160 * halves, 120 * halves, [&](int x, int y) {
      // Takes the pixel of the 320 x 240 frame under the centre of each larger one. For a width of
      // 480, column 479 reads (2 * 479 + 1) / 3 = 319, the last.
      return moved.at((2 * x + 1) / halves, (2 * y + 1) / halves);
    });
    EXPECT_LT(stage.errorOf(tracker.track(frame), truth), 0.4) << halves;
    EXPECT_EQ(tracker.currentLevels[0].width, 320);
  }
  // 640 x 400 is twice as wide as level zero but not twice as high, so no single scale fits it.
  const TestImage tooLow(640, 400, RAV_FORMAT_UINT8);
  EXPECT_EQ(Tracker_addImage(&tracker, &tooLow), RAV_INVALID_ARGUMENT);
}

TEST(Tracker, TheRefinedMotionHasItsAnglesAndLastsForOneFrame) {
  TestArena arena;
  const Stage stage{480, 360};
  Mvec8Real turn{};
  Mvec8Real_setRotationAngle(&turn, 0.01, -0.006, 0.008, 480, 360, 61, 0);
  // The truth comes from the angles themselves, so the refined result can be checked both as a
  // matrix and angle by angle.
  const Homography truth = Homography::of(turn.m);
  const TestImage base = stage.shoot(), frame = stage.shoot({truth});
  for (const int mode : {RAV_SOLVE_TWO_PASS, RAV_SOLVE_ALL_LEVELS}) {
    TestTracker tracker(arena);
    tracker.shrinkRatio = 2;
    tracker.minCoarsestPixels = 2000;
    tracker.solverType = RAV_MILSM_ROTATION;
    tracker.solveMode = mode;
    tracker.refine = 1;
    tracker.start(base);
    const Mvec8Real refined = tracker.track(frame);
    EXPECT_EQ(tracker.refined, 1);
    EXPECT_LT(stage.errorOf(refined, truth), 0.3);
    EXPECT_NEAR(refined.angle[0], 0.01, 3e-4);
    EXPECT_NEAR(refined.angle[1], -0.006, 3e-4);
    EXPECT_NEAR(refined.angle[2], 0.008, 5e-4);

    // Whatever replaces the motion ends the refinement.
    const Homography shift = Homography::shift(5, -3);
    const Mvec8Real shifted = mvecOf(shift);
    EXPECT_EQ(Tracker_setState(&tracker, nullptr, &shifted), RAV_OK);
    EXPECT_LT(stage.errorOf(tracker.output(), shift), 1e-9);
    // Makes sure that a refined motion exists before the next call is to end it. Without that the
    // check after the call would prove nothing.
    const auto refineAgain = [&] {
      ASSERT_EQ(Tracker_addImage(&tracker, &frame), RAV_OK);
      ASSERT_EQ(tracker.refined, 1);
    };
    refineAgain();
    EXPECT_EQ(Tracker_init(&tracker, 480, 360), RAV_OK);
    EXPECT_LT(stage.errorOf(tracker.output(), {}), 1e-9);
    // Tracker_init has just reset the tracker, so the base goes in again before another frame is
    // refined.
    tracker.start(base);
    refineAgain();
    EXPECT_EQ(Tracker_setBaseImage(&tracker, &frame), RAV_OK);
    EXPECT_LT(stage.errorOf(tracker.output(), {}), 1e-9);
  }
}

/// Adds `*context` half diagonals to x.
template <int kSign>
void slide(void* context, double* outX, double* /*outY*/, double x, double /*y*/, double /*width*/,
           double /*height*/, double inverseHalfDiagonal) {
  *outX = x + kSign * *static_cast<double*>(context) / inverseHalfDiagonal;
}

TEST(Tracker, MotionsHoldBetweenTheCoordinatesOfTheLensModel) {
  TestArena arena;
  const Stage stage{320, 240};
  const Homography truth = rigid(stage, 0.03, 0, 0);
  double amount = 0.4;  // 80 pixels, which carries the right quarter out of the image.
  TestTracker tracker(arena);
  tracker.solveMode = RAV_SOLVE_TWO_PASS;
  tracker.minCoarsestPixels = 3000;
  tracker.blockType = RAV_BLOCK_MATCHING;
  // The two functions undo each other. The tracker keeps a pointer to amount, which is declared
  // before it and so outlives it.
  tracker.conversion = {&amount, slide<1>, slide<-1>};
  tracker.start(stage.shoot());
  // The roll matters here, because a pure shift would give the same motion with or without the
  // conversion. At 0.03, moving the centre of the turn by 80 pixels changes the result by about
  // 2.4 pixels, well over the tolerance.
  EXPECT_LT(stage.errorOf(tracker.track(stage.shoot({truth})),
                          Homography::shift(80, 0) * truth * Homography::shift(-80, 0)),
            0.5);
  const TrackerFPList& list = tracker.levelLists[0];
  // Column 237 slides to 317, only three columns from the right edge of 320, where a block no
  // longer fits. Such points must not enter the solution.
  for (int i = 0; i < list.count; ++i) EXPECT_FALSE(list.baseX[i] >= 237 && list.used[i]);
}

TEST(Tracker, RansacGivesUpWhenItsGeneratorReachesNoTrackedPoint) {
  TestArena arena;
  const TestImage base = Stage{160, 120}.shoot({.noise = 2});
  TestTracker tracker(arena);
  tracker.solveMode = RAV_SOLVE_RANSAC;
  tracker.minCoarsestPixels = 4000;
  tracker.blockType = RAV_BLOCK_MATCHING;
  tracker.start(base);
  TrackerFPList& list = tracker.levelLists[0];
  list.count = 40;
  // The odd points move outside the image, where they cannot be tracked. The 20 even ones stay
  // where they were, so the failure expected below does not mean that nothing could be tracked.
  for (int i = 1; i < list.count; i += 2) list.baseX[i] = -100;
  tracker.track(base, RAV_TRACKER_FEW_POINTS | RAV_TRACKER_NO_SOLUTION);
}

TEST(Tracker, StatisticsLetTheWeightedModeDiscountAnObject) {
  TestArena arena;
  const Stage stage{320, 240};
  const TestImage base = stage.shoot(), moved = stage.shoot({Homography::shift(3, 0)});
  // The left quarter of the frame moves by 3 pixels and the rest stands still, so the true motion
  // of the scene is the identity.
  const TestImage frame =
      greyImage(320, 240, [&](int x, int y) { return (x < 80 ? moved : base).at(x, y); });
  TestTracker tracker(arena);
  tracker.solveMode = RAV_SOLVE_WEIGHTED;
  tracker.minCoarsestPixels = 19000;
  tracker.globalSearch = 0;
  tracker.resetPrediction = 1;
  tracker.blockType = RAV_BLOCK_MATCHING;
  tracker.start(base);
  const Mvec8Real identity = mvecOf({});
  for (int updates = 0; updates < 3; ++updates) {
    EXPECT_GT(stage.errorOf(tracker.track(frame), {}), 0.5);
    // The residuals are taken against the true motion, so they grow on the moving quarter and stay
    // small elsewhere. After three updates the same frame, which was off by more than 0.5 each
    // time, is solved to within 0.1.
    ASSERT_EQ(TrackerFPList_updateSt(&tracker.levelLists[0], &identity), RAV_OK);
  }
  EXPECT_LT(stage.errorOf(tracker.track(frame), {}), 0.1);
}

TEST(Tracker, AnExecutorChangesNothing) {
  TestArena arena;
  const Stage stage{400, 300};
  const TestImage base = stage.shoot({.noise = 3});
  const TestImage frame = stage.shoot({rigid(stage, 0.01, -4, 2), 3, 2});
  std::vector<std::array<double, 9>> results;
  for (const auto kind : {TestExecutor::kNone, TestExecutor::kThreads, TestExecutor::kOnPel}) {
    TestExecutor executor(kind);
    TestTracker tracker(arena);
    tracker.executor = executor;
    tracker.shrinkRatio = 2;
    tracker.start(base);
    results.push_back(std::to_array(tracker.track(frame).m));
    // The comparison is exact, down to the last bit of each double. The first round runs without
    // an executor and is the reference for the other two.
    EXPECT_EQ(results.back(), results.front());
  }
}

TEST(Tracker, UsedPointsCanBeSolvedAgainWithAnotherModel) {
  TestArena arena;
  const Stage stage{320, 240};
  // Enlarges about the top left corner, so the opposite corner moves by 2.56 and 1.92 pixels,
  // which no single shift can follow.
  const Homography truth = Homography{{1.008, 0, 0, 0, 1.008, 0, 0, 0, 1}};
  TestTracker tracker(arena);
  tracker.solveMode = RAV_SOLVE_SUBPIXEL;
  tracker.rect = {20, 10, 320, 240};
  tracker.start(stage.shoot());
  Mvec8Real motion = mvecOf(Homography::shift(7, 7));
  // No frame has been tracked yet, so there are no points to solve with. The call still returns
  // RAV_OK, reports the failure in the code and leaves the motion as it was.
  EXPECT_EQ(Tracker_recalcMvec(&tracker, &motion, RAV_MILSM_RESTRAINED), RAV_OK);
  EXPECT_EQ(tracker.failureCode & RAV_TRACKER_NO_SOLUTION, RAV_TRACKER_NO_SOLUTION);
  EXPECT_EQ(motion.m[2], 7);

  EXPECT_GT(stage.errorOf(tracker.track(stage.shoot({truth})), truth), 1);
  arena.expectToSurviveEachFailedAllocation(
      [&] { return Tracker_recalcMvec(&tracker, &motion, RAV_MILSM_RESTRAINED); });
  // The points come from the frame tracked above. Solving them with the other model recovers the
  // scale that the tracker's own result missed by more than a pixel.
  EXPECT_LT(stage.errorOf(motion, truth), 0.5);
  EXPECT_EQ(Tracker_recalcMvec(&tracker, &motion, 6), RAV_INVALID_ARGUMENT);
}

TEST(Tracker, TheLumaResidualIsTheVarianceOfTheDifferenceInEachCell) {
  TestArena arena;
  TestTracker tracker(arena);
  ASSERT_EQ(Tracker_init(&tracker, 40, 26), RAV_OK);
  const auto ramp = [](int x, int y) { return 60 + 2 * x + 4 * y; };
  const TestImage base = greyImage(40, 26, [&](int x, int y) { return ramp(x, y) + x % 2 * 6; });
  const TestImage darker = greyImage(40, 26, [&](int x, int y) { return ramp(x, y) - 30; });
  Image_copy(&tracker.baseLevels[0], &base);
  const auto residual = [&](const Image& current, const Homography& motion) {
    Image_copy(&tracker.currentLevels[0], &current);
    const Mvec8Real mvec = mvecOf(motion);
    int32_t difference = -1;
    EXPECT_EQ(Tracker_calcYDiff(&tracker, &difference, &mvec, 0, 8, 3), RAV_OK);
    return difference;
  };
  // A shift turns the ramp into a constant difference, which the variance ignores. An even shift
  // also keeps the stripes of 6 aligned, while a shift by 3 puts them out of step, so the
  // difference swings by 6 around its mean and the variance is near 36.
  EXPECT_EQ(residual(base, {}), 0);
  EXPECT_EQ(residual(base, Homography::shift(-2, 3)), 0);
  EXPECT_EQ(residual(base, Homography::shift(-3, 0)), 35);  // 36, but for a cell of odd width.
  // The darker image has no stripes, so the difference swings between 0 and 6, or 3 around its
  // mean, which gives 9. The 30 levels of exposure and the fraction of a pixel on the ramp only
  // add a constant.
  EXPECT_EQ(residual(darker, Homography::shift(-1.5, 0.25)), 9);
  // A shift by the full width leaves no overlap to compare, and this large value is given instead.
  EXPECT_EQ(residual(base, Homography::shift(40, 0)), 0x40000000);

  int32_t difference = 0;
  // Each of these calls differs from the accepted ones in one argument: 1 in place of 0, then 2 in
  // place of 3.
  EXPECT_EQ(Tracker_calcYDiff(&tracker, &difference, &tracker.motion, 1, 8, 3),
            RAV_INVALID_ARGUMENT);
  EXPECT_EQ(Tracker_calcYDiff(&tracker, &difference, &tracker.motion, 0, 8, 2),
            RAV_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace qf::test
