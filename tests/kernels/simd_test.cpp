#include "kernels/simd.h"

#include <gtest/gtest.h>

#include "tests/support/test_image.h"

namespace qf::test {
namespace {

TEST(Simd, TheBuildUsesRealVectors) { EXPECT_EQ(HWY_TARGET & (HWY_SCALAR | HWY_EMU128), 0); }

TEST(Simd, ARowWalkTouchesExactlyTheRowAtEveryWidth) {
  Random random;
  const Full<uint16_t> words;
  const hn::Rebind<uint8_t, Full<uint16_t>> bytes;
  for (int width = 1; width <= 140; ++width) {
    const TestImage rgb = TestImage::random(width, 1, RAV_FORMAT_RGB888, random);
    const TestImage grey = TestImage::random(width, 1, RAV_FORMAT_UINT8, random);
    TestImage pairs(width, 1, RAV_FORMAT_UINT88);
    TestImage sums(width, 1, RAV_FORMAT_UINT8);
    forEachVector(words, width, [&](int x, auto step) {
      hn::Vec<decltype(bytes)> r, g, b;
      step.loadInterleaved(bytes, rgb.plane[0] + 3 * x, r, g, b);
      step.storeInterleaved(bytes, pairs.plane[0] + 2 * x, b, r);
      step.storeNarrowed(
          hn::Add(step.loadWidened(words, grey.plane[0] + x), hn::PromoteTo(words, g)),
          sums.plane[0] + x);
    });
    transformRow(
        sums.plane[0], width, [](auto a, auto b) { return absDiff(a, b); }, sums.plane[0],
        grey.plane[0]);
    for (int x = 0; x < width; ++x) {
      ASSERT_EQ(pairs.at(2 * x, 0), rgb.at(3 * x + 2, 0));
      ASSERT_EQ(pairs.at(2 * x + 1, 0), rgb.at(3 * x, 0));
      ASSERT_EQ(sums.at(x, 0), std::min<int>(rgb.at(3 * x + 1, 0), 255 - grey.at(x, 0)));
    }
  }
}

TEST(Simd, AByteTableGivesTheEntryOfEveryIndexInEveryLane) {
  Random random;
  std::array<uint8_t, 256> entries;
  for (uint8_t& entry : entries) entry = static_cast<uint8_t>(random.next());
  const ByteTable table(entries);
  const Full<uint8_t> d;
  constexpr int kCount = static_cast<int>(hn::MaxLanes(Full<uint8_t>()));
  for (int first = 0; first < 256 + kCount; ++first) {
    uint8_t indices[kCount];
    uint8_t found[kCount];
    for (int lane = 0; lane < kCount; ++lane)
      indices[lane] = static_cast<uint8_t>(first * 7 + lane);
    hn::StoreU(table[hn::LoadU(d, indices)], d, found);
    for (int lane = 0; lane < kCount; ++lane) {
      ASSERT_EQ(found[lane], entries[indices[lane]]) << int{indices[lane]} << " in lane " << lane;
    }
  }
}

}  // namespace
}  // namespace qf::test
