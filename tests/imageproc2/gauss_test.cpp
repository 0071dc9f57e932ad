/*
 * Compares the Gaussian blurs of ImageProc2 with integer models built on grids. smallTaps or
 * wideTaps yields half a symmetric kernel in units of 1/32768, convolved applies it to rows and
 * then columns, and blurred picks taps and precision by sigma and sample type. pyramidBlurred
 * calls itself on a halved grid and finishes with blurred. The fixture runs each operation with
 * and without a Pel, into a fresh image and mostly also in place, and expects the model's result.
 */
#include <cmath>

#include "tests/imageproc2/models.h"
#include "tests/support/guarded_image.h"

namespace qf::test {
namespace {

using Taps = std::vector<int64_t>;  // From the centre outward.
using Blur = RavStatus (*)(ImageProc2*, Image*, const Image*, double);

/// Only the 16-bit passes saturate what they hand on.
Grid convolved(const Grid& src, const Taps& taps, int fractionBits, int64_t max,
               int64_t firstMax = INT32_MAX) {
  // Rounds to nearest and cuts only at the top. With 5 fraction bits the rows are shifted by 10
  // and the columns by 20, so white travels as 255 * 32 = 8160 between the passes and comes out as
  // 255.
  const auto pass = [&](const Grid& in, int dx, int dy, int shift, int64_t limit) {
    return Grid(in.width, in.height, [&](int x, int y) {
      int64_t sum = taps[0] * in(x, y) + (1 << (shift - 1));
      for (int k = 1; k < std::ssize(taps); ++k) {
        sum += taps[k] * (in(x - k * dx, y - k * dy) + in(x + k * dx, y + k * dy));
      }
      return std::min(sum >> shift, limit);
    });
  };
  const Grid rows = pass(src, 1, 0, 15 - fractionBits, firstMax);
  return pass(rows, 0, 1, 15 + fractionBits, max);
}

Taps smallTaps(double sigma) {
  const double e1 = std::exp(-0.5 / (sigma * sigma));
  const double e2 = std::exp(-2 / (sigma * sigma));
  const int64_t t1 = std::lround(e1 * 32768 / (1 + 2 * (e1 + e2)));
  const int64_t t2 = std::lround(e2 * 32768 / (1 + 2 * (e1 + e2)));
  // The centre takes what rounding leaves, so the five taps add up to exactly 32768 and flat areas
  // keep their level.
  return {32768 - 2 * (t1 + t2), t1, t2};
}

Taps wideTaps(double sigma, Size size, bool chroma) {
  std::vector<float> t;
  const auto normalise = [&] {
    float sum = 0;
    // The order of this float sum, from one far end to the other, is part of the result, because
    // each addition rounds.
    for (int k = 1 - static_cast<int>(t.size()); k < std::ssize(t); ++k) sum += t[std::abs(k)];
    for (float& tap : t) tap *= static_cast<float>(1 / (sum + 1e-9));
  };
  for (int k = 0; k <= 100; ++k) {
    t.push_back(static_cast<float>(std::exp(-k * k / (2 * sigma * sigma))));
  }
  normalise();
  // The tail loses taps of at most 1/4096 and whatever reaches beyond half the shorter side. A
  // side of one pixel makes the limit 0, which means no limit, not an empty kernel. The remaining
  // taps are then normalised again.
  const int limit = std::min(size.width, size.height) / 2;
  while (t.back() <= 0x1p-12f || (limit > 0 && std::ssize(t) > limit + 1)) t.pop_back();
  normalise();

  // Chroma has half the resolution, so its neighbours sit at the even offsets of the full-size
  // kernel. Those taps are scaled to their own sum and truncated, while the full set is rounded
  // and may therefore add up to more than 32768.
  double evenSum = t[0];
  for (size_t k = 2; k < t.size(); k += 2) evenSum += 2 * t[k];
  Taps taps;
  for (size_t k = 0; k < t.size(); k += chroma ? 2 : 1) {
    taps.push_back(static_cast<int64_t>(chroma ? t[k] * 32768.0 / evenSum : t[k] * 32768.0 + 0.5));
  }
  return taps;
}

Grid blurred(const Grid& src, const PlaneKind& plane, double sigma, Size size, bool chroma) {
  const int max = plane.sampleBytes == 1 ? 255 : 65535;
  // The full sigma decides which taps are used, even for chroma, which then blurs with half of it.
  // The size plays no part on this path.
  if (sigma <= 1.8) return convolved(src, smallTaps(chroma ? sigma / 2 : sigma), 5, max);
  // Only single-channel bytes keep 5 fraction bits here; pairs and words pass whole numbers to the
  // columns.
  const int fractionBits = plane.sampleBytes * plane.channels == 1 ? 5 : 0;
  return convolved(src, wideTaps(sigma, size, chroma), fractionBits, max,
                   plane.sampleBytes == 1 ? INT32_MAX : max);
}

Grid pyramidBlurred(const Grid& src, PlaneKind plane, double sigma) {
  // At the lower levels the grid is smaller than the plane described, and the tap limit must
  // follow the grid.
  plane.width = src.width;
  plane.height = src.height;
  if (sigma <= 1.8 || src.width < 33 || src.height < 33) {
    return blurred(src, plane, sigma, plane, false);
  }
  const Grid half = halved(src, {src.width / 4 * 2, src.height / 4 * 2});
  // Variances add up, so the closing blur of 1.8 accounts for 1.8 * 1.8 = 3.24 and the rest is
  // done at half scale with half the sigma. Sigma 9 on 71 by 69 becomes 4.41 on 34 by 34, then
  // 2.01 on 16 by 16, which is blurred directly.
  const Grid halfBlurred = pyramidBlurred(half, plane, std::sqrt(sigma * sigma - 3.24) / 2);
  return blurred(interpolated(halfBlurred, plane), plane, 1.8, plane, false);
}

class Gauss : public ImageProc2Test {
 protected:
  /// Both into another image and in place.
  template <class Model>
  void expectModel(Blur blur, Size size, ImageFormat format, double sigma, Model model) {
    SCOPED_TRACE(sigma);
    const TestImage src = noise(size, format);
    const TestImage expected = modelled(src, size, model);
    expectResult(expected,
                 [&](ImageProc2* proc, Image* dst) { return blur(proc, dst, &src, sigma); });
    // The expectation was computed from src beforehand, so a blur that reads its own output is
    // caught.
    expectResult(expected, [&](ImageProc2* proc, Image* dst) {
      Image_copy(dst, &src);
      return blur(proc, dst, dst, sigma);
    });
  }

  static TestImage noise(Size size, ImageFormat format) {
    // What a blur leaves out of an odd size must equal the fill of a fresh image.
    return modelled(test::noise(size, format), size,
                    [](const Grid& grid, PlaneKind) { return grid; });
  }
};

TEST_F(Gauss, TheModelHasTheKnownTaps) {
  EXPECT_EQ(smallTaps(1.0), (Taps{13194, 8002, 1785}));
  EXPECT_EQ(smallTaps(1.8), (Taps{8640, 7404, 4660}));
  // The shorter side of 3 allows one neighbour on each side.
  EXPECT_EQ(wideTaps(2, {9, 3}, false), (Taps{11851, 10458}));
  // Here half of 32 caps the kernel at 17 taps; in the larger image below, the threshold of 1/4096
  // stops it at 18.
  EXPECT_EQ(wideTaps(5, {32, 100}, false).size(), 17u);
  EXPECT_EQ(wideTaps(5, {100, 100}, false).size(), 18u);
}

TEST_F(Gauss, The7x7FiltersServeEverySizeAndTheWholeSampleRange) {
  const std::pair<Blur, ImageFormat> members[] = {
      {ImageProc2_filterGaussianBlur7x7_uint8, RAV_FORMAT_UINT8},
      {ImageProc2_filterGaussianBlur7x7_uint16, RAV_FORMAT_UINT16},
      {ImageProc2_filterGaussianBlur7x7_uint88, RAV_FORMAT_UINT88},
      {ImageProc2_filterGaussianBlur7x7_uint1616, RAV_FORMAT_UINT1616}};
  // Sigma 0.2 rounds the outer taps to 0 and so copies the image. The empty image has to succeed
  // as well.
  const std::pair<Size, double> cases[] = {{{75, 31}, 1.8}, {{40, 20}, 1.0}, {{37, 9}, 0.2},
                                           {{6, 2}, 0.7},   {{3, 33}, 1.3},  {{1, 1}, 1.0},
                                           {{0, 5}, 1.0}};
  for (const auto& [blur, format] : members) {
    for (const auto& c : cases) {
      expectModel(blur, c.first, format, c.second, [&](const Grid& src, PlaneKind plane) {
        return blurred(src, plane, c.second, c.first, false);
      });
    }
  }
}

TEST_F(Gauss, The7x7FiltersOfWordsGiveTheSameWhereSamplesTakeTenBitsOrCrossThem) {
  // Ten-bit samples, where some rows hold one word of 1024 or more: in the middle, at an edge, or
  // in a row of its own between ten-bit ones, so that the column pass meets rows of both kinds.
  const auto tenBits = [](const Grid& grid, PlaneKind) {
    return Grid(grid.width, grid.height, [&](int x, int y) -> int64_t {
      const int64_t sample = grid(x, y) & 1023;
      // Sets bit 10 of a single sample, giving 1024 to 2047. At width 75 that is column 28 in row
      // 4 and column 16 in row 13.
      if (y % 9 == 4 && x == y * 7 % grid.width) return sample | 1024;
      if (y % 9 == 7 && x == (y % 2 == 0 ? 0 : grid.width - 1)) return 4095;
      // Whole rows of 64512 or more, such as 12 and 29, lie between ten-bit ones.
      return y % 17 == 12 ? 65535 - sample : sample;
    });
  };
  const struct {
    Blur blur;
    ImageFormat format;
  } members[] = {{ImageProc2_filterGaussianBlur7x7_uint16, RAV_FORMAT_UINT16},
                 {ImageProc2_filterGaussianBlur7x7_uint1616, RAV_FORMAT_UINT1616}};
  const struct {
    Size size;
    double sigma;
  } cases[] = {
      {{75, 40}, 1.8}, {{131, 27}, 1.0}, {{300, 20}, 1.8}, {{21, 30}, 0.7}, {{5, 12}, 1.3}};
  for (const auto& m : members) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.size.width);
      const TestImage src = modelled(noise(c.size, m.format), c.size, tenBits);
      const TestImage expected = modelled(src, c.size, [&](const Grid& grid, PlaneKind plane) {
        return blurred(grid, plane, c.sigma, c.size, false);
      });
      expectResult(expected,
                   [&](ImageProc2* proc, Image* dst) { return m.blur(proc, dst, &src, c.sigma); });
      expectResult(expected, [&](ImageProc2* proc, Image* dst) {
        Image_copy(dst, &src);
        return m.blur(proc, dst, dst, c.sigma);
      });
    }
  }
}

TEST_F(Gauss, The7x7FilterReadsNoSampleBeyondTheSourcesRows) {
  // Rows without padding whose last one ends where the plane's page does; the widths end the row
  // a few columns after a step of two vectors could start.
  for (const int width : {64, 70, 79, 95, 100, 131}) {
    SCOPED_TRACE(width);
    const Size size{width, 3};
    const TestImage src = noise(size, RAV_FORMAT_UINT8);
    const GuardedImage guarded(src);
    const TestImage expected = modelled(src, size, [](const Grid& grid, PlaneKind plane) {
      return blurred(grid, plane, 1.0, plane, false);
    });
    expectResult(expected, [&](ImageProc2* proc, Image* dst) {
      return ImageProc2_filterGaussianBlur7x7_uint8(proc, dst, &guarded, 1.0);
    });
  }
}

TEST_F(Gauss, BlurIsTheClampedConvolution) {
  // Sigma 1.8 is the last to use the five taps and 1.8000001 the first to use the wide ones. The
  // 230 by 1 image has no tap limit, and at sigma 60 it keeps all 101 half taps.
  const std::pair<Size, double> cases[] = {
      {{45, 23}, 1.8}, {{101, 17}, 1.8000001}, {{83, 27}, 3}, {{20, 40}, 5},
      {{9, 3}, 2},     {{230, 1}, 60},         {{1, 12}, 4}};
  for (const ImageFormat format : {RAV_FORMAT_UINT8, RAV_FORMAT_UINT16, RAV_FORMAT_UINT88,
                                   RAV_FORMAT_UINT1616, RAV_FORMAT_YUV420_SEMIPLANAR}) {
    for (const auto& c : cases) {
      expectModel(ImageProc2_gaussBlur, c.first, format, c.second,
                  [&](const Grid& src, PlaneKind plane) {
                    return blurred(src, plane, c.second, c.first, plane.index > 0);
                  });
    }
  }
}

TEST_F(Gauss, WhiteStaysWhiteWhenTheTapsSumToMoreThanOne) {
  // At sigma 10000 the 161 taps are 204 each, 32844 in total. White bytes leave the rows as 8179
  // and the columns as 256, which would become 0 in a byte if it were not clamped.
  const std::pair<ImageFormat, double> cases[] = {{RAV_FORMAT_UINT8, 10000},
                                                  {RAV_FORMAT_UINT16, 3}};
  for (const auto& [format, sigma] : cases) {
    TestImage image(160, 160, format);
    image.fill(255);
    const TestImage white = image;
    ASSERT_EQ(ImageProc2_gaussBlur(&serial, &image, &image, sigma), RAV_OK);
    EXPECT_TRUE(sameImages(image, white));
  }
}

TEST_F(Gauss, PairsSaturateOnlyWhenTheyAreStored) {
  // 161 taps of 204: white rows come out of the first pass as 256.
  const Size size{160, 160};
  TestImage src(size.width, size.height, RAV_FORMAT_UINT88);
  // Black rows make an early clamp visible: in row 80, 106 taps meet white, and 106 * 204 * 256
  // rounds to 169, whereas rows cut to 255 would give 168.
  src.generate([](int, int y) { return y % 3 == 0 ? 0 : 255; });
  expectResult(
      modelled(src, size,
               [&](const Grid& grid, PlaneKind plane) {
                 return blurred(grid, plane, 10000, size, false);
               }),
      [&](ImageProc2* proc, Image* dst) { return ImageProc2_gaussBlur(proc, dst, &src, 10000); });
}

TEST_F(Gauss, PyramidHalvesBlursEnlargesAndBlurs) {
  // These take one halving, none because a side is below 33, none because sigma is at most 1.8,
  // and two halvings in plane 0.
  const std::pair<Size, double> cases[] = {
      {{33, 33}, 4}, {{32, 40}, 5}, {{40, 36}, 1.8}, {{71, 69}, 9}};
  for (const ImageFormat format :
       {RAV_FORMAT_UINT8, RAV_FORMAT_YVU420_SEMIPLANAR, RAV_FORMAT_YUV10B420_SEMIPLANAR}) {
    for (const auto& c : cases) {
      expectModel(ImageProc2_pgaussBlur, c.first, format, c.second,
                  [&](const Grid& src, PlaneKind plane) {
                    // Chroma planes go through the pyramid by their own size, with half the sigma.
                    return pyramidBlurred(src, plane, plane.index > 0 ? c.second / 2 : c.second);
                  });
    }
  }
}

TEST_F(Gauss, RefusesWhatItCannotServe) {
  TestImage image(8, 8, RAV_FORMAT_UINT8);
  TestImage lower(8, 7, RAV_FORMAT_UINT8);
  TestImage deep(8, 8, RAV_FORMAT_UINT16);
  TestImage planar(8, 8, RAV_FORMAT_YUV420_PLANAR);
  for (const Blur blur : {ImageProc2_gaussBlur, ImageProc2_pgaussBlur}) {
    EXPECT_EQ(blur(&serial, &image, &image, 0), RAV_INVALID_ARGUMENT);
    // NaN compares false with everything, so a test for sigma <= 0 alone would let it through.
    EXPECT_EQ(blur(&serial, &image, &image, NAN), RAV_INVALID_ARGUMENT);
    EXPECT_EQ(blur(&serial, &lower, &image, 1), RAV_INVALID_ARGUMENT);
    EXPECT_EQ(blur(&serial, &deep, &image, 1), RAV_INVALID_ARGUMENT);
    EXPECT_EQ(blur(&serial, &planar, &planar, 1), RAV_UNSUPPORTED);
  }
  TestImage tenBit(8, 8, RAV_FORMAT_YUV10B420_SEMIPLANAR);
  // Unlike the pyramid, the direct blur does not take this ten-bit format.
  EXPECT_EQ(ImageProc2_gaussBlur(&serial, &tenBit, &tenBit, 1), RAV_UNSUPPORTED);
  EXPECT_EQ(ImageProc2_filterGaussianBlur7x7_uint8(&serial, &lower, &image, 1),
            RAV_INVALID_ARGUMENT);
  EXPECT_EQ(ImageProc2_filterGaussianBlur7x7_uint16(&serial, &deep, &image, 1),
            RAV_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace qf::test
