/*
 * Checks what the filter's record promises apart from pixels: the buffer size it announces, its
 * behaviour when memory runs out, the rounding of the rectangle, the shrink levels it refuses and
 * the executors left after a new init. TestFilter constructs and destructs the record, so the
 * tests call init, the setters and the filter in between.
 */
#include <array>

#include "foundation/memory/allocate.h"
#include "tests/guidedfilter/fixtures.h"
#include "tests/support/executors.h"

namespace qf::test {
namespace {

using Sides = std::array<int, 4>;

Sides sidesOf(Rect rect) { return {rect.x0, rect.y0, rect.x1, rect.y1}; }

TEST(GuidedFilterRecord, TheBufferSizeCountsThePixelsOfEachWorkImage) {
  GuidedFilterParam param{};
  ASSERT_EQ(GuidedFilterParam_setDefault(&param), RAV_OK);
  // The default parameters must mean an epsilon map and shrink level 2, since 4000 x 3000 becomes
  // 1000 x 750 and the map's images are counted.
  const int maps = 4000 * 3000 + 1000 * 750 + ImageProc2_getBufferSize(4000, 3000, 0x40);
  for (const auto& [format, bytes] : {std::pair{RAV_FORMAT_YUV420_SEMIPLANAR, 31},
                                      {RAV_FORMAT_UINT16, 38},
                                      {RAV_FORMAT_YUV10B420_SEMIPLANAR, 18}}) {
    EXPECT_EQ(GuidedFilter_getBufferSize(4000, 3000, format, &param),
              1000 * 750 * bytes + 2 * 1000 + maps);
  }
  EXPECT_EQ(GuidedFilter_getBufferSize(INT32_MAX, INT32_MAX, RAV_FORMAT_UINT8, &param), -1);
  EXPECT_EQ(GuidedFilter_getBufferSize(64, 64, RAV_FORMAT_UINT8, nullptr), -1);
  // Level 0x100 is sized like level 0, without shrinking. Sides are rounded to even numbers, so 13
  // x 7 counts as 14 x 8.
  param = {.useEpsilonMap = 0, .numShrink = 0x100};
  EXPECT_EQ(GuidedFilter_getBufferSize(13, 7, RAV_FORMAT_UINT8, &param), 14 * 8 * 27 + 2 * 14);
  EXPECT_EQ(GuidedFilter_getBufferSize(13, 7, RAV_FORMAT_UINT16, &param), 14 * 8 * 36 + 2 * 14);
}

TEST(GuidedFilterRecord, FitsItsBufferSizeAndSurvivesEachFailedAllocation) {
  for (int i = 0; i < 6; ++i) {
    const ImageFormat format = i % 2 ? RAV_FORMAT_UINT16 : RAV_FORMAT_UINT8;
    const GuidedFilterParam param{1, i / 2};
    TestImage image(100, 80, format);
    const TestImage map(9, 9, RAV_FORMAT_UINT8);
    TestFilter filter;
    filter.arena.expectToSurviveEachFailedAllocation([&] {
      RavStatus status = GuidedFilter_init(filter, 100, 80, format, &param);
      if (status == RAV_OK) {
        status = GuidedFilter_execute_with_epsilon_map(filter, nullptr, &image, 9, &map, 41);
      }
      // Recycling also follows an init that failed halfway, so it must cope with a partly built
      // filter.
      return status | GuidedFilter_recycle(filter);
    });
    EXPECT_LE(filter.arena.peak(),
              GuidedFilter_getBufferSize(100, 80, format, &param) + 21u * kMaxBlockOverhead);
  }
}

TEST(GuidedFilterRecord, TheRectangleGrowsToWholeBlocksInsideTheImage) {
  TestFilter filter(100, 80, RAV_FORMAT_UINT8, 2);
  EXPECT_EQ(sidesOf(filter.shrunkRect), (Sides{0, 0, 25, 20}));
  // At level 2 the sides move outwards to multiples of 4: 5 to 4, 97 to 100 and -5 to -8. The
  // right side is cut to the image, while a negative left side is kept.
  const struct {
    Rect given;
    Sides rect, shrunk;
  } cases[] = {{{5, 6, 97, 79}, {4, 4, 100, 80}, {1, 1, 25, 20}},
               {{-5, 8, INT32_MAX, 9}, {-8, 8, 100, 12}, {-2, 2, 25, 3}}};
  for (const auto& c : cases) {
    ASSERT_EQ(GuidedFilter_setRect(filter, &c.given), RAV_OK);
    EXPECT_EQ(sidesOf(filter.rect), c.rect);
    EXPECT_EQ(sidesOf(filter.shrunkRect), c.shrunk);
  }
  ASSERT_EQ(GuidedFilter_setRect(filter, nullptr), RAV_OK);
  EXPECT_EQ(sidesOf(filter.rect), Sides{});
}

TEST(GuidedFilterRecord, AShrinkLevelAboveTwoIsRefused) {
  TestFilter filter;
  TestImage image(64, 64, RAV_FORMAT_UINT8);
  const Rect all{0, 0, 64, 64};
  for (const int level : {3, 31, 33, 255}) {
    const GuidedFilterParam param{1, level};
    EXPECT_EQ(GuidedFilter_init(filter, 64, 64, image.format, &param), RAV_INVALID_ARGUMENT);
    // The record is used on after its init was refused, so these calls must still return a status.
    EXPECT_EQ(GuidedFilter_execute(filter, nullptr, &image, 9, 41), RAV_INVALID_ARGUMENT);
    GuidedFilter_setRect(filter, &all);
    // From 32 on the rectangle is rounded to nothing.
    EXPECT_EQ(GuidedFilter_execute_second_step(filter, nullptr, &image, 9, 41),
              level < 32 ? RAV_UNSUPPORTED : RAV_INVALID_ARGUMENT);
  }
}

TEST(GuidedFilterRecord, InitTakesThePelFromTheResizerOnly) {
  TestPel workers(2);
  Pel* pel = workers;
  TestFilter filter(16, 16, RAV_FORMAT_UINT8, 1, pel);
  EXPECT_EQ(filter.imageProc.pel, pel);
  // The settings are the record's own param, so init must not clear them before reading. Half of
  // 14 x 13 is 7 x 6 blocks, and 7 is rounded up to 8.
  ASSERT_EQ(GuidedFilter_init(filter, 14, 13, RAV_FORMAT_UINT8, &filter.param), RAV_OK);
  EXPECT_EQ(filter.coeff.width, 8);
  EXPECT_EQ(filter.coeff.height, 6);
  EXPECT_EQ(filter.pel, pel);
  EXPECT_EQ(filter.coeff.pel, pel);
  // To have the resizer on workers again, GuidedFilter_setPel must follow a repeated init.
  EXPECT_EQ(filter.imageProc.pel, nullptr);
}

}  // namespace
}  // namespace qf::test
