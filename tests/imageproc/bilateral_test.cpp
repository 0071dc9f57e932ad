/*
 * Checks the cross bilateral filters against a layered model. The model takes evenly spaced levels
 * of the guide, weights the input by how near the guide is to each level, smooths that layer with
 * box sums and interpolates between layers. expectLayers does this once for the values and once
 * for ones, then divides. exactSum works on pixels and blockSum on 4x4 blocks that are enlarged
 * again. Further tests cover edges in the guide, pixels without weight and the variants that work
 * on a shrunken image.
 */
#include "quietframe/foundation/raw_double.h"
#include "tests/imageproc/filter_model.h"

namespace qf::test {
namespace {

// A fraction of the image size in units of 1/32768, about 0.21.
constexpr int kRatio = 7000;
constexpr float kSigma = 24;

// A Gaussian scaled to 255: distance 0 gives 255 and distance 24, one sigma, about 154.7.
double rangeWeight(double distance) {
  return 255 * RawDouble_exp(-(distance * distance * (1 / (2 * kSigma * kSigma))));
}

Grid boxSummed(const Grid& layer, double imageSize, int passes) {
  TestImage image(layer.width(), layer.height(), kFloat);
  image.generate<float>(layer);
  TestProc proc;
  for (int pass = 0; pass < passes; ++pass) {
    // The window must be odd, hence the `| 1`. A 26x15 image has size 19, and 19 * 7000 >> 15 = 4
    // gives a window of 5. The sums are never normalised, since the same factor appears in the
    // weights and cancels.
    ImageProc_boxSum(proc, &image, &image, (1 + (int(imageSize) * kRatio >> 15)) | 1);
  }
  return Grid(image);
}

/// The sum over all levels of a tent around the level times `layerOf(level)`.
Grid sumOfLayers(const Grid& guide, int spacing, float floor,
                 const std::function<Grid(int)>& layerOf) {
  Grid sum = guide.map([](int, int) { return 0; });
  for (int level = 0; level <= 256; level += spacing) {
    const Grid layer = layerOf(level);
    sum = sum.map([&](int x, int y) {
      // With spacing 32, a guide of 40 takes 24 parts of level 32 and 8 of level 64. Other levels
      // get `floor`, so a floor of 0 removes them.
      const float tent = std::max<float>(spacing - std::abs(guide(x, y) - level), floor);
      return float(sum(x, y)) + tent * float(layer(x, y));
    });
  }
  return sum;
}

Grid exactSum(const Grid& values, const Grid& guide) {
  return sumOfLayers(guide, 32, 1e-9f, [&](int level) {
    const Grid layer = values.map([&](int x, int y) {
      // The small addend keeps weights above zero however far the guide is from the level, so the
      // later division is defined.
      return float(1e-9 + rangeWeight(guide(x, y) - level)) * float(values(x, y));
    });
    return boxSummed(layer, std::sqrt(values.width() * values.height()), 2);
  });
}

Grid enlarged(const Grid& blocks, const Grid& like) {
  const auto mix = [](float a, float b, int phase) {
    // Block centres lie between pixels, so the four phases use 7/8, 5/8, 3/8 and 1/8 of the nearer
    // side's block `a`.
    return a * ((7 - 2 * phase) / 8.0f) + b * ((1 + 2 * phase) / 8.0f);
  };
  return like.map([&](int x, int y) -> double {
    const int left = (x - 2) / 4;
    const int top = (y - 2) / 4;
    // Pixels are interpolated in groups of four that must fit in the image, and at the bottom must
    // end two rows earlier; the remaining border copies its own block.
    if (x < 2 || y < 2 || 4 * left + 6 > like.width() || 4 * top + 6 > like.height() - 2) {
      return blocks(x / 4, y / 4);
    }
    const auto column = [&](int i) { return mix(blocks(i, top), blocks(i, top + 1), (y - 2) % 4); };
    return mix(column(left), column(left + 1), (x - 2) % 4);
  });
}

Grid blockSum(const Grid& values, const Grid& guide) {
  const Size size{(values.width() + 3) / 4, (values.height() + 3) / 4};
  return sumOfLayers(guide, 42, 0, [&](int level) {
    const Grid blocks(size, [&](int blockX, int blockY) {
      // Blocks beyond the last multiple of four use their left column four times and skip the
      // rounding below. With 26 columns there are 7 blocks, and blocks 4 to 6 are treated this
      // way.
      const bool whole = blockX < size.width / 4 * 4;
      double sum = 0;
      for (int i = 0; i < 16; ++i) {
        const int x = 4 * blockX + (whole ? i % 4 : 0);
        const int y = 4 * blockY + i / 4;
        const int d = std::abs(guide(x, y) - level);
        // Interpolates between truncated weights at multiples of 8, scaled by 8. For d = 20 this
        // is 4 * 204 + 4 * 154 = 1432, which the next line reduces to 45 with rounding and 44
        // without.
        const int weight =
            (8 - d % 8) * int(rangeWeight(d / 8 * 8)) + d % 8 * int(rangeWeight(d / 8 * 8 + 8));
        sum += (weight + (whole ? 16 : 0)) / 32 * values(x, y);
      }
      return sum;
    });
    return enlarged(boxSummed(blocks, std::hypot(size.width, size.height), 6), values);
  });
}

void expectLayers(decltype(ImageProc_CrossBilateral)* filter,
                  Grid (*sumOf)(const Grid&, const Grid&)) {
  Random random;
  FilterCheck check;
  for (const Size size : {Size{1, 1}, {5, 3}, {14, 9}, {26, 15}}) {
    SCOPED_TRACE(size);
    const TestImage guide = TestImage::random(size.width, size.height, kU8, random);
    const auto run = [&](ImageProc* proc, Image* dst, const Image* src) {
      return filter(proc, dst, src, &guide, kRatio, kSigma);
    };
    check(TestImage::random(size.width, size.height, kU8, random), kU8, run, [&](const Grid& in) {
      const Grid values = sumOf(in, Grid(guide));
      const Grid weights = sumOf(in.map([](int, int) { return 1; }), Grid(guide));
      return in.map([&](int x, int y) {
        // Where no level contributes there is nothing to divide by, and the input pixel is kept.
        return weights(x, y) > 0 ? toByte(float(values(x, y)) / float(weights(x, y))) : in(x, y);
      });
    });
  }
}

TEST(CrossBilateral, InterpolatesBetweenSmoothedLayers) {
  expectLayers(ImageProc_CrossBilateral, exactSum);
}

TEST(CrossBilateral, FastOneEnlargesLayersOfBlocks) {
  expectLayers(ImageProc_fastCrossBilateral, blockSum);
}

TEST(CrossBilateral, SmoothsWithinTheHalvesOfAGuide) {
  Random random;
  TestImage guide(48, 32, kU8);
  TestImage src = guide;
  // The guide's halves are too far apart to mix at sigma 10; if they did, pixels near column 24
  // would drift from 60 or 180 towards the middle.
  guide.generate([](int x, int) { return x < 24 ? 0 : 255; });
  src.generate([&](int x, int) { return (x < 24 ? 60 : 180) + random.between(-20, 20); });
  TestProc proc;
  for (const auto filter : {ImageProc_CrossBilateral, ImageProc_fastCrossBilateral}) {
    TestImage dst(48, 32, kU8);
    EXPECT_EQ(filter(proc, &dst, &src, &guide, kRatio, 10), RAV_OK);
    Grid(dst).forEach([](int x, int, double value) { ASSERT_NEAR(value, x < 24 ? 60 : 180, 10); });
  }
}

TEST(CrossBilateral, APixelWithoutWeightKeepsItsValue) {
  // 63 lies midway between levels 42 and 84, at distance 21. With sigma 5 the block weight is 3 *
  // 1 + 5 * 0 = 3, which rounds to 0 after the division by 32.
  EXPECT_EQ(filteredFlat(selfGuided(ImageProc_fastCrossBilateral, kRatio, 5.0), kU8, 63)(9, 9), 63);
}

TEST(CrossBilateral, ShrunkenOnesResizeAroundTheExactFilter) {
  Random random;
  TestProc proc;
  const TestImage src = TestImage::random(37, 23, kU8, random);
  const TestImage guide = TestImage::random(37, 23, kU8, random);
  for (const int divisor : {2, 3}) {
    TestImage small(37 / divisor, 23 / divisor, kU8);
    TestImage smallGuide = small;
    TestImage expected = src;
    ImageProc_resizeImage(proc, &small, &src);
    ImageProc_resizeImage(proc, &smallGuide, &guide);
    ImageProc_CrossBilateral(proc, &small, &small, &smallGuide, kRatio, kSigma);
    ImageProc_resizeImage(proc, &expected, &small);
    // The suffixes do not match the divisors: the variant ending in 2 shrinks by 3, and the one
    // ending in 3 by 2.
    const auto filter =
        divisor == 3 ? ImageProc_fastCrossBilateral2 : ImageProc_fastCrossBilateral3;
    EveryExecutor().expect(expected, src, [&](ImageProc* each, Image* dst) {
      return filter(each, dst, dst, &guide, kRatio, kSigma);
    });

    // One column divided by 2 or 3 leaves no columns to filter, which is a failure and not a bad
    // argument.
    TestImage thin(1, 9, kU8);
    EXPECT_EQ(filter(proc, &thin, &thin, &thin, kRatio, kSigma), RAV_FAILED);
    EXPECT_EQ(filter(proc, &expected, &src, &guide, kRatio, 0), RAV_INVALID_ARGUMENT);
    EXPECT_EQ(filter(proc, &expected, &src, &small, kRatio, kSigma), RAV_INVALID_ARGUMENT);
  }
}

}  // namespace
}  // namespace qf::test
