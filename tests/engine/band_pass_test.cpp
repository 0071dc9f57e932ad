// The sharpness score and the sharpening.
#include <cstdlib>
#include <vector>

#include "quietframe/engine/image_func.h"
#include "tests/engine/frame_support.h"
#include "tests/support/executors.h"
#include "tests/support/guarded_image.h"

namespace qf::test {
namespace {

using Taps = std::vector<uint16_t>;

// Taps are Q15 weights, so 32768 stands for one. Callers here pass an odd count, which leaves a
// middle tap for blurAt to centre on.
Taps tapsOf(int count, double sigma) {
  Taps taps(count);
  Qframe5ImageFunc_makeGaussKernelQ15(taps.data(), count, sigma);
  return taps;
}

/// The horizontal pass drops `shift` bits.
int blurAt(const TestImage& image, int x, int y, const Taps& taps, int shift) {
  // Seven taps give a radius of 3 and five a radius of 2.
  const int radius = static_cast<int>(taps.size()) / 2;
  const auto across = [&](int row) {
    // Starting at half the divisor rounds to nearest. A flat 8-bit area of 200 gives (32768 * 200
    // + 512) >> 10 = 6400, which is 200 with five fractional bits.
    int sum = 1 << (shift - 1);
    for (int k = -radius; k <= radius; ++k) sum += taps[radius + k] * getClamped(image, x + k, row);
    return sum >> shift;
  };
  // The middle tap and each symmetric pair are rounded on their own, not once at the end. The
  // tests compare exact values, so merging these roundings would shift expectations by a unit here
  // and there.
  int sum = (taps[radius] * across(y) + 16384) >> 15;
  for (int k = 1; k <= radius; ++k) {
    sum += (taps[radius + k] * (across(y - k) + across(y + k)) + 16384) >> 15;
  }
  return sum;
}

TEST(GaussTaps, AreAtLeastOneAndSumToOne) {
  EXPECT_EQ(tapsOf(7, 1.0), (Taps{145, 1770, 7931, 13076, 7931, 1770, 145}));
  EXPECT_EQ(tapsOf(7, 1.4142135623730951), (Taps{986, 3440, 7283, 9350, 7283, 3440, 986}));
  // So narrow a bell would round its outer taps to 0. Each is held at 1 and the middle one pays
  // for the six: 32768 - 6 = 32762.
  EXPECT_EQ(tapsOf(7, 0.2), (Taps{1, 1, 1, 32762, 1, 1, 1}));
  EXPECT_EQ(tapsOf(5, 1.0), (Taps{1785, 8002, 13194, 8002, 1785}));
  EXPECT_EQ(tapsOf(5, 0.6), (Taps{84, 5424, 21752, 5424, 84}));
  // A zero sigma is accepted, though the bell's formula would divide by it, and gives the
  // narrowest kernel: 32768 - 4 = 32764.
  EXPECT_EQ(tapsOf(5, 0.0), (Taps{1, 1, 32764, 1, 1}));
}

TEST(BlurScore, SumsTheDifferenceOfTwoBlursWithAnyNumberOfWorkers) {
  // Seven columns is the least width the score accepts. The sizes also cover a single row, where
  // the whole vertical reach falls outside the frame, and more workers than columns.
  const struct {
    int width, height, workers;
    double wide, narrow;
  } cases[] = {
      {7, 1, 0, 1.41, 1.0}, {33, 4, 2, 9.0, 0.2}, {64, 23, 1, 1.41, 1.0}, {9, 90, 17, 2, 1}};
  Random random;
  for (const ImageFormat format : {kFrame8, kFrame10, ImageFormat{RAV_FORMAT_UINT16}}) {
    for (const auto& c : cases) {
      TestArena arena(1 << 20);
      TestImage image = harshImage(c.width, c.height, format, random);
      image.env = arena;
      const Taps wide = tapsOf(7, c.wide), narrow = tapsOf(7, c.narrow);
      // Deep samples drop two more bits, so both depths reach the vertical pass in a similar
      // range: 255 becomes 8160 and a 10-bit 1023 becomes 8184.
      const int shift = isDeep(format) ? 12 : 10;
      int expected = 0;
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
          expected +=
              std::abs(blurAt(image, x, y, wide, shift) - blurAt(image, x, y, narrow, shift));
        }
      }
      // A sum of absolute differences cannot be negative, so -1 shows a score that was not
      // written.
      int32_t score = -1;
      ASSERT_EQ(Qframe5ImageFunc_evalBlur(TestPel(c.workers), &score, &image, c.wide, c.narrow),
                RAV_OK);
      EXPECT_EQ(score, expected) << c.width;
      // The limit grows with width and workers but not with height, so a buffer for the whole
      // frame would break it on tall images. Zero workers still need the memory of one.
      EXPECT_LE(arena.peak(), 200u * c.width * std::max(c.workers, 1));
    }
  }
}

TEST(BlurScore, FailuresReachTheCallerAndLeaveTheScore) {
  TestPel pel(2);
  TestArena arena;
  // Six columns is one short of the seven taps, and the second image has no rows at all.
  TestImage narrow(6, 9, kFrame8), flat(9, 0, kFrame8), rgb(9, 9, RAV_FORMAT_RGB888);
  int32_t score = 77;
  EXPECT_EQ(Qframe5ImageFunc_evalBlur(pel, &score, &narrow, 2, 1), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(Qframe5ImageFunc_evalBlur(pel, &score, &flat, 2, 1), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(Qframe5ImageFunc_evalBlur(pel, &score, &rgb, 2, 1), RAV_UNSUPPORTED);
  // Checked before the allocation failures below, whose runs may write the score.
  EXPECT_EQ(score, 77);
  TestImage gray(9, 9, RAV_FORMAT_UINT8);
  gray.env = arena;
  arena.expectToSurviveEachFailedAllocation(
      [&] { return Qframe5ImageFunc_evalBlur(pel, &score, &gray, 2, 1); });
}

// One set of parameters drives both the call under test and its exact reference, so the two cannot
// drift apart.
struct Sharpening {
  int width, height, workers;
  double wide, narrow;
  int level;
  double threshold;

  RavStatus run(Image* dst, const Image* src) const {
    return Qframe5ImageFunc_unsharp5x5(TestPel(workers), dst, src, wide, narrow, level, threshold);
  }

  // Needs two distinct images, because blurAt reads neighbours that an in-place loop would already
  // have overwritten. Just plane 0 is written; the chroma of dst stays as it was.
  void model(TestImage& dst, const TestImage& src) const {
    const Taps wideTaps = tapsOf(5, wide), narrowTaps = tapsOf(5, narrow);
    // The threshold is held in eighths of a sample, as t is below: 0.5 becomes 4.
    const auto coring = static_cast<int64_t>(threshold * 8);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Both depths drop 10 bits here, unlike in the score, so the detail is in 1/32 of a
        // sample.
        const int64_t detail = blurAt(src, x, y, narrowTaps, 10) - blurAt(src, x, y, wideTaps, 10);
        // Level 256 adds the detail once. A detail of 2 samples is 64, and level 900 makes it (32
        // * 64 * 900 + 16384) >> 15 = 56 eighths, or 7 samples. At level 10000 the product can
        // pass 32 bits, hence int64_t.
        const int64_t t = (32 * detail * level + 16384) >> 15;
        // Amplified detail within the coring vanishes and the rest shrinks by it, so there is no
        // jump at the threshold. With sample 100, t = 56 and coring 4, v is 800 + 4 + 52 = 856,
        // which gives 107.
        const int64_t v = 8 * get(src, x, y) + 4 + t - std::clamp(t, -coring, coring);
        put(dst, x, y, 0,
            static_cast<int>(std::clamp<int64_t>(v >> 3, 0, maxSampleOf(src.format))));
      }
    }
  }
};

TEST(Unsharp, AddsTheCoredDetailToTheLumaInPlaceOrNot) {
  // Level 0 must return the source luma, and negative levels soften. At the 16-bit limit, 32 *
  // 1023 = 32736 still fits a signed number while 32 * 1024 = 32768 does not.
  const Sharpening cases[] = {{7, 1, 0, 0.6, 0.2, 900, 0},
                              {45, 13, 3, 0.6, 0.2, 900, 0.5},
                              {64, 31, 1, 1.5, 0.7, 256, 3},
                              {33, 7, 2, 9, 0.1, 10000, 255},
                              {71, 9, 1, 0.9, 0.8, 10000, 0.0},
                              {9, 5, 0, 0.6, 0.2, 0, 0},
                              // Either side of the levels whose amplification fits 16 bits.
                              {40, 6, 1, 9, 0.1, 1023, 0},
                              {40, 6, 2, 9, 0.1, 1024, 0},
                              {40, 6, 0, 9, 0.1, -1023, 0.5},
                              {40, 6, 1, 9, 0.1, -1024, 0}};
  Random random;
  for (const ImageFormat format : {kFrame8, kFrame10}) {
    for (const auto makeImage : {harshImage, mildImage}) {
      for (const Sharpening& c : cases) {
        TestArena arena(1 << 20);
        TestImage src = makeImage(c.width, c.height, format, random);
        // Each expectation starts as a copy of the image its run will write, since the model fills
        // in luma alone.
        TestImage dst(c.width, c.height, format), expected(dst), expectedInPlace(src);
        c.model(expected, src);
        c.model(expectedInPlace, src);
        dst.env = src.env = arena;
        ASSERT_EQ(c.run(&dst, &src), RAV_OK);
        EXPECT_TRUE(sameImages(dst, expected)) << c.width;
        // The in-place run comes last because it destroys the source that the first run and both
        // models read.
        ASSERT_EQ(c.run(&src, &src), RAV_OK);
        EXPECT_TRUE(sameImages(src, expectedInPlace)) << c.width;
        EXPECT_LE(arena.peak(), 200u * c.width * std::max(c.workers, 1));
      }
    }
  }
}

TEST(Unsharp, TouchesNoSampleBeyondTheFramesRows) {
  // Frames whose planes end where their pages do, at widths that end the rows anywhere in a vector.
  Random random;
  for (const ImageFormat format : {kFrame8, kFrame10}) {
    for (const int width : {8, 9, 23, 40, 71}) {
      SCOPED_TRACE(width);
      const Sharpening c{width, 5, 2, 0.6, 0.2, 900, 0.5};
      TestArena arena(1 << 20);
      const TestImage src = harshImage(width, c.height, format, random);
      TestImage expected(width, c.height, format), expectedInPlace(src);
      c.model(expected, src);
      c.model(expectedInPlace, src);
      GuardedImage from(src), to(TestImage(width, c.height, format)), inPlace(src);
      (&to)->env = (&from)->env = (&inPlace)->env = arena;
      ASSERT_EQ(c.run(&to, &from), RAV_OK);
      EXPECT_TRUE(sameImages(*&to, expected));
      ASSERT_EQ(c.run(&inPlace, &inPlace), RAV_OK);
      EXPECT_TRUE(sameImages(*&inPlace, expectedInPlace));
    }
  }
}

TEST(Unsharp, FailuresReachTheCaller) {
  // The zero size does no harm: run() never reads it, only model() does.
  const Sharpening sharpening{0, 0, 2, 0.6, 0.2, 900, 0};
  TestImage narrow(6, 9, kFrame8), packed(12, 8, RAV_FORMAT_YUV10B_PACKED_LE_420S);
  TestImage frame(9, 9, kFrame8);
  EXPECT_EQ(sharpening.run(&narrow, &narrow), RAV_INVALID_ARGUMENT);
  // The source is too narrow and also differs in size from the destination.
  EXPECT_EQ(sharpening.run(&frame, &narrow), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(sharpening.run(&packed, &packed), RAV_UNSUPPORTED);
  TestArena arena;
  frame.env = arena;
  // Repeated runs sharpen the same frame again and again, which is fine as just the status is
  // returned.
  arena.expectToSurviveEachFailedAllocation([&] { return sharpening.run(&frame, &frame); });
}

}  // namespace
}  // namespace qf::test
