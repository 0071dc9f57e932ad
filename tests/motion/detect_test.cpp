/*
 * Drives the motion detector with rendered scenes of known motion and compares what it finds with
 * the truth. Detector owns the set-up and clean-up: begin allocates, the first detection provides
 * the base frame, and later ones are measured against that base until setBaseImage replaces it.
 * Other tests put small images on level 0 and call a single step or measure, so that the expected
 * value can be worked out by hand. The last groups check block matching and normalisation without
 * a detector.
 */
#include "quietframe/motion/detect.h"

#include <gtest/gtest.h>

#include "tests/support/arena.h"
#include "tests/support/scene.h"
#include "tests/support/test_image.h"

namespace qf::test {
namespace {

/// The working size. The caller's frames are 2 x as large, with 8 and 6 more pixels at each edge.
constexpr int kWidth = 200, kHeight = 150;

// A detector ready for begin, with its destructor calling end. The settings have to be in place
// before begin, which allocates for the number of levels they give. A test that needs other
// settings changes the fields between construction and start.
struct Detector : MvecDetect {
  explicit Detector(Env* arena, int type = RAV_MOTION_AFFINE) {
    construct_MvecDetect(this, arena);
    motionType = type;
    // The returned 2 is the reduction factor: 2 * 200 of the 416 columns and 2 * 150 of the 312
    // rows are used, leaving margins of 8 and 6.
    EXPECT_EQ(MvecDetect_setInputImageParam(this, kWidth, 416, 312), 2);
    EXPECT_EQ(MvecDetect_setResoParam(this, 40, 48, 16, 2, 12), RAV_OK);
  }
  // A copy would share the allocations, and both destructors would call end on them.
  Detector(const Detector&) = delete;
  ~Detector() { MvecDetect_end(this); }

  /// `motion` is in the caller's coordinates.
  static RavStatus shoot(Image* image, const Homography& motion) {
    // All shots share one scene, so two frames differ only by their motions.
    static const Scene scene(kWidth, kHeight);
    // Maps working pixels to the caller's: doubled, then moved past the margin. The product below
    // goes to the caller's frame, applies the motion and comes back, so a shift of (14, -10) is
    // rendered as (7, -5).
    const Homography toCaller{{2, 0, 8, 0, 2, 6, 0, 0, 1}};
    const RavStatus status = Image_init(image, kWidth, kHeight, nullptr, RAV_FORMAT_UINT8);
    if (status != RAV_OK) return status;
    scene.render(*image, {.motion = toCaller.inverse() * motion * toCaller});
    return RAV_OK;
  }

  // Renders over level 0 of the target images, then detects. A failed image allocation is returned
  // at once, since there would be no frame to detect in.
  RavStatus detect(const Homography& motion, const void* initial = nullptr,
                   const void* auxiliary = nullptr) {
    const RavStatus status = shoot(targetImages, motion);
    return status != RAV_OK ? status : MvecDetect_detectMvec(this, initial, auxiliary);
  }

  // Makes the unmoved scene the base frame. It returns void because ASSERT needs that; a failed
  // ASSERT leaves only this function, not the test that called it.
  void start() {
    ASSERT_EQ(MvecDetect_begin(this), RAV_OK);
    ASSERT_EQ(detect({}), RAV_OK);
  }

  /// The most that the result misses by at the frame's corners.
  double error(const Homography& truth) const {
    // For an affine truth and result the miss before rounding is largest at a corner, so four
    // points are enough. The mapped points are whole pixels, so rounding alone can add half a
    // pixel, or nearly one for the truncating rolling motion.
    double worst = 0;
    for (const int y : {0, 312}) {
      for (const int x : {0, 416}) {
        int32_t u, v;
        if (motionType == RAV_MOTION_ROLLING) {
          MvecRolling_trans(static_cast<MvecRolling*>(currentMotion), &u, &v, x, y);
        } else {
          Mvec6F32_trans(&outputMotion, &u, &v, x, y);
        }
        worst = std::max({worst, std::abs(u - truth(x, y).x), std::abs(v - truth(x, y).y)});
      }
    }
    return worst;
  }

  /// Puts images of the test's own making on level 0.
  void show(const Image& base, const Image& target) {
    // The images replace level 0 only, and no detection runs here. The callers have run begin
    // before this.
    ASSERT_EQ(Image_copy(baseImages, &base), RAV_OK);
    ASSERT_EQ(Image_copy(targetImages, &target), RAV_OK);
  }
};

TEST(MvecDetect, ChoosesACentredCropAndHalvesThePointsByLevel) {
  TestArena arena;
  Detector detector(arena);
  EXPECT_EQ(MvecDetect_setInputImageParam(&detector, 320, 1000, 750), 3);
  EXPECT_EQ(MvecDetect_setInputImageParam(&detector, 0, 10, 10), RAV_INVALID_ARGUMENT);
  // The refused call above must leave the earlier crop alone. Three times 320 x 240 is 960 x 720,
  // centred in 1000 x 750 with margins of 20 and 15.
  const Rect crop = detector.crop;
  EXPECT_EQ((std::array{crop.x0, crop.y0, crop.x1, crop.y1}), (std::array{20, 15, 980, 735}));

  ASSERT_EQ(MvecDetect_setResoParam(&detector, 28, 100, 30, 2, 50), RAV_OK);
  EXPECT_EQ(detector.levels, 4);  // The coarsest is 38 x 28.
  // Points halve from 100 to 50, and the next 25 is raised to the minimum of 30. The coarsest
  // level has no points and gets a search radius of its own.
  EXPECT_EQ(std::to_array(detector.points), (std::array<int, 16>{100, 50, 30, 0}));
  EXPECT_EQ(std::to_array(detector.radius), (std::array<int, 16>{2, 2, 2, 16}));
  // No image gets as small as -5, so the level count stops at 16, the length of the per-level
  // arrays.
  MvecDetect_setResoParam(&detector, -5, 100, 30, 2, 50);
  EXPECT_EQ(detector.levels, 16);
}

TEST(MvecDetect, EveryTypeAndBlockSizeRecoversAKnownMotion) {
  // Each motion fits its model: the rolling one keeps x at a factor of 1 and y independent of x,
  // and the rigid one has 0.99955^2 + 0.03^2 close to 1. The block sizes cover 4, 5, 7 and 15.
  const struct {
    int type, blockSize;
    Homography motion;
  } cases[] = {
      {RAV_MOTION_NONE, 15, {}},
      {RAV_MOTION_SHIFT, 4, Homography::shift(14, -10)},
      {RAV_MOTION_SHIFT, 5, Homography::shift(-18, 6)},
      {RAV_MOTION_SCALE, 7, {{1.03, 0, 2, 0, 1.03, -9, 0, 0, 1}}},
      {RAV_MOTION_RIGID, 15, {{0.99955, -0.03, 12, 0.03, 0.99955, -3, 0, 0, 1}}},
      {RAV_MOTION_SIMILARITY, 15, {{0.98, 0.02, 9, -0.02, 0.98, 1, 0, 0, 1}}},
      {RAV_MOTION_AFFINE, 15, {{1.02, 0.03, -15, 0.01, 0.98, 9, 0, 0, 1}}},
      {RAV_MOTION_ROLLING, 15, {{1, 0.03, 6, 0, 1.02, -11, 0, 0, 1}}},
  };
  TestArena arena;
  for (const auto& [type, blockSize, motion] : cases) {
    Detector detector(arena, type);
    detector.blockSize = blockSize;
    detector.start();
    EXPECT_EQ(detector.error({}), 0);
    ASSERT_EQ(detector.detect(motion), RAV_OK);
    EXPECT_LE(detector.error(motion), type == RAV_MOTION_ROLLING ? 3 : 1.5) << type;
    EXPECT_GT(MvecDetect_calcFeatRelSum(&detector), 50) << type;

    // The moved frame becomes the base, so showing the same frame again must give no motion.
    ASSERT_EQ(MvecDetect_setBaseImage(&detector), RAV_OK);
    ASSERT_EQ(detector.detect(motion), RAV_OK);
    EXPECT_LE(detector.error({}), type == RAV_MOTION_ROLLING ? 1 : 0) << type;
  }
}

TEST(MvecDetect, AGuessReachesAShiftBeyondTheSearch) {
  TestArena arena;
  const Homography far = Homography::shift(48, -32);
  for (const int type : {RAV_MOTION_SHIFT, RAV_MOTION_ROLLING}) {
    Detector detector(arena, type);
    // The radius belongs to the coarsest level. The shift is (24, -16) in working pixels, and the
    // check on the unguided result below proves that the guess is what reaches it.
    detector.radius[detector.levels - 1] = 1;
    detector.start();
    ASSERT_EQ(detector.detect(far), RAV_OK);
    EXPECT_GT(detector.error(far), 10);

    // The guess is written into the detector's own current motion, so detection must read it
    // before overwriting the result. It is in the caller's pixels, and (46, -30) leaves one
    // working pixel in each direction to find.
    void* guess = detector.currentMotion;
    if (type == RAV_MOTION_ROLLING) {
      MvecRolling_setIdentity(static_cast<MvecRolling*>(guess));
      MvecRolling_shift(static_cast<MvecRolling*>(guess), 46, -30);
    } else {
      *static_cast<Mvec6F32*>(guess) = {{32768, 0, 46 * 32768, 0, 32768, -30 * 32768}};
    }
    ASSERT_EQ(detector.detect(far, guess), RAV_OK);
    EXPECT_LE(detector.error(far), 1) << type;
  }
}

TEST(MvecDetect, ShiftsWithoutOverlapNeverWin) {
  TestArena arena;
  Detector detector(arena);
  ASSERT_EQ(MvecDetect_begin(&detector), RAV_OK);
  TestImage base(6, 6, RAV_FORMAT_UINT8), target(6, 6, RAV_FORMAT_UINT8);
  base.generate([](int x, int y) { return 7 * x + 40 * y; });
  // At no shift each pixel differs by 1, and any other overlapping shift leaves at least 4 per
  // pixel. An empty overlap counted as a cost of 0 would therefore win.
  target.generate([](int x, int y) { return 7 * x + 40 * y + 1; });
  detector.show(base, target);
  // Level 0 gets what the coarsest level normally has, no points but a radius, here with
  // practically no bound.
  detector.points[0] = 0;
  detector.radius[0] = INT32_MAX;
  ASSERT_EQ(MvecDetect_detectMvecAtEachResolution(&detector, 0, nullptr, nullptr), RAV_OK);
  const auto* working = static_cast<Mvec6F32*>(detector.workingMotion);
  EXPECT_EQ(std::pair(working->m[2], working->m[5]), std::pair(0, 0));
}

TEST(MvecDetect, CrowdedPointsVoteForAShiftEvenInASmallerTarget) {
  TestArena arena;
  Detector detector(arena);
  // No spread can exceed this threshold, so even well-distributed points count as crowded and only
  // a shift is found. The shift is (7, -5) in whole working pixels, which is why the error can be
  // exactly 0.
  detector.spreadThreshold = INT32_MAX;
  detector.start();
  const Homography motion = Homography::shift(14, -10);
  ASSERT_EQ(detector.detect(motion), RAV_OK);
  EXPECT_EQ(detector.error(motion), 0);
  EXPECT_GT(MvecDetect_calcFeatSum(&detector), 0);
  EXPECT_GT(MvecDetect_calcFeatRelSum(&detector), 0);

  // No match is found in so small a target, yet detection itself succeeds. The two sums then
  // differ: one is 0, the other is unavailable.
  TestImage small(16, 16, RAV_FORMAT_UINT8);
  ASSERT_EQ(Image_copy(detector.targetImages, &small), RAV_OK);
  EXPECT_EQ(MvecDetect_detectMvec(&detector, nullptr, nullptr), RAV_OK);
  EXPECT_EQ(MvecDetect_calcFeatRelSum(&detector), 0);
  EXPECT_EQ(MvecDetect_calcFeatSum(&detector), RAV_DETECT_UNAVAILABLE);
}

TEST(MvecDetect, TheSpreadLeavesOutNeighboursInTheList) {
  TestArena arena;
  Detector detector(arena);
  detector.start();
  ASSERT_EQ(detector.detect({}), RAV_OK);
  const FeatPntList& list = detector.baseLists[0];
  // Three points are the fewest that give a pair at least two places apart.
  ASSERT_GT(list.count, 2);
  int64_t sum = 0;
  for (int k = 0; k < list.count; ++k) {
    for (int j = k + 2; j < list.count; ++j) {
      const FeatPnt &a = list.entries[k], &b = list.entries[j];
      const int64_t squared = (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
      // The inner factor turns a squared distance into a fraction of the image area in Q15. With
      // an area of 30000 it is 1118, so a squared distance of 300 gives 300 * 1118 >> 10 = 327.
      sum += a.score * b.score * (squared * (0x2000000 / (kWidth * kHeight)) >> 10) >> 15;
    }
  }
  // The divisor counts all pairs, including the neighbours that the sum leaves out. With three
  // points one pair is summed and divided by 3.
  EXPECT_EQ(MvecDetect_calcFeatSum(&detector), sum / (list.count * (list.count - 1) / 2));
}

TEST(MvecDetect, AnAuxiliaryImageLendsItsPoints) {
  TestArena arena;
  Detector detector(arena);
  detector.start();
  // Emptying the base lists at all levels takes away the points to match, so the first result
  // below has to miss.
  for (int k = 0; k < detector.levels; ++k) FeatPntList_init(detector.baseLists + k);
  const Homography motion{{1.02, 0.02, -10, 0, 0.98, 6, 0, 0, 1}};
  ASSERT_EQ(detector.detect(motion), RAV_OK);
  EXPECT_GT(detector.error(motion), 4);

  ASSERT_EQ(Detector::shoot(detector.auxiliaryImages, Homography::shift(-16, 8)), RAV_OK);
  // Undoes the auxiliary image's shift of (-16, 8): the motion passed along leads from the
  // auxiliary image to the base, in the caller's pixels.
  const Mvec6F32 toBase = {{32768, 0, 16 * 32768, 0, 32768, -8 * 32768}};
  ASSERT_EQ(detector.detect(motion, nullptr, &toBase), RAV_OK);
  EXPECT_LE(detector.error(motion), 1.5);
}

TEST(MvecDetect, RefusesCallsOutOfOrder) {
  TestArena arena;
  Detector detector(arena, 5);
  // Type 5 is reported as out of memory. The failed begin leaves the detector unstarted, so begin
  // works later in this test once the type is changed.
  EXPECT_EQ(MvecDetect_begin(&detector), RAV_OUT_OF_MEMORY);
  EXPECT_EQ(MvecDetect_detectMvec(&detector, nullptr, nullptr), RAV_INVALID_STATE);
  EXPECT_EQ(MvecDetect_outputMvec(&detector), RAV_INVALID_STATE);
  EXPECT_EQ(MvecDetect_calcHighFreq(&detector), 0);
  EXPECT_EQ(MvecDetect_calcFeatRelSum(&detector), RAV_DETECT_UNAVAILABLE);

  detector.motionType = RAV_MOTION_AFFINE;
  ASSERT_EQ(MvecDetect_begin(&detector), RAV_OK);
  EXPECT_EQ(MvecDetect_begin(&detector), RAV_INVALID_STATE);
  EXPECT_EQ(MvecDetect_setBaseImage(&detector), RAV_INVALID_STATE);
  EXPECT_EQ(MvecDetect_createFeatPntList(&detector, RAV_DETECT_TARGET), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(MvecDetect_detectMvecAtEachResolution(&detector, detector.levels, nullptr, nullptr),
            RAV_INVALID_ARGUMENT);
  MvecDetect_setResoParam(&detector, 10, 48, 16, 2, 12);
  EXPECT_EQ(detector.detect({}), RAV_INVALID_STATE) << "more levels than were allocated";

  MvecDetect_end(&detector);
  // Constructing again forgets what begin allocated, so end has to come first. The destructor
  // later calls end on this detector, whose begin was refused.
  construct_MvecDetect(&detector, arena);
  EXPECT_EQ(MvecDetect_setResoParam(&detector, 10, 48, 16, 2, 12), -1);
  EXPECT_EQ(MvecDetect_begin(&detector), RAV_INVALID_STATE);
}

TEST(MvecDetect, SurvivesEachFailedAllocation) {
  TestArena arena;
  arena.expectToSurviveEachFailedAllocation([&] {
    Detector detector(arena);
    detector.spreadThreshold = INT32_MAX;
    RavStatus status = MvecDetect_begin(&detector);
    // A begin that fails has to give back what it had already allocated, and one that succeeds
    // must hold something.
    EXPECT_EQ(status == RAV_OK, arena.used() > 0);
    // The first frame becomes the base and the second is matched against it, so failures are tried
    // in both paths.
    for (int frame = 0; frame < 2 && status == RAV_OK; ++frame) status = detector.detect({});
    int32_t results[3];
    return status != RAV_OK ? status : MvecDetect_calcYDiff(&detector, results);
  });
}

TEST(MvecDetect, MeasuresWhatTheMotionLeaves) {
  TestArena arena;
  Detector detector(arena);
  ASSERT_EQ(MvecDetect_begin(&detector), RAV_OK);
  // The target is the base moved by (2, 0), and 40 brighter in its first 12 rows.
  TestImage base(24, 24, RAV_FORMAT_UINT8), target(24, 24, RAV_FORMAT_UINT8);
  base.generate([](int x, int) { return x % 3 * 50; });
  target.generate([](int x, int y) { return (x + 1) % 3 * 50 + (y < 12 ? 40 : 0); });
  detector.show(base, target);
  // The measures read the working motion, so it is set by hand in place of a detection.
  Mvec6F32_shift(static_cast<Mvec6F32*>(detector.workingMotion), 2, 0);

  int32_t results[3];
  ASSERT_EQ(MvecDetect_calcYDiff(&detector, results), RAV_OK);
  // The second result is in 256ths of a grey level: 40 over half of the rows is a mean difference
  // of 20.
  EXPECT_EQ(std::to_array(results), (std::array{11 * 6 * 20 / 12 * 256 / 12, 20 * 256, 0}));

  // This gain is 1.5 in Q15, so the peak of 40 becomes 60. The 15 below is 10 before the gain, a
  // quarter of the step, and starting one row lower leaves nothing.
  detector.gain = 49152;
  const std::pair<Rect, int> areas[] = {{{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 60},
                                        {{-3, 13, 24, 24}, 15},
                                        {{0, 14, 24, 24}, 0},
                                        {{-3, 0, 5, 24}, 0}};
  for (const auto& [area, peak] : areas) EXPECT_EQ(MvecDetect_calcDiff(&detector, &area), peak);

  // 11 x 11 samples. Only across the stripes is there detail: 0 in four columns, else 450.
  EXPECT_EQ(MvecDetect_calcHighFreq(&detector), (121 + 11 * 7 * 450) * 256 / 122);

  // One column moved by the working shift of 2 no longer overlaps the other image.
  const TestImage thin(1, 24, RAV_FORMAT_UINT8);
  detector.show(thin, thin);
  EXPECT_EQ(MvecDetect_calcYDiff(&detector, results), RAV_INVALID_STATE);
}

TEST(MvecDetectBlocks, MeansAndCostsAgreeWithPlainSumsAndReadOnlyTheBlock) {
  Random random;
  // Each reciprocal is 65536 / size^2 rounded down. It can lower a mean: 25 pixels of 255 give
  // 6375 * 2621 >> 16 = 254. Only size 4 divides exactly, and it alone rounds to nearest.
  for (const auto& [size, reciprocal] : {std::pair{4, 4096}, {5, 2621}, {7, 1337}, {15, 291}}) {
    // No block has a mean of -1000, so the difference of means must be kept wider than a pixel.
    for (const int baseMean : {0, 130, 255, -1000}) {
      const TestImage base = TestImage::random(size, size, RAV_FORMAT_UINT8, random);
      // The block around column c + 1 fills columns 1 to size, up to the image's last one. Moving
      // one column further has to be refused.
      const TestImage target = TestImage::random(size + 1, size, RAV_FORMAT_UINT8, random);
      int sum = 0, cost = 0;
      for (int i = 0; i < size * size; ++i) sum += target.at(1 + i % size, i / size);
      const int mean = (sum * reciprocal + (size == 4 ? 32768 : 0)) >> 16;
      for (int i = 0; i < size * size; ++i) {
        cost += std::abs(base.at(i % size, i / size) - target.at(1 + i % size, i / size) + mean -
                         baseMean);
      }
      const int c = size / 2;
      const auto costAt = [&, side = size](int x, int limit) {
        return MvecDetect_calcBlockDiff(&base, c, c, baseMean, &target, x, c, limit, side);
      };
      EXPECT_EQ(MvecDetect_calcBlockSum(&target, c + 1, c, size), mean);
      EXPECT_EQ(costAt(c + 1, cost), cost);
      // The limit is inclusive, and only size 15 gives up on passing it. The smaller sizes return
      // the full cost, so their callers must compare it themselves.
      EXPECT_EQ(costAt(c + 1, cost - 1), size == 15 ? RAV_DETECT_NO_MATCH : cost);
      EXPECT_EQ(costAt(c + 2, INT32_MAX), RAV_DETECT_NO_MATCH);
    }
  }
}

TEST(MvecDetectBlocks, SearchTakesTheNearestOfEqualMatchesAndKeepsOffTheBorder) {
  TestImage stripes(20, 20, RAV_FORMAT_UINT8), tiny(4, 4, RAV_FORMAT_UINT8);
  stripes.generate([](int x, int) { return x % 4 * 60; });
  const auto search = [&](const Image& target, int32_t x, int32_t y) {
    int32_t cost;
    // The reference block is centred on (8, 8). The stripes repeat every 4 columns, so it matches
    // exactly at x = 8, 12 and so on, in any row.
    const int32_t mean = MvecDetect_calcBlockSum(&stripes, 8, 8, 5);
    MvecDetect_searchBlock(&x, &y, &cost, &stripes, &target, 8, 8, mean, 3, 5);
    return std::array{x, y, cost};
  };
  EXPECT_EQ(search(stripes, 11, 5), (std::array{12, 5, 0}));
  // x = 8 and x = 12 are equally far from 10, and the smaller one wins.
  EXPECT_EQ(search(stripes, 10, 14), (std::array{8, 14, 0}));
  // The search reaches 3 pixels and the block 2 more, so 15 + 5 = 20 leaves the 20 rows while 14 +
  // 5 = 19 does not. The start is refused as a whole, and x and y stay as they were.
  EXPECT_EQ(search(stripes, 10, 15), (std::array<int32_t, 3>{10, 15, RAV_DETECT_NO_MATCH}));
  EXPECT_EQ(search(tiny, 10, 10), (std::array<int32_t, 3>{10, 10, RAV_DETECT_NO_MATCH}));
}

TEST(MvecDetectImages, NormalisingSpreadsTwoDeviationsOverTheRange) {
  TestArena arena;
  TestImage image(4, 2, RAV_FORMAT_UINT8);
  image.env = arena;
  image.generate([](int x, int) { return x % 2 ? 116 : 84; });
  ASSERT_EQ(ImageUint8_normForMvecDetect(&image, &image), RAV_OK);
  // The mean is 100 and the deviation 16, so 84 and 116 lie one deviation from the centre, at 128
  // - 64 and 128 + 64.
  EXPECT_EQ((std::array<int, 2>{image.at(0, 1), image.at(1, 1)}), (std::array{64, 192}));
  image.fill(7);
  ASSERT_EQ(ImageUint8_normForMvecDetect(&image, &image), RAV_OK);
  // A flat image has a deviation of 0 and becomes mid-grey instead of being divided by it.
  EXPECT_EQ(image.at(3, 1), 128);

  TestImage empty(0, 2, RAV_FORMAT_UINT8);
  EXPECT_EQ(ImageUint8_normForMvecDetect(&empty, &empty), RAV_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace qf::test
