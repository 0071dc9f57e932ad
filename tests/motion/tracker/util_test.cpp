/*
 * Checks the helpers of the tracker for pyramid sizes, for carrying motions between image sizes,
 * and for shrinking, normalising and flattening images. The image tests mostly recompute each
 * expected pixel with a plain formula that has the same integer rounding as the helper, and then
 * compare whole images. Where a helper allocates, the test runs it on an arena that makes
 * allocations fail, and where it takes an executor, results with and without one are set side by
 * side.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "image/image_util.h"
#include "tests/motion/tracker/support.h"
#include "tests/support/executors.h"

namespace qf::test {
namespace {

TEST(TrackerUtil, PyramidsKeepTheWantedPixelCounts) {
  // The expected ratio is the largest that keeps the target: 640 x 480 shrunk by 2 has exactly
  // 76800 pixels, so asking for one more allows no shrinking. A ratio of 480 leaves 1 x 1.
  const int ratios[][2] = {{76800, 2}, {76801, 1}, {19200, 4}, {1, 480}};
  for (const auto [target, expected] : ratios) {
    int32_t ratio = 0;
    EXPECT_EQ(TrackerUtil_calcShrinkRatio(&ratio, target, 640, 480), RAV_OK);
    EXPECT_EQ(ratio, expected) << target;
  }
  int32_t result = 7;
  EXPECT_EQ(TrackerUtil_calcShrinkRatio(&result, 0, 640, 480), RAV_INVALID_ARGUMENT);
  // A rejected target still writes the ratio 1, while the level count further down keeps its old
  // value.
  EXPECT_EQ(result, 1);

  // Counts the levels that have at least the wanted pixels, halving each side in integers. For
  // 8640 these are 320 x 240 and 160 x 120, as 80 x 60 has only 4800. For 1 the eighth level is 2
  // x 1, and after it the height would be 0.
  const int levels[][2] = {{8640, 2}, {4800, 3}, {76801, 0}, {1, 8}};
  for (const auto [minPixels, expected] : levels) {
    EXPECT_EQ(TrackerUtil_calcResoNum(&result, minPixels, 320, 240), RAV_OK);
    EXPECT_EQ(result, expected) << minPixels;
  }
  EXPECT_EQ(TrackerUtil_calcResoNum(&result, 0, 320, 240), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(result, 8);
}

TEST(TrackerUtil, CarriedMotionsMoveTheSamePoints) {
  const Mvec8Real motion{{1.01, -0.02, 3, 0.015, 0.99, -2, 1e-5, -2e-5, 1}, {}};
  const Homography small = Homography::of(motion.m);
  const Homography enlarge{{4, 0, 10, 0, 4, -6, 0, 0, 1}};
  const int32_t offset[] = {10, -6};
  Mvec8Real carried = motion;
  // The source is also the destination. The last argument 0 carries the motion to the enlarged
  // image, and 1 below brings it back.
  ASSERT_EQ(TrackerUtil_similarTransform(&carried, &carried, offset, 4, 0), RAV_OK);
  // Enlarging and then moving must equal moving and then enlarging. This form of the check needs
  // no inverse.
  EXPECT_LT(cornerError(Homography::of(carried.m) * enlarge, enlarge * small, 320, 240), 1e-9);
  EXPECT_NEAR(std::hypot(carried.m[0], carried.m[4], carried.m[8]), 1, 1e-12);
  ASSERT_EQ(TrackerUtil_similarTransform(&carried, &carried, offset, 4, 1), RAV_OK);
  EXPECT_LT(cornerError(Homography::of(carried.m), small, 320, 240), 1e-9);

  const struct {
    int from, to;
    double factor;
  } cases[] = {{2, 0, 4}, {0, 3, 0.125}, {1, 1, 1}, {-1, 0, 2.5}};
  // With levels of 0 or more the factor is 2 to the power from - to, so 2 to 0 gives 4, and the
  // image sizes play no part. With -1 it comes from the sizes: 800 / 320 = 2.5. The shift is
  // multiplied by it and the perspective terms are divided.
  for (const auto [from, to, factor] : cases) {
    ASSERT_EQ(TrackerUtil_scaleMvec(&carried, &motion, 320, 240, from, 800, 600, to, 61, 3),
              RAV_OK);
    const auto [m0, m1, m2, m3, m4, m5, m6, m7, m8] = motion.m;
    EXPECT_EQ(std::to_array(carried.m),
              (std::array{m0, m1, m2 * factor, m3, m4, m5 * factor, m6 / factor, m7 / factor, m8}));
  }
}

TEST(TrackerUtil, RotationsKeepTheirAnglesWhenScaledAndTurnWhenShifted) {
  Mvec8Real small{}, large{}, result{};
  Mvec8Real_setRotationAngle(&small, 0.02, -0.03, 0.05, 320, 240, 61, 0);
  Mvec8Real_setRotationAngle(&large, 0.02, -0.03, 0.05, 1280, 960, 61, 0);
  ASSERT_EQ(TrackerUtil_scaleMvec(&result, &small, 320, 240, 2, 1280, 960, 0, 61, 4), RAV_OK);
  EXPECT_LT(cornerError(Homography::of(result.m), Homography::of(large.m), 1280, 960), 1e-6);

  double expected[9], rotation[9];
  Mvec8Real_estimateRotationMatrix(expected, &small, 320, 240, 61);
  TrackerUtil_calcRotationMatrix(rotation, 0.02, -0.03, 0.05);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(rotation[i], expected[i], 1e-12);

  Mvec8Real_setIdentity(&small);
  ASSERT_EQ(TrackerUtil_shift8R(&result, &small, 5, -3, 320, 240, 61), RAV_OK);
  // The shift is made by turning the view, so the centre lands on (165, 117) only approximately,
  // hence the wide tolerance.
  const Point centre = Homography::of(result.m)(160, 120);
  EXPECT_NEAR(centre.x, 165, 0.01);
  EXPECT_NEAR(centre.y, 117, 0.01);
}

TEST(TrackerUtil, FractionalShrinkTakesTheNearestLuma) {
  Random random;
  const Rect rect{3, 2, 0, 0};
  for (const ImageFormat format : {RAV_FORMAT_UINT8, RAV_FORMAT_YVU420_SEMIPLANAR,
                                   RAV_FORMAT_YUV444_YUV, RAV_FORMAT_YUV422_UYVY}) {
    const TestImage src = TestImage::random(20, 9, format, random);
    // 49152 is 1.5 in fixed point with 15 fractional bits. The last column is 3 + 11 * 3 / 2 = 19
    // and the last row 2 + 4 * 3 / 2 = 8, which just fit into 20 x 9. One more of either would
    // read outside, so the wider and the higher destination are refused.
    const auto expected = [&](int x, int y) {
      constexpr int kUyvyBytes[] = {5, 7, 9, 11, 17, 19, 21, 23, 29, 29, 33, 37};
      const int column = 3 + x * 3 / 2;
      return src.at(format == RAV_FORMAT_YUV422_UYVY  ? kUyvyBytes[x]
                    : format == RAV_FORMAT_YUV444_YUV ? 3 * column
                                                      : column,
                    2 + y * 3 / 2);
    };
    TestImage dst(12, 5, RAV_FORMAT_UINT8), tooWide(13, 5, RAV_FORMAT_UINT8);
    TestImage tooHigh(12, 6, RAV_FORMAT_UINT8);
    ASSERT_EQ(TrackerUtil_shrinkImage(&dst, &src, &rect, 49152, nullptr), RAV_OK);
    EXPECT_TRUE(sameImages(dst, greyImage(12, 5, expected))) << format;
    EXPECT_EQ(TrackerUtil_shrinkImage(&tooWide, &src, &rect, 49152, nullptr), RAV_INVALID_ARGUMENT);
    EXPECT_EQ(TrackerUtil_shrinkImage(&tooHigh, &src, &rect, 49152, nullptr), RAV_INVALID_ARGUMENT);
  }
  TestImage dst(4, 4, RAV_FORMAT_UINT8);
  for (const ImageFormat format : {RAV_FORMAT_RGB888, RAV_FORMAT_YUV10B422_PLANAR}) {
    const TestImage src(20, 20, format);
    EXPECT_EQ(TrackerUtil_shrinkImage(&dst, &src, &rect, 49152, nullptr), RAV_UNSUPPORTED);
  }
}

TEST(TrackerUtil, AnExecutorChangesAWholeShrinkOnlyAboveFactorFour) {
  TestArena arena;
  TestExecutor executor(TestExecutor::kThreads), idle(TestExecutor::kNotInitialised);
  Random random;
  const TestImage src = TestImage::random(203, 45, RAV_FORMAT_YUV420_PLANAR, random);
  // Both rectangles measure 200 x 40, but the second one ends at column 209 of an image that is
  // 203 wide.
  const Rect rect{3, 5, 203, 45}, outside{9, 5, 209, 45};
  for (int factor = 1; factor <= 5; ++factor) {
    ScopedImage serial(arena), parallel(arena);
    ASSERT_EQ(TrackerUtil_shrinkImage(&serial, &src, &rect, factor << 15, nullptr), RAV_OK);
    ASSERT_EQ(parallel.initLike(serial), RAV_OK);
    ASSERT_EQ(TrackerUtil_shrinkImage(&parallel, &src, &rect, factor << 15, executor), RAV_OK);
    const auto blockMean = [&](int x, int y) {
      int sum = 0;
      for (int i = 0; i < 25; ++i) sum += src.at(3 + 5 * x + i % 5, 5 + 5 * y + i / 5);
      // 167772 / 2^22 is slightly less than 1 / 25, so the mean of a flat block comes out one too
      // low: for 25 pixels of 100 the result is 99. Only the path with an executor has to match
      // this, at factor 5.
      return sum * 167772 >> 22;
    };
    EXPECT_TRUE(factor < 5 ? sameImages(parallel, serial)
                           : sameImages(parallel, greyImage(40, 8, blockMean)))
        << factor;
    EXPECT_EQ(TrackerUtil_shrinkImage(&parallel, &src, &outside, factor << 15, executor),
              RAV_INVALID_ARGUMENT);
  }
  TestImage dst(4, 4, RAV_FORMAT_UINT8), deep(203, 45, RAV_FORMAT_YUV16B444_PLANAR);
  EXPECT_EQ(TrackerUtil_shrinkImage(&dst, &src, &rect, 2 << 15, idle), RAV_INVALID_STATE);
  EXPECT_EQ(TrackerUtil_shrinkImage(&dst, &deep, &rect, 2 << 15, executor), RAV_UNSUPPORTED);
}

TEST(TrackerUtil, HalvingAlternatesBetweenTheDiagonals) {
  TestArena arena;
  TestExecutor executor(TestExecutor::kOnPel);
  Random random;
  ScopedImage dst(arena);
  const int sizes[][2] = {{5, 5}, {10, 10}, {18, 4}, {21, 7}, {66, 9}, {203, 70}, {200, 67}};
  for (const auto& size : sizes) {
    const TestImage src = TestImage::random(size[0], size[1], RAV_FORMAT_UINT8, random);
    const auto expected = [&](int x, int y) {
      // Odd columns read the 4 x 4 block mirrored, so the two diagonals lean the other way. The
      // weights 1, 2, 1 on each of them add up to 8, which the shift by 3 divides out.
      const auto at = [&](int u, int v) { return src.at(2 * x + (x % 2 ? 3 - u : u), 2 * y + v); };
      return (at(2, 0) + 2 * at(1, 1) + at(0, 2) + at(3, 1) + 2 * at(2, 2) + at(1, 3)) >> 3;
    };
    ASSERT_EQ(TrackerUtil_shrink2ForMvecDetect(&dst, &src, executor), RAV_OK);
    // The block reaches 3 pixels past its start, so each side gives size / 2 - 1 pixels: 10 gives
    // 4, the last of which reads columns 6 to 9. An image of 3 x 3 gives an empty result, not an
    // error.
    EXPECT_TRUE(sameImages(dst, greyImage(size[0] / 2 - 1, size[1] / 2 - 1, expected))) << size[0];
  }
  const TestImage tiny(3, 3, RAV_FORMAT_UINT8), colour(8, 8, RAV_FORMAT_RGB888);
  EXPECT_EQ(TrackerUtil_shrink2ForMvecDetect(&dst, &tiny, nullptr), RAV_OK);
  EXPECT_TRUE(isEmpty(dst));
  EXPECT_EQ(TrackerUtil_shrink2ForMvecDetect(&dst, &colour, nullptr), RAV_INVALID_ARGUMENT);
}

TEST(TrackerUtil, NormalisingGivesMean128AndDeviation64) {
  TestArena arena;
  // Rows have the means 100.5 and 121.5, which only the large image truncates one by one.
  const auto sample = [](int x, int y) { return 100 + x % 2 + y % 2 * 21; };
  const struct {
    int height, minDeviation, mean, deviation;
  } cases[] = {{126, 1, 111, 10}, {128, 1, 110, 18}, {126, 16, 111, 16}};
  // The exact mean is 111. At 128 rows the row means are cut to 100 and 121 first, which gives
  // 110. In the last case the minimum of 16 replaces the smaller measured deviation.
  for (const auto& c : cases) {
    TestImage image = greyImage(256, c.height, sample);
    image.env = arena;
    int32_t mean = 0, deviation = 0;
    arena.expectToSurviveEachFailedAllocation([&] {
      return TrackerUtil_normalizeImage(&image, &image, &mean, &deviation, c.minDeviation, nullptr);
    });
    EXPECT_EQ(mean, c.mean);
    EXPECT_EQ(deviation, c.deviation);
    EXPECT_TRUE(sameImages(image, greyImage(256, c.height, [&](int x, int y) {
                             // 16384 is 64 * 256, so the gain has 8 fractional bits. With mean 111
                             // and deviation 10 the gain is 1638, and a sample of 100 becomes 128
                             // + (1638 * -11 >> 8) = 128 - 71 = 57, as the shift rounds down.
                             return 128 + (16384 / c.deviation * (sample(x, y) - c.mean) >> 8);
                           })));
  }
  ScopedImage empty(arena);
  ASSERT_EQ(empty.init(0, 4, RAV_FORMAT_UINT8), RAV_OK);
  EXPECT_EQ(TrackerUtil_normalizeImage(&empty, &empty, nullptr, nullptr, 16, nullptr),
            RAV_INVALID_ARGUMENT);
}

TEST(TrackerUtil, LocalContrastTakesOutTheMeanOfAClippedWindow) {
  TestArena arena;
  Random random;
  // Some sizes are smaller than the 5 x 5 window in one direction, so that no window is ever full;
  // 5 x 5 has exactly one that is.
  const int sizes[][2] = {{1, 1}, {4, 9}, {5, 5}, {37, 3}, {257, 6}, {258, 6}, {530, 7}};
  for (const auto& size : sizes) {
    const int width = size[0], height = size[1];
    TestImage image = TestImage::random(width, height, RAV_FORMAT_UINT8, random);
    // Worked out before the call, which overwrites the image in place.
    const TestImage expected = greyImage(width, height, [&](int x, int y) {
      int sum = 0, count = 0;
      for (int v = std::max(y - 2, 0); v < std::min(y + 3, height); ++v) {
        for (int u = std::max(x - 2, 0); u < std::min(x + 3, width); ++u, ++count) {
          sum += image.at(u, v);
        }
      }
      // A full window multiplies by 2621 / 65536, slightly under 1 / 25, while a clipped one
      // divides by its real count. On a flat image of 100 the full window gives a mean of 99 and
      // the result 129, and at the border the result is 128.
      const int mean = count == 25 ? 2621 * sum >> 16 : sum / count;
      return std::clamp(image.at(x, y) - mean + 128, 0, 255);
    });
    image.env = arena;
    arena.expectToSurviveEachFailedAllocation(
        [&] { return ImageUint8_calcLocalY(&image, &image); });
    EXPECT_TRUE(sameImages(image, expected)) << width;
  }
}

}  // namespace
}  // namespace qf::test
