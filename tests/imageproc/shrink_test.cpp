/*
 * Checks area averaging, where a destination pixel is the weighted mean of the source rectangle it
 * covers, and the separate 2 x 2 halving. weightsBetween splits one axis of that rectangle into
 * weights of 1/256 pixel, and areaMean multiplies the two axes, sums and rounds. RGB does not
 * follow this model: it averages whole blocks and ignores leftover columns and rows. A ramp and
 * extreme samples check results without it.
 */
#include <cmath>
#include <map>

#include "tests/imageproc/test_proc.h"

namespace qf::test {
namespace {

/// The weight of each source column or row between two Q15 positions.
std::map<int, int64_t> weightsBetween(int64_t start, int64_t end) {
  const int first = int(start >> 15), last = int(end >> 15);
  // Inside a single source pixel the weight is 256 whatever the covered part, as it is divided out
  // again.
  if (first == last) return {{first, 256}};
  // The first pixel counts from `start` to its end, the last from its beginning to `end`.
  // Positions 0 to 40959 give pixel 0 the weight 256 and pixel 1 the weight 63.
  std::map<int, int64_t> weights{{first, 256 - ((start >> 7) & 255)}, {last, (end >> 7) & 255}};
  for (int i = first + 1; i < last; ++i) weights[i] = 256;
  return weights;
}

/// The mean that pixel (x, y) of dw x dh takes from the sw x sh of `sampleAt`.
double areaMean(bool real, int x, int y, int dw, int dh, int64_t sw, int64_t sh,
                const std::function<double(int, int)>& sampleAt) {
  // The - 1 keeps the last end below sw * 32768, so the last column read is at most sw - 1.
  // Columns add up this truncated step, whereas row bounds are divided out afresh for each row.
  const int64_t step = (sw * 32768 - 1) / dw;
  const auto columns = weightsBetween(x * step, (x + 1) * step);
  double sum = 0;
  int64_t exactSum = 0, total = 0;
  // Row 0 has to start at 0: with dh = 1 the formula would give -1, which lies in row -1.
  for (const auto& [j, wy] :
       weightsBetween(y ? (y * sh * 32768 - 1) / dh : 0, ((y + 1) * sh * 32768 - 1) / dh)) {
    for (const auto& [i, wx] : columns) {
      sum += sampleAt(i, j) * double(wx * wy);
      exactSum += int64_t(sampleAt(i, j)) * wx * wy;
      total += wx * wy;
    }
  }
  if (real) return sum / double(total);
  // Footprints up to about 128 source pixels multiply by a truncated Q30 reciprocal instead of
  // dividing, so results can differ from the exact mean in their rounding.
  if (255 * total < 1LL << 31) return double((exactSum * (0x40000000 / total) + 0x20000000) >> 30);
  const int64_t rounded = exactSum + total / 2;
  // Integer division truncates toward zero, so negative sums are turned around to round down: -1 /
  // 4 has to give -1, not 0.
  return double(rounded >= 0 ? rounded / total : -((total - 1 - rounded) / total));
}

TEST(Shrink, EveryPixelIsTheMeanOfItsFootprint) {
  const int sizes[][4] = {{1, 1, 1, 1},     {5, 5, 4, 4},      {40, 20, 20, 10},
                          {37, 41, 11, 35}, {16, 9, 16, 4},    {50, 25, 4, 2},
                          {45, 35, 4, 3},   {2100, 4, 701, 2}, {4500, 2, 2, 1}};
  const std::pair<ImageFormat, ImageFormat> pairs[] = {{kU8, kU8},      {kU8, kYvu},  {kYuv, kYuv},
                                                       {kYvu, kYvu},    {kU16, kU16}, {kI32, kI32},
                                                       {kFloat, kFloat}};
  EveryExecutor executors;
  Random random;
  for (const auto& [to, from] : pairs) {
    for (const auto& size : sizes) {
      TestImage src = randomSamples(size[0], size[1], from, random);
      // Quarters add up exactly in any order.
      if (from == kFloat) {
        src.generate<float>([&](int, int) { return random.between(-4000, 4000) / 4.0; });
      }
      const int dw = size[2], dh = size[3];
      TestImage expected(dw, dh, to);
      for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) {
          setSample(expected, x, y,
                    areaMean(to == kFloat, x, y, dw, dh, src.width, src.height,
                             [&](int i, int j) { return sampleAt(src, i, j); }));
          // Chroma has only dw / 2 pairs and dh / 2 rows; an odd last column keeps its fill. The
          // test also keeps areaMean from dividing by a zero size.
          if (expected.planeCount() == 1 || x >= (dw & ~1) || y >= dh / 2) continue;
          // `x` counts bytes here: x / 2 is the pair and x % 2 the component, and each component
          // is averaged by itself.
          expected.at(x, y, 1) =
              uint8_t(areaMean(false, x / 2, y, dw / 2, dh / 2, src.width / 2, src.height / 2,
                               [&](int i, int j) { return src.at(2 * i + x % 2, j, 1); }));
        }
      }
      executors.expect(expected, [&](ImageProc* proc, Image* dst) {
        return ImageProc_shrinkImage(proc, dst, &src);
      });
    }
  }
}

TEST(Shrink, AKnownRampGivesItsBlockMeans) {
  TestImage src(6, 6, kU8), dst(2, 2, kU8), expected(2, 2, kU8);
  src.generate([](int x, int y) { return 10 * x + y; });
  // Block (0, 0) covers x and y from 0 to 2, with the mean 10 * 1 + 1 = 11.
  expected.generate([](int x, int y) { return 11 + 30 * x + 3 * y; });
  EXPECT_EQ(ImageProc_shrinkImage(TestProc(), &dst, &src), RAV_OK);
  EXPECT_TRUE(sameImages(dst, expected));
}

TEST(Shrink, ExtremeSamplesSurviveAHugeFootprint) {
  const std::pair<ImageFormat, double> cases[] = {
      {kU8, 255}, {kU16, 65535}, {kI32, INT32_MAX}, {kI32, INT32_MIN}};
  for (const auto& [format, value] : cases) {
    TestImage src(300, 300, format), dst(1, 1, format);
    // The weights of 90000 samples add up to 5.9e9, past 32 bits, and times INT32_MAX that makes
    // 1.27e19, past a signed 64-bit sum too.
    for (int i = 0; i < 300 * 300; ++i) setSample(src, i % 300, i / 300, value);
    EXPECT_EQ(ImageProc_shrinkImage(TestProc(), &dst, &src), RAV_OK);
    EXPECT_EQ(sampleAt(dst, 0, 0), value);
  }
}

TEST(Shrink, RgbAveragesWholeBlocksAndDropsTheRest) {
  Random random;
  const TestImage src = TestImage::random(23, 11, kBgr, random);
  TestImage expected(7, 5, kBgr);
  expected.generate([&](int x, int y) {
    int sum = 0;
    // From 23 x 11 to 7 x 5 a block is 3 x 2 pixels; columns 21 and 22 and row 10 are not read.
    // Byte x = 4 is channel 1 of pixel 1, and i = 5 takes byte 16 of the lower row.
    for (int i = 0; i < 6; ++i) sum += src.at(3 * (x / 3 * 3 + i % 3) + x % 3, 2 * y + i / 3);
    // The reciprocal 5461 is slightly low, yet a flat 255 survives: 1530 * 5461 + 16384 is
    // 8371714, and >> 15 gives 255.
    return (sum * (32768 / 6) + 16384) >> 15;
  });
  EveryExecutor().expect(expected, [&](ImageProc* proc, Image* dst) {
    return ImageProc_shrinkImage(proc, dst, &src);
  });
}

TEST(Shrink, HalvingAveragesTheLumaAndPicksTheChroma) {
  EveryExecutor executors;
  Random random;
  for (const auto& [width, height] : {std::pair{1, 1}, {2, 2}, {71, 13}}) {
    const TestImage src = TestImage::random(2 * width, 2 * height, kYuv, random);
    TestImage expected(width, height, kYvu);
    expected.generate([&](int x, int y) {
      const uint8_t* upper = &src.at(2 * x, 2 * y);
      const uint8_t* lower = &src.at(2 * x, 2 * y + 1);
      // Halving truncates the mean, without the rounding of the area average.
      return (upper[0] + upper[1] + lower[0] + lower[1]) >> 2;
    });
    // Every second pair of every second row is taken: byte 3 comes from byte 5. The two bytes keep
    // their order although the destination is kYvu.
    expected.generate([&](int x, int y) { return src.at(x / 2 * 4 + x % 2, 2 * y, 1); }, 1);
    executors.expect(
        expected, [&](ImageProc* proc, Image* dst) { return ImageProc_shrink2(proc, dst, &src); });
  }
}

TEST(Shrink, ReportsWhatItCannotDo) {
  // Both functions share one signature, so a case can name the one it calls. An empty destination
  // is an error for kU8 but not for kRgb, and the two differ on kYuv against kYvu, which the
  // halving test accepts.
  const struct {
    decltype(&ImageProc_shrink2) shrink;
    TestImage dst, src;
    RavStatus status;
  } cases[] = {
      {ImageProc_shrinkImage, {2, 2, kU16}, {4, 4, kU8}, RAV_FAILED},
      {ImageProc_shrinkImage, {2, 2, kYuv}, {4, 4, kYvu}, RAV_FAILED},
      {ImageProc_shrinkImage, {5, 2, kU8}, {4, 4, kU8}, RAV_INVALID_ARGUMENT},
      {ImageProc_shrinkImage, {2, 5, kRgb}, {4, 4, kRgb}, RAV_INVALID_ARGUMENT},
      {ImageProc_shrinkImage, {0, 2, kU8}, {4, 4, kU8}, RAV_INVALID_ARGUMENT},
      {ImageProc_shrinkImage, {2, 0, kRgb}, {4, 4, kRgb}, RAV_OK},
      {ImageProc_shrink2, {2, 2, kYuv}, {4, 4, kU8}, RAV_FAILED},
      {ImageProc_shrink2, {2, 2, kU8}, {4, 4, kYuv}, RAV_INVALID_ARGUMENT},
      {ImageProc_shrink2, {3, 2, kYuv}, {5, 4, kYuv}, RAV_INVALID_ARGUMENT},
  };
  TestProc proc;
  for (const auto& c : cases) {
    TestImage dst = c.dst;
    EXPECT_EQ(c.shrink(proc, &dst, &c.src), c.status) << "case " << &c - cases;
    // Also checked for the RAV_OK case, whose destination has no rows.
    EXPECT_TRUE(isUntouched(dst));
  }
}

}  // namespace
}  // namespace qf::test
