/*
 * Checks the search for corner points from the response image up to the finished list. Responses
 * are computed on a coarse grid, each cell of the image contributes its strongest sample, and the
 * list is then sorted by score and cut to the wanted length. A direct corner measure written here
 * serves as the reference for responses and scores alike. The search must give the same list with
 * or without threads, and it can split cells to replace those that yield nothing.
 */
#include <gtest/gtest.h>

#include "image/image_util.h"
#include "quietframe/foundation/raw_double.h"
#include "quietframe/motion.h"
#include "tests/support/executors.h"
#include "tests/support/scene.h"
#include "tests/support/test_image.h"

namespace qf::test {
namespace {

// One half in Q15. A response of 12^4 has the fourth root 12 and so scores 12 * 16384 >> 15 = 6.
constexpr int kHalf = 16384;

struct List : FeatPntList {
  List(int size, Env* arena) { EXPECT_EQ(construct_FeatPntList(this, size, arena), RAV_OK); }
  ~List() { destruct_FeatPntList(this); }

  /// The position and the score of each point.
  std::vector<std::array<int, 3>> points() const {
    std::vector<std::array<int, 3>> all;
    for (int i = 0; i < count; ++i) all.push_back({entries[i].x, entries[i].y, entries[i].score});
    return all;
  }
};

// Sums gradient products over the 4 by 4 pixels from -1 to +2, so it reads from -2 to +3 around
// the point.
int32_t harris(const TestImage& image, int px, int py) {
  int64_t xx = 0, yy = 0, xy = 0;
  for (int y = py - 1; y <= py + 2; ++y) {
    for (int x = px - 1; x <= px + 2; ++x) {
      const int gx = image.at(x + 1, y) - image.at(x - 1, y);
      const int gy = image.at(x, y + 1) - image.at(x, y - 1);
      xx += gx * gx, yy += gy * gy, xy += gx * gy;
    }
  }
  const int64_t p = xx >> 2, q = yy >> 2, r = xy >> 2;
  // The determinant less a sixteenth of the squared trace. The square is reduced modulo 2^32
  // before the shift and the result wraps to 32 bits; strong gradients exceed both, so a wider
  // calculation would give other values. Negative results become 0.
  return std::max(static_cast<int32_t>(p * q - r * r - ((p + q) * (p + q) % (1LL << 32) >> 4)), 0);
}

TEST(FeaturePoints, ResponsesAreTheWrappingHarrisMeasureInsideTheMargin) {
  TestArena arena;
  Random random;
  const TestImage image = TestImage::random(41, 30, RAV_FORMAT_UINT8, random);
  ScopedImage responses(arena);
  // Step and window. The window only sets the margin, while the measure always sums 4 by 4 pixels.
  const int cases[][2] = {{1, 2}, {2, 3}, {1, 7}, {3, 7}, {8, 7}, {2, 15}, {2, 40}};
  for (const auto& c : cases) {
    const int step = c[0], half = c[1] / 2;
    ASSERT_EQ(calcFeatImage(&responses, &image, step, c[1], RAV_FEATURE_HARRIS), RAV_OK);
    const auto inside = [&](int i, int side) {
      // The lower limit of 2 and the + 3 keep the reads inside the image when the window is small.
      // With window 40, rows would have to start at 20 but end before 10, so the whole response
      // image is zero.
      return i * step >= std::max(half, 2) && i < (side - half) / step && i * step + 3 < side;
    };
    TestImage expected(40 / step + 1, 29 / step + 1, RAV_FORMAT_INT32);
    expected.generate<int32_t>([&](int i, int j) {
      return inside(i, 41) && inside(j, 30) ? harris(image, i * step, j * step) : 0;
    });
    EXPECT_TRUE(sameImages(responses, expected)) << "step " << step << ", window " << c[1];
  }
  EXPECT_EQ(calcFeatImage(&responses, &image, 2, 7, 3), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(calcFeatImage(&responses, &image, 2, 1, RAV_FEATURE_HARRIS), RAV_INVALID_ARGUMENT);
}

TEST(FeaturePoints, ACellYieldsTheLastOfItsStrongestSamplesAndSplitsIntoQuadrants) {
  TestArena arena;
  TestImage responses(8, 4, RAV_FORMAT_INT32);
  responses.fill<int32_t>(0);
  // Samples are 2 pixels apart, so these equal maxima lie at pixels (2, 0) and (0, 6). The later
  // one in row order must win.
  responses.at<int32_t>(1, 0) = responses.at<int32_t>(0, 3) = INT32_MAX;
  responses.at<int32_t>(3, 1) = 12 * 12 * 12 * 12;
  // One below 12^4 is refused where strict is set and accepted where it is not.
  responses.at<int32_t>(3, 3) = responses.at<int32_t>(5, 1) = 12 * 12 * 12 * 12 - 1;
  List list(5, arena);
  const auto add = [&](Rect cell, int strict, int scale = kHalf) {
    return FeatPntList_addFeatPnt(&list, &cell, &responses, 2, strict, scale);
  };
  EXPECT_EQ(add({0, 0, 8, 8}, 1), 1);
  EXPECT_EQ(add({8, 0, 16, 4}, 1), RAV_INVALID_STATE);
  EXPECT_EQ(add({8, 0, 16, 3}, 0), RAV_INVALID_STATE);
  // One pixel of width holds no full step, and 18 lies beyond the 8 * 2 = 16 pixels that the
  // responses cover.
  EXPECT_EQ(add({8, 0, 9, 4}, 0), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(add({8, 0, 18, 4}, 0), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(add({9, 1, 12, 4}, 0, 1 << 30), 2);
  using Points = decltype(list.points());
  // The fourth root of INT32_MAX is 215 in whole numbers, and half of it is 107. The second point
  // was added with a far larger scale, so its score stops at 255.
  EXPECT_EQ(list.points(), (Points{{0, 6, 107}, {10, 2, 255}}));

  EXPECT_EQ(FeatPntList_div(&list, 1, &responses, 2, kHalf), RAV_INVALID_STATE);
  EXPECT_EQ(FeatPntList_div(&list, -1, &responses, 2, kHalf), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(FeatPntList_div(&list, 0, &responses, 2, kHalf), RAV_OK);
  // The quadrant with the old point keeps entry 0 and the others are appended. The fourth quadrant
  // has only the sample of 12^4 - 1 at (6, 6), which is too weak, so four points remain.
  EXPECT_EQ(list.points(), (Points{{0, 6, 107}, {10, 2, 255}, {2, 0, 107}, {6, 2, 6}}));
}

TEST(FeaturePoints, StrippingIsAStableSortByClampedScore) {
  TestArena arena;
  List list(6, arena);
  FeatPnt point{};
  for (const int score : {7, 255, -3, 1000, 7, 0}) {
    point.score = score;
    // Each call returns the new count, which becomes the x of the next point, so x records the
    // order of insertion.
    point.x = FeatPntList_add(&list, &point);
  }
  EXPECT_EQ(FeatPntList_add(&list, &point), RAV_INVALID_STATE);
  arena.expectToSurviveEachFailedAllocation([&] { return FeatPntList_strip(&list, 5); });
  // 1000 counts as 255 and stays behind the earlier 255, and -3 counts as 0 and stays ahead of the
  // later 0, which is the one cut off. The stored scores keep their unclamped values.
  EXPECT_EQ(list.points(),
            (decltype(list.points()){{1, 0, 255}, {3, 0, 1000}, {0, 0, 7}, {4, 0, 7}, {2, 0, -3}}));

  FeatPntList failed;
  EXPECT_EQ(construct_FeatPntList(&failed, INT32_MAX, arena), RAV_OUT_OF_MEMORY);
  EXPECT_EQ(failed.capacity, 0);
}

TEST(FeaturePoints, TheSearchFillsTheListCellByCellOnAnyExecutor) {
  TestArena arena;
  TestImage image(320, 240, RAV_FORMAT_UINT8);
  Scene(320, 240).render(image, {.noise = 3});
  List list(96, arena), parallel(96, arena);
  arena.expectToSurviveEachFailedAllocation(
      [&] { return calcFeatPntList(&list, &image, 96, 7, 0, kHalf, RAV_FEATURE_HARRIS); });
  ASSERT_EQ(list.count, 96);
  for (int i = 0; i < list.count; ++i) {
    const FeatPnt& point = list.entries[i];
    // Cells are 28 pixels wide, four grid steps of 7, and the last is cut at the border: x 308
    // lies in the cell from 308, which ends at 320 and not at 336.
    EXPECT_EQ(point.cell.x1, std::min(point.x / 28 * 28 + 28, 320));
    EXPECT_EQ(point.cell.y0, point.y / 28 * 28);
    EXPECT_EQ(point.x % 7 + point.y % 7, 0);
    EXPECT_EQ(point.score, isqrt(isqrt(harris(image, point.x, point.y))) / 2);
    // Scores must not rise along the list. The first point is compared with itself.
    EXPECT_GE(list.entries[std::max(i - 1, 0)].score, point.score);
  }

  const auto search = [&](const Image& in, int wanted, ParallelExecutor* executor) {
    return TrackerFeatPntList_calc(&parallel, &in, wanted, 7, 0, kHalf, RAV_FEATURE_HARRIS,
                                   executor);
  };
  EXPECT_EQ(search(image, 96, TestExecutor(TestExecutor::kThreads)), RAV_OK);
  EXPECT_EQ(parallel.points(), list.points());
  EXPECT_EQ(search(image, 96, TestExecutor(TestExecutor::kNotInitialised)), RAV_INVALID_STATE);
  EXPECT_EQ(search(image, -1, nullptr), RAV_INVALID_ARGUMENT);
  Random random;
  for (const TestImage& barren : {TestImage(64, 64, RAV_FORMAT_UINT8),
                                  TestImage::random(23, 100, RAV_FORMAT_UINT8, random)}) {
    EXPECT_EQ(search(barren, 96, nullptr), RAV_OK);
    // The list still held 96 points, so a search that finds nothing has to empty it and
    // nonetheless succeed.
    EXPECT_EQ(parallel.count, 0);
  }
}

TEST(FeaturePoints, SubdividingMakesUpForFlatCells) {
  TestArena arena;
  Random random;
  TestImage image(160, 160, RAV_FORMAT_UINT8);
  image.generate([&](int x, int y) { return x < 70 && y < 70 ? random.between(100, 160) : 130; });
  List list(50, arena);
  ASSERT_EQ(calcFeatPntList(&list, &image, 25, 7, 0, kHalf, RAV_FEATURE_HARRIS), RAV_OK);
  // With 28 pixel cells the 70 textured pixels reach into three cells each way, which allows at
  // most 3 * 3 points while cells are not split.
  EXPECT_LE(list.count, 9);
  ASSERT_EQ(calcFeatPntList(&list, &image, 25, 7, 1, kHalf, RAV_FEATURE_HARRIS), RAV_OK);
  EXPECT_EQ(list.count, 25);
}

}  // namespace
}  // namespace qf::test
