/*
 * Holds the Gaussian blurs to models worked out sample by sample. floatTaps builds the kernel,
 * convolution turns integer taps into a two-pass filter, and FilterCheck compares
 * ImageProc_gaussBlur2 with it. Where a blur should equal a chain of other ImageProc calls, the
 * test runs that chain on a copy of the source and expectInPlace compares the two.
 */
#include "image/image_util.h"
#include "quietframe/foundation/raw_double.h"
#include "tests/imageproc/filter_model.h"

namespace qf::test {
namespace {

/// One side of a kernel, from its centre outward.
using Side = std::vector<double>;

// Starts from 102 taps, normalises, then drops outer taps that are at most 2^-12 or reach further
// than half the shorter side. Sigma 3 keeps 11: tap 10 is about 0.0005 and tap 11 about 0.00016. A
// side of 1 makes the limit zero, which turns the size rule off.
Side floatTaps(double sigma, int width, int height) {
  std::vector<float> taps;
  for (int k = 0; k <= 101; ++k) taps.push_back(RawDouble_exp(-k * k / (sigma * (sigma + sigma))));
  const auto normalise = [&] {
    float sum = 0;
    const int radius = taps.size() - 1;
    for (int k = -radius; k <= radius; ++k) sum += taps[std::abs(k)];
    for (float& tap : taps) tap *= float(1 / (sum + 1e-9));
  };
  normalise();
  const size_t limit = std::min(width, height) / 2;
  while (taps.back() <= 0x1p-12f || (limit > 0 && taps.size() > limit + 1)) taps.pop_back();
  // Without the dropped taps the sum is below one, so the rest are scaled up again.
  normalise();
  return {taps.begin(), taps.end()};
}

/// Two passes that drop `firstBits` and then the rest of 30 bits.
GridFilter convolution(const Side& taps, int firstBits, double max) {
  // The result comes out transposed, so running the pass twice filters rows, then columns, and
  // restores the orientation.
  const auto pass = [=](const Grid& in, int bits, double limit) {
    return in
        .map([&](int x, int y) {
          double sum = taps[0] * in(x, y);
          for (int k = 1; k < int(taps.size()); ++k) sum += taps[k] * (in(x - k, y) + in(x + k, y));
          return std::min(roundShift(sum, bits), limit);
        })
        .transposed();
  };
  return [=](const Grid& in) {
    // Each pass multiplies by taps with 15 fraction bits. Dropping only 10 at first leaves five in
    // the intermediate, where 255 becomes 8160, so the clamp to `max` has to wait for the second
    // pass.
    return pass(pass(in, firstBits, firstBits == 15 ? max : 65535), 30 - firstBits, max);
  };
}

TEST(GaussBlur, ConvolvesIntegersWithRoundedTapsAndChromaWithTruncatedOnes) {
  ASSERT_EQ(floatTaps(3, 999, 999).size(), 11u);
  FilterCheck check;
  forEachCase(
      {{kU8, kYvu}, {kYuv, kYuv}, {kU88, kU88}, {kU16, kU16}, {kRgb, kRgb}},
      [&](const TestImage& src, ImageFormat dst) {
        // Sigma 40 reaches past the small images, so there the size limit sets the radius.
        for (const double sigma : {dst == kRgb ? 0.7 : 1.81, 40.0}) {
          const Side taps = floatTaps(sigma, src.width, src.height);
          Side luma;
          Side chroma;
          // The loop counts each even tap twice, once per side; starting at minus the centre makes
          // that one count once. Chroma uses every second tap, divided by this sum.
          double sum = -taps[0];
          for (size_t k = 0; k < taps.size(); k += 2) sum += 2 * taps[k];
          for (size_t k = 0; k < taps.size(); ++k) {
            luma.push_back(std::floor(taps[k] * 32768 + 0.5));
            if (k % 2 == 0) chroma.push_back(std::floor(taps[k] * 32768 / sum));
          }
          check(src, dst, with(ImageProc_gaussBlur2, sigma),
                convolution(luma, dst == kU88 || dst == kU16 ? 15 : 10, dst == kU16 ? 65535 : 255),
                convolution(chroma, 15, 255));
        }
      });
}

TEST(GaussBlur, SaturatesPairsInBothPasses) {
  // 161 taps of 204 take white rows past 255 in the first pass.
  const double sigma = 10000;
  // Here 161 * 204 = 32844 exceeds 32768, so a white row gives 255.59, which rounds to 256 before
  // the clamp.
  const Side taps = floatTaps(sigma, 160, 160);
  Side luma;
  for (const double tap : taps) luma.push_back(std::floor(tap * 32768 + 0.5));
  TestImage src(160, 160, kU88);
  src.generate([](int, int y) { return y % 3 == 0 ? 0 : 255; });
  FilterCheck check;
  check(src, kU88, with(ImageProc_gaussBlur2, sigma), convolution(luma, 15, 255));
}

// Float addition depends on its order, so the model has to add in the same sequence as the filter
// to match it.
TEST(GaussBlur, AddsFloatsInTheOrderOfTheirStretch) {
  FilterCheck check;
  forEachCase({{kFloat, kFloat}}, [&](const TestImage& src, ImageFormat dst) {
    const Side taps = floatTaps(1.2, src.width, src.height);
    const int radius = taps.size() - 1;
    const auto pass = [&](const Grid& in) {
      const Grid out = in.map([&](int x, int y) {
        const auto at = [&](int k) { return float(in(x + k, y)); };
        const auto tap = [&](int k) { return float(taps[std::abs(k)]); };
        float sum = 0;
        // Inner columns add symmetric pairs outward from the centre. Near the left edge, column
        // `radius` included, taps are added one by one from left to right, and near the right edge
        // from right to left.
        if (x > radius && x + radius < in.width()) {
          sum = tap(0) * at(0);
          for (int k = 1; k <= radius; ++k) sum += tap(k) * (at(-k) + at(k));
        } else {
          for (int k = -radius; k <= radius; ++k) sum += tap(k) * at(x <= radius ? k : -k);
        }
        return sum;
      });
      return out.transposed();
    };
    check(src, dst, with(ImageProc_gaussBlur2, 1.2),
          [&](const Grid& in) { return pass(pass(in)); });
  });
}

TEST(GaussBlur, KeepsWhiteWhiteAndTakesABadSigmaAsNoBlur) {
  EXPECT_EQ(filteredFlat(with(ImageProc_gaussBlur2, 3.0), kU16, 65535)(20, 20), 65535);
  Random random;
  FilterCheck check;
  for (const ImageFormat format : {kU8, kRgb, kFloat}) {
    for (const double sigma : {0.0, -2.0, double{NAN}}) {
      check(randomSamples(19, 5, format, random), format, with(ImageProc_gaussBlur2, sigma),
            [](const Grid& in) { return in; });
    }
  }
}

using View = Status (*)(Image&, const Image&);

// The view shares its samples with `image`: the tests filter through it to change the image it
// came from, even a const one.
Image viewOf(View view, const Image& image) {
  Image result{};
  EXPECT_EQ(view(result, image), RAV_OK);
  return result;
}

void expectInPlace(const Filter& filter, const TestImage& src, const TestImage& expected) {
  EveryExecutor().expect(expected, src,
                         [&](ImageProc* proc, Image* image) { return filter(proc, image, image); });
}

TEST(GaussBlur, HandsSmallDeviationsToTheSevenTapFilters) {
  Random random;
  TestProc proc;
  for (const ImageFormat format : {kYuv, kU16}) {
    const TestImage src = TestImage::random(45, 13, format, random);
    TestImage expected = src;
    if (format == kU16) {
      ImageProc_filterGaussianBlur7x7_uint16(proc, &expected, &src, 1.8);
    } else {
      // Chroma has half the resolution, so it takes half the deviation, 0.9 for 1.8.
      Image chroma = viewOf(viewChromaPairs, expected);
      ImageProc_filterGaussianBlur7x7_uint8(proc, &expected, &src, 1.8);
      ImageProc_filterGaussianBlur7x7_uint88(proc, &chroma, &chroma, 0.9);
    }
    expectInPlace(with(ImageProc_gaussBlur2, 1.8), src, expected);
  }
}

// Variances add, so a blur of 1.8 at this size leaves sqrt(sigma^2 - 3.24), halved for the
// half-size image. Sigma 6 becomes 2.86 and then 1.11, which ends the recursion. `image` is a
// copy, but its samples are the caller's.
void blurByHalving(ImageProc* proc, Image image, double sigma) {
  if (sigma > 1.8 && image.width >= 33 && image.height >= 33) {
    TestImage half(image.width / 2, image.height / 2, image.format);
    EXPECT_EQ(ImageProc_resizeImage(proc, &half, &image), RAV_OK);
    blurByHalving(proc, half, RawDouble_sqrt(sigma * sigma - 3.24) / 2);
    EXPECT_EQ(ImageProc_resizeImage(proc, &image, &half), RAV_OK);
    sigma = 1.8;
  }
  EXPECT_EQ(ImageProc_gaussBlur2(proc, &image, &image, sigma), RAV_OK);
}

TEST(PyramidBlur, HalvesEachPlaneWhileItIsLargeAndTheBlurWide) {
  // Sides of 32 and 33 lie on either side of the limit for halving; 71 x 67 is halved twice, by
  // way of 35 x 33.
  const struct {
    ImageFormat format;
    Size size;
    std::vector<View> views;
  } kCases[] = {{kU8, {32, 40}, {viewLuma}},
                {kU8, {33, 33}, {viewLuma}},
                {kYvu, {71, 67}, {viewLuma, viewChromaPairs}},
                {RAV_FORMAT_YUV420_PLANAR, {40, 35}, {viewLuma, viewU, viewV}},
                {RAV_FORMAT_YUV422_PLANAR, {66, 34}, {viewLuma, viewU, viewV}},
                {kYuv, {1, 5}, {viewLuma}}};
  Random random;
  TestProc proc;
  for (const auto& [format, size, views] : kCases) {
    SCOPED_TRACE(size);
    const TestImage src = TestImage::random(size.width, size.height, format, random);
    const TestImage expected = src;
    for (const View view : views) {
      blurByHalving(proc, viewOf(view, expected), view == viewLuma ? 6 : 3);
    }
    expectInPlace(with(ImageProc_pgaussBlur, 6.0), src, expected);
  }
}

}  // namespace
}  // namespace qf::test
