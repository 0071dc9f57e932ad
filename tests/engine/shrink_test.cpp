/*
 * Checks the image shrinkers against a plain reference that averages square boxes of samples one
 * at a time. Fixed steps by 2 and 4 must match it exactly, and unfit images must give the right
 * status. For free sizes the reference is chained, and the library's own resizer finishes the
 * expected picture.
 */
#include "quietframe/engine/image_func.h"
#include "quietframe/imageproc2.h"
#include "tests/engine/frame_support.h"
#include "tests/support/executors.h"

namespace qf::test {
namespace {

// The size is the result's; source pixels past `factor` times it are ignored.
TestImage boxAverage(const TestImage& src, int factor, int width, int height, ImageFormat format) {
  TestImage dst(width, height, format);
  for (int plane = 0; plane < dst.planeCount(); ++plane) {
    const int channels = plane + 1;
    for (int y = 0; y < dst.rows(plane); ++y) {
      for (int x = 0; x < dst.rowBytes(plane) >> isDeep(format); ++x) {
        // Starting at half the divisor rounds to nearest: by 2, a box summing to 7 gives (2 + 7) /
        // 4 = 2.
        int sum = factor * factor / 2;
        for (int i = 0; i < factor * factor; ++i) {
          // With two channels and a factor of 2, x = 5 reads samples 9 and 11, the second of pairs
          // 4 and 5.
          const int pixel = x / channels * factor + i % factor;
          sum += get(src, pixel * channels + x % channels, y * factor + i / factor, plane);
        }
        put(dst, x, y, plane, sum / (factor * factor));
      }
    }
  }
  return dst;
}

TEST(Shrink, AveragesBoxesOfBothPlanes) {
  Random random;
  TestPel pel(3);
  for (const ImageFormat format : {kFrame8, kFrame10}) {
    for (const int width : {2, 6, 30, 64, 78}) {
      for (const int factor : {2, 4}) {
        const int height = 2 * random.between(1, 12);
        const TestImage src = harshImage(factor * width, factor * height, format, random);
        TestImage dst(width, height, format);
        const auto shrink = factor == 2 ? Qframe5ImageFunc_shrink2 : Qframe5ImageFunc_shrink4;
        ASSERT_EQ(shrink(pel, &dst, &src), RAV_OK);
        EXPECT_TRUE(sameImages(dst, boxAverage(src, factor, width, height, format))) << width;
      }
    }
    const TestImage src = harshImage(74, 10, format, random);
    TestImage luma(37, 5, isDeep(format) ? RAV_FORMAT_UINT16 : RAV_FORMAT_UINT8);
    ASSERT_EQ(Qframe5ImageFunc_shrink2(nullptr, &luma, &src), RAV_OK);
    EXPECT_TRUE(sameImages(luma, boxAverage(src, 2, 37, 5, luma.format)));
  }
}

TEST(Shrink, RefusesOtherFormatsAndImagesThatLackSamples) {
  TestImage frame(8, 8, kFrame8), gray(8, 8, RAV_FORMAT_UINT8);
  TestImage half(4, 4, kFrame8), quarterLuma(2, 2, RAV_FORMAT_UINT8);
  EXPECT_EQ(Qframe5ImageFunc_shrink2(nullptr, &half, &gray), RAV_UNSUPPORTED);
  // By 4, a 4 x 4 result needs 16 x 16 pixels, more than the frame's 8 x 8.
  EXPECT_EQ(Qframe5ImageFunc_shrink4(nullptr, &half, &frame), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(Qframe5ImageFunc_shrink4(nullptr, &quarterLuma, &frame), RAV_INVALID_ARGUMENT);
}

TEST(Shrink, ReachesAnySizeByBoxStepsAndAResize) {
  Random random;
  TestArena arena;
  const TestImage src = harshImage(203, 165, kFrame8, random);
  // Sizes round down to even: 165 / 4 gives 41, so 40, and below 50 / 2 gives 25, so 24.
  const TestImage quarter = boxAverage(src, 4, 50, 40, kFrame8);
  const TestImage eighth = boxAverage(quarter, 2, 24, 20, kFrame8);
  // 25 x 20 is wider than the eighth's 24, so it must come from the quarter.
  const struct {
    int width, height;
    const TestImage& resizedFrom;
  } cases[] = {{50, 40, quarter}, {24, 18, eighth}, {25, 20, quarter}, {150, 40, src}};
  for (const auto& c : cases) {
    // Copied before `dst` gets the arena, so `expected` keeps its original `env`.
    TestImage dst(c.width, c.height, kFrame8), expected(dst);
    dst.env = arena;
    ImageProc2 resizer{arena, nullptr};
    ASSERT_EQ(ImageProc2_resizeImage(&resizer, &expected, &c.resizedFrom), RAV_OK);
    arena.expectToSurviveEachFailedAllocation(
        [&] { return Qframe5ImageFunc_shrinkImage(nullptr, &dst, &src); });
    EXPECT_TRUE(sameImages(dst, expected)) << c.width;
  }
}

}  // namespace
}  // namespace qf::test
