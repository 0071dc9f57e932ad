// The filters and images that the guided filter's tests share.
#pragma once

#include "quietframe/guidedfilter.h"
#include "tests/guidedfilter/model.h"
#include "tests/support/arena.h"

namespace qf::test {

/// A filter with an arena of its own. It converts to GuidedFilter*.
struct TestFilter : GuidedFilter {
  TestArena arena{4 << 20};

  TestFilter() { EXPECT_EQ(construct_GuidedFilter(this, arena), RAV_OK); }
  TestFilter(int maxWidth, int maxHeight, ImageFormat format, int shrink, Pel* executor = nullptr)
      : TestFilter() {
    const GuidedFilterParam settings{1, shrink};
    EXPECT_EQ(GuidedFilter_init(this, maxWidth, maxHeight, format, &settings), RAV_OK);
    EXPECT_EQ(GuidedFilter_setPel(this, executor), RAV_OK);
  }
  ~TestFilter() { EXPECT_EQ(destruct_GuidedFilter(this), RAV_OK); }

  operator GuidedFilter*() { return this; }
};

constexpr int maxOf(ImageFormat format) { return format == RAV_FORMAT_UINT16 ? 1023 : 255; }

/// Patches of white, of black, of flat grey, of faint noise and of full noise.
inline TestImage patchwork(int width, int height, ImageFormat format, Random& random) {
  const int max = maxOf(format);
  TestImage image = TestImage::random(width, height, format, random);
  model::gridOf(width, height, [&](int x, int y) {
    const int values[] = {max, 0, max / 3, max - random.between(0, max / 20),
                          random.between(0, max)};
    return values[(x / 23 + 3 * (y / 17) + width) % 5];
  }).writeTo(image);
  return image;
}

}  // namespace qf::test
