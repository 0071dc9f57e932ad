/*
 * Compares the conversions between semi-planar YUV and packed RGB, the split into three planes and
 * the distance between two images with scalar integer models. yuvAt fetches one pixel, rgbOf,
 * yuvOf, splitOf and distanceOf compute what must become of it, and the tests paint an expected
 * image from that and give it to EveryExecutor with a lambda that makes the real call. The first
 * test pins the models to literal values, so a slip in a model shows up apart from the library.
 */
#include <algorithm>
#include <array>
#include <string_view>

#include "tests/imageproc/test_proc.h"

namespace qf::test {
namespace {

using Triple = std::array<int, 3>;

/// Around the groups of eight, the widest vector, and the heights that change the bands.
constexpr std::pair<int, int> kSizes[] = {{1, 1},  {2, 2},  {7, 3},   {8, 8},
                                          {9, 24}, {22, 5}, {64, 36}, {141, 19}};

int clampToByte(int value) { return std::clamp(value, 0, 255); }

// A chroma pair serves two columns and two rows: pixel (5, 3) reads bytes 4 and 5 of chroma row 1.
// The result is in the order Y, U, V for both formats. At width 7 the last pixel reads bytes 6 and
// 7, so a chroma row needs one byte more than an odd width.
Triple yuvAt(const TestImage& image, int x, int y) {
  const int uAt = image.format == kYvu ? 1 : 0;
  return {image.at(x, y), image.at((x & ~1) + uAt, y / 2, 1),
          image.at((x & ~1) + 1 - uAt, y / 2, 1)};
}

/// The channels in the order of their bytes, such as "BGRA".
std::string_view channelsOf(ImageFormat format) {
  const std::string_view name = Image_getImageFormatStr(format);
  return name.substr(0, name.find('8'));
}

// The factors are in Q15. The red constant 5864064 is 45941 * 128 - 16384, which folds the chroma
// midpoint and the rounding half into one number, and blue does the same. The green constant is
// not exactly such a sum, so keep it as a literal.
Triple rgbOf(Triple yuv) {
  const auto [y, u, v] = yuv;
  return {clampToByte(y + ((45941 * v - 5864064) >> 15)),
          clampToByte(y + ((0x43FB00 - 11272 * u - 23396 * v) >> 15)),
          clampToByte(y + ((58065 * u - 7415936) >> 15))};
}

// The luma weights add up to 32768, so luma cannot leave a byte. Chroma runs from 1 to 256, and
// pure blue reaches that 256 in U, which is why only the upper end is cut.
Triple yuvOf(Triple rgb) {
  const auto [r, g, b] = rgb;
  return {(9798 * r + 19235 * g + 3735 * b + 16384) >> 15,
          std::min((16384 * b - 5538 * r - 10846 * g + 0x404000) >> 15, 255),
          std::min((16384 * r - 13730 * g - 2654 * b + 0x404000) >> 15, 255)};
}

// Grouped pixels add luma and chroma in Q6 and round once, while the others shift the chroma term
// down first and so truncate it. For {100, 50, 200} red is (12715 + 32) >> 6 = 199 in a group, but
// 100 + (6315 >> 6) = 198 outside one.
Triple splitOf(Triple yuv, bool grouped) {
  const auto [y, u, v] = yuv;
  const auto narrow = [](int q6) { return std::min(255, (std::max(0, q6) + 32) >> 6); };
  if (grouped) {
    return {narrow(64 * y + 89 * v - 11485), narrow(64 * y + 8669 - 45 * v - 22 * u),
            narrow(64 * y + 113 * u - 14516)};
  }
  return {clampToByte(y + ((89 * v - 11485) >> 6)),
          clampToByte(y - ((((23396 * v + 11272 * u) >> 9) - 8669) >> 6)),
          clampToByte(y + ((113 * u - 14516) >> 6))};
}

// Works on differences of Y, U and V, because the constant offsets of the conversion cancel out.
// With only U differing, by 98, blue decides: (113 * 98 + 32) >> 6 is 173 in a group, and the
// finer Q15 factor gives 174 outside.
int distanceOf(Triple a, Triple b, bool grouped) {
  const int y = a[0] - b[0], u = a[1] - b[1], v = a[2] - b[2];
  const auto largest = [](int p, int q, int r) { return std::max({abs(p), abs(q), abs(r)}); };
  if (grouped) {
    return clampToByte(
        (largest(64 * y + 89 * v, 64 * y - 45 * v - 22 * u, 64 * y + 113 * u) + 32) >> 6);
  }
  return clampToByte(largest(y + ((45941 * v + 16384) >> 15),
                             y + ((-23396 * v - 11272 * u + 16384) >> 15),
                             y + ((58065 * u + 16384) >> 15)));
}

TestImage rgbImageOf(const TestImage& src, ImageFormat format) {
  const std::string_view channels = channelsOf(format);
  const int count = static_cast<int>(channels.size());
  TestImage image(src.width, src.height, format);
  image.generate([&](int i, int y) {
    // The index i counts bytes, not pixels. The channel's letter is looked up in the layout of
    // kRgb, whose order is that of the Triple.
    const char channel = channels[i % count];
    return channel == 'A' ? 255 : rgbOf(yuvAt(src, i / count, y))[channelsOf(kRgb).find(channel)];
  });
  return image;
}

/// Random bytes, a third of them 0 or 255.
TestImage vividImage(int width, int height, ImageFormat format, Random& random) {
  TestImage image(width, height, format);
  for (int k = 0; k < image.planeCount(); ++k) {
    // Values below 0 and above 255 collapse onto the ends, which drives the conversions into
    // saturation far more often than evenly spread bytes would.
    image.generate([&](int, int) { return clampToByte(random.between(-64, 319)); }, k);
  }
  return image;
}

TEST(Colour, TheModelsGiveTheKnownColours) {
  EXPECT_EQ(rgbOf({0, 0, 0}), (Triple{0, 135, 0}));
  EXPECT_EQ(rgbOf({100, 50, 200}), (Triple{201, 75, 0}));
  EXPECT_EQ(yuvOf({0, 0, 255}), (Triple{29, 255, 107}));
  EXPECT_EQ(yuvOf({0, 255, 0}), (Triple{150, 44, 21}));
  EXPECT_EQ(splitOf({100, 50, 200}, true), (Triple{199, 78, 0}));
  EXPECT_EQ(splitOf({100, 50, 200}, false), (Triple{198, 76, 0}));
  EXPECT_EQ(distanceOf({9, 98, 0}, {9, 0, 0}, true), 173);
  EXPECT_EQ(distanceOf({9, 98, 0}, {9, 0, 0}, false), 174);
}

TEST(Colour, YuvBecomesEveryRgbLayoutAtAnySize) {
  EveryExecutor executors;
  Random random;
  // The high byte of a key is the destination format and the low byte the source format.
  for (const uint32_t key : {0x021C, 0x031C, 0x041C, 0x091C, 0x0F1C, 0x021E, 0x031E, 0x091E}) {
    for (const auto& [width, height] : kSizes) {
      const TestImage src = vividImage(width, height, key & 255, random);
      executors.expect(rgbImageOf(src, key >> 8),
                       [&](ImageProc* proc, Image* dst) { return ImageProc_cvt(proc, dst, &src); });
    }
  }
}

TEST(Colour, EveryChromaPairIsConvertedExactly) {
  TestImage src(512, 512, kYuv);
  // Each 2x2 block gets the lumas 0, 85, 170 and 255, and the chroma plane below holds each of the
  // 65536 pairs once, so every pair meets both extremes of luma.
  src.generate([](int x, int y) { return 85 * (x % 2 + 2 * (y % 2)); });
  src.generate([](int x, int y) { return x % 2 ? y : x / 2; }, 1);
  TestImage dst(512, 512, kRgb);
  EXPECT_EQ(ImageProc_cvtImageYuv420(TestProc(), &dst, &src), RAV_OK);
  for (int y = 0; y < 512; ++y) {
    for (int x = 0; x < 512; ++x) {
      const uint8_t* rgb = &dst.at(3 * x, y);
      // FAIL returns from the test, so a broken conversion reports one pixel rather than
      // thousands.
      if (Triple{rgb[0], rgb[1], rgb[2]} != rgbOf(yuvAt(src, x, y))) FAIL() << x << ", " << y;
    }
  }
}

TEST(Colour, RgbBecomesYuvWithTheChromaOfTheTopLeftPixel) {
  EveryExecutor executors;
  Random random;
  for (const uint32_t key : {0x1C02, 0x1C03, 0x1E02, 0x1E03}) {
    for (const auto& [width, height] : kSizes) {
      const TestImage src = vividImage(width, height, key & 255, random);
      const auto converted = [&](int x, int y) {
        const uint8_t* p = &src.at(3 * x, y);
        return yuvOf(src.format == kRgb ? Triple{p[0], p[1], p[2]} : Triple{p[2], p[1], p[0]});
      };
      TestImage expected(width, height, key >> 8);
      expected.generate([&](int x, int y) { return converted(x, y)[0]; });
      expected.generate(
          [&](int x, int y) {
            // Chroma is taken from the top left pixel of a block, not averaged. The exclusive or
            // picks U for even bytes of kYuv and V for even bytes of kYvu.
            return converted(x & ~1, 2 * y)[1 + (x % 2 ^ (expected.format == kYvu))];
          },
          1);
      executors.expect(expected,
                       [&](ImageProc* proc, Image* dst) { return ImageProc_cvt(proc, dst, &src); });
    }
  }
}

TEST(Colour, TheSplitRoundsInGroupsOfEightAndTruncatesAfterThem) {
  EveryExecutor executors;
  Random random;
  for (const auto& [width, height] : kSizes) {
    const TestImage src = vividImage(width, height, kYuv, random);
    for (int channel = 0; channel < 3; ++channel) {
      TestImage expected(width, height, kU8);
      expected.generate(
          [&](int x, int y) { return splitOf(yuvAt(src, x, y), x < (src.width & ~7))[channel]; });
      executors.expect(expected, [&](ImageProc* proc, Image* dst) {
        TestImage other(src.width + 1, src.height, kU8), another = other;
        Image* planes[] = {dst, &other, &another};
        // The checked plane moves to the position of its channel. The two others are one column
        // wider than the source, which the call must accept.
        std::swap(planes[0], planes[channel]);
        return ImageProc_split2rgb888(proc, planes[0], planes[1], planes[2], &src);
      });
    }
  }
}

TEST(Colour, TheDistanceIsTheLargestDifferenceOfAChannel) {
  EveryExecutor executors;
  Random random;
  for (const ImageFormat format : {kYuv, kYvu}) {
    for (const auto& [width, height] : kSizes) {
      const TestImage a = vividImage(width, height, format, random);
      const TestImage b = vividImage(width, height, format, random);
      TestImage expected(width, height, kU8);
      expected.generate([&](int x, int y) {
        // The last column of an odd width repeats its left neighbour, rounding included: at width
        // 9 column 8 becomes 7 and counts as grouped. A width of 1 has no neighbour and keeps
        // column 0.
        if (x > 0 && x == (a.width & ~1)) --x;
        return distanceOf(yuvAt(a, x, y), yuvAt(b, x, y), x < (a.width & ~7));
      });
      executors.expect(expected, [&](ImageProc* proc, Image* dst) {
        return ImageProc_abssub(proc, dst, &a, &b);
      });
    }
  }
}

TEST(Colour, OtherFormatsAndMissingSamplesAreRefused) {
  TestProc proc;
  TestImage yuv(8, 4, kYuv), yvu(8, 4, kYvu), grey(8, 4, kU8), rgb(8, 4, kRgb);
  TestImage bgra(8, 4, RAV_FORMAT_BGRA8888), narrow(7, 4, kU8);
  EXPECT_EQ(ImageProc_cvtImageYuv420(proc, &grey, &yuv), RAV_UNSUPPORTED);
  EXPECT_EQ(ImageProc_cvtImageYvu420(proc, &bgra, &yvu), RAV_UNSUPPORTED);
  EXPECT_EQ(ImageProc_cvtImageRgb888(proc, &grey, &rgb), RAV_UNSUPPORTED);
  EXPECT_EQ(ImageProc_split2rgb888(proc, &grey, &grey, &grey, &yvu), RAV_UNSUPPORTED);

  EXPECT_EQ(ImageProc_cvtImageYuv420(proc, &rgb, &grey), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(ImageProc_cvtImageRgb888(proc, &yuv, &grey), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(ImageProc_split2rgb888(proc, &grey, &grey, &narrow, &yuv), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(ImageProc_abssub(proc, &grey, &yuv, &narrow), RAV_INVALID_ARGUMENT);
  for (const TestImage* image : {&yuv, &grey, &rgb, &bgra}) EXPECT_TRUE(isUntouched(*image));

  // The function for the layout itself takes kYvu, which the general one refuses above. It writes
  // to grey, so it has to come after the check for untouched images.
  EXPECT_EQ(ImageProc_split2rgb888_yuv420semiplanar(proc, &grey, &grey, &grey, &yvu), RAV_OK);
}

}  // namespace
}  // namespace qf::test
