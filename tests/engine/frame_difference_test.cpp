/*
 * Checks Qframe5ImageFunc_diff against a per-pixel formula on noise of both depths, from one
 * column wide upwards, and then the arguments it refuses.
 */
#include <cstdlib>

#include "quietframe/engine/image_func.h"
#include "tests/engine/frame_support.h"
#include "tests/support/executors.h"

namespace qf::test {
namespace {

TEST(FrameDifference, WeighsLumaTwiceAndRepeatsAnOddLastColumn) {
  Random random;
  TestPel pel(2);
  for (const ImageFormat format : {kFrame8, kFrame10}) {
    for (const int width : {1, 2, 7, 32, 33, 70}) {
      const int height = 1 + width % 13;
      const TestImage a = mildImage(width, height, format, random);
      const TestImage b = harshImage(width, height, format, random);
      TestImage map(width, height, RAV_FORMAT_UINT8), expected(map);
      expected.generate([&](int x, int y) {
        // The last column of an odd width repeats its left neighbour, so at width 7 column 6
        // equals column 5. Width 1 has no neighbour and keeps column 0.
        if (x > 0 && x == width - 1 && width % 2 == 1) --x;
        const auto apart = [&](int column, int row, int plane) {
          return std::abs(get(a, column, row, plane) - get(b, column, row, plane));
        };
        const int sum = 2 * apart(x, y, 0) + apart(x & ~1, y / 2, 1) + apart(x | 1, y / 2, 1);
        // 10-bit sums are brought to the 8-bit scale before the cap: 600 becomes 150, while 2000
        // becomes 500 and then 255.
        return std::min(isDeep(format) ? sum >> 2 : sum, 255);
      });
      ASSERT_EQ(Qframe5ImageFunc_diff(pel, &map, &a, &b), RAV_OK);
      EXPECT_TRUE(sameImages(map, expected)) << width;
    }
  }
}

TEST(FrameDifference, RefusesOtherFormatsAndSmallerFrames) {
  TestImage map(8, 8, RAV_FORMAT_UINT8), frame(8, 8, kFrame8), lower(8, 6, kFrame8);
  EXPECT_EQ(Qframe5ImageFunc_diff(nullptr, &map, &map, &frame), RAV_UNSUPPORTED);
  EXPECT_EQ(Qframe5ImageFunc_diff(nullptr, &map, &frame, &lower), RAV_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace qf::test
