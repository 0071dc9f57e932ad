/*
 * Checks the conversions from colour images to Bayer mosaics, where each site holds one channel of
 * a 2 x 2 block, and back. channelAt reads the layout from the format's name, and the expected
 * images build on it: sampling picks one channel for a site, interpolate rebuilds all three from
 * the neighbours, and develop turns deep values into bytes. The last test covers failed
 * allocations, wrong depths and images too thin to hold a block.
 */
#include "image/image_util.h"
#include "tests/image/pixel_model.h"
#include "tests/support/arena.h"

namespace qf::test {
namespace {

const FormatRange kBayer8{RAV_FORMAT_BAYER8_RGGB, RAV_FORMAT_BAYER8_BGGR};
const FormatRange kBayer16{RAV_FORMAT_BAYER16_RGGB, RAV_FORMAT_BAYER16_BGGR};

// The last four letters of the name give the block row by row. With RGGB, (1, 0) picks the second
// letter, G, which is 1 in "RGB", and (1, 1) picks B, which is 2. Negative coordinates would give
// negative remainders, so callers mirror them first.
int channelAt(ImageFormat format, int x, int y) {
  const std::string name = Image_getImageFormatStr(format);
  return static_cast<int>(std::string("RGB").find(name[name.size() - 4 + y % 2 * 2 + x % 2]));
}

TEST(ImageBayer, SamplesEachSitesOwnColourIntoAnOwnedImageOfEvenSize) {
  const struct {
    RavStatus (*sample)(Image*, const Image*);
    ImageFormat from;
    FormatRange to;
    // 256 moves a byte into the upper half of a 16-bit sample, and 1 keeps its value.
    int scale;
  } cases[] = {
      {Image_conv_toBayer8, RAV_FORMAT_RGB888, kBayer8, 1},
      {ImageRgb888_toBayer8, RAV_FORMAT_BGR888, kBayer8, 1},
      {ImageYuv444Interleaved_toBayer8, RAV_FORMAT_YUV444_YUV, kBayer8, 1},
      {Image_conv_toBayer16, RAV_FORMAT_RGB888, kBayer16, 1},
      {ImageRgb888_toBayer16, RAV_FORMAT_BGR888, kBayer16, 1},
      {Image_conv_Rgb888ToBayer16, RAV_FORMAT_RGB888, kBayer16, 256},
  };
  TestArena arena(1 << 16);
  Random random;
  for (const auto& each : cases) {
    const TestImage src = noiseImage({71, 5}, each.from, random);
    for (const ImageFormat to : each.to.all()) {
      const TestImage expected(70, 4, to);
      const PixelModel pixels(src);
      const PixelModel sites(expected);
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 70; ++x) {
          // Components are taken by position with no colour conversion, so a YUV source gives its
          // Y at the red sites.
          sites.set(x, y, 0, each.scale * pixels.at(x, y)[channelAt(to, x, y)]);
        }
      }
      ScopedImage dst(arena);
      EXPECT_EQ(each.sample(&dst, &src), RAV_INVALID_ARGUMENT);
      dst.format = to;
      arena.expectToSurviveEachFailedAllocation([&] { return each.sample(&dst, &src); });
      EXPECT_TRUE(sameImages(dst, expected));
    }
  }
}

/// Each channel is the rounded mean of its sites in the mirrored 3 x 3 neighbourhood.
Pixel interpolate(const Image& src, int x, int y) {
  // -1 becomes 1 and size becomes size - 2, which keeps a column or row odd or even and so keeps
  // its colour. Both dimensions must be at least 2.
  const auto mirror = [](int i, int size) { return i < 0 ? 1 : i < size ? i : size - 2; };
  const PixelModel sites(src);
  const int own = channelAt(src.format, x, y);
  Pixel sum{};
  Pixel count{};
  for (int i = 0; i < 9; ++i) {
    const int column = mirror(x + i % 3 - 1, src.width);
    const int row = mirror(y + i / 3 - 1, src.height);
    const int channel = channelAt(src.format, column, row);
    // An 8-bit site keeps its own sample exactly. In deeper mosaics a green site also takes the
    // four diagonal greens, so its own sample has weight 4 of 8.
    if (channel == own && i != 4 && kBayer8.holds(src.format)) continue;
    const int weight = i == 4 ? 4 : 1;
    sum[channel] += weight * sites.at(column, row)[0];
    count[channel] += weight;
  }
  for (int c = 0; c < 3; ++c) sum[c] = (sum[c] + count[c] / 2) / count[c];
  return sum;
}

constexpr Size kMosaicSizes[] = {{2, 2}, {3, 3}, {8, 5}, {9, 4}};

TEST(ImageBayer, DemosaicsEightBitsIntoTheCallersPlanesWhenTheyFit) {
  Random random;
  for (const ImageFormat format : kBayer8.all()) {
    for (const Size size : kMosaicSizes) {
      const TestImage src = noiseImage(size, format, random);
      TestImage dst(size.width, size.height, RAV_FORMAT_RGB888);
      TestImage expected(dst);
      expected.generate([&](int x, int y) { return interpolate(src, x / 3, y)[x % 3]; });
      EXPECT_EQ(Image_conv_toRgb888(&dst, &src), RAV_OK);
      EXPECT_TRUE(sameImages(dst, expected));
    }
  }
}

// Gains and matrix have 15 fractional bits, and levels are brought to 10 bits between the two, so
// the final shift is 15 + 2. With range 4096, no black level, unit gain and a unit matrix row,
// 2048 becomes level 512, and 512 * 32768 >> 17 is 128.
int develop(const Pixel& raw, int range, const ImageBayer16ConvParam& param, int channel) {
  int64_t sum = 0;
  for (int c = 0; c < 3; ++c) {
    const int64_t aboveBlack = std::min(raw[c], range - 1) - (param.blackLevel[c] >> 15);
    const int64_t level = (std::max<int64_t>(0, param.gain[c] * aboveBlack) >> 15) * 1024 / range;
    sum += param.matrix[3 * channel + c] * level;
  }
  return static_cast<int>(std::clamp<int64_t>(sum >> 17, 0, 255));
}

TEST(ImageBayer, DevelopsDeepMosaicsThroughLevelsGainsAndMatrix) {
  const ImageBayer16ConvParam graded{
      {0, 20 << 15, 64 << 15},
      {16384, 40000, 100000},
      {},
      {50000, -9000, -8000, -7000, 45000, -5000, 1000, -20000, 52000}};
  ImageBayer16ConvParam extreme;
  ASSERT_EQ(ImageBayer16ConvParam_init(&extreme), RAV_OK);
  // A gain of almost 65536 turns even one step above black into 65535, so the products outgrow 32
  // bits.
  extreme.gain[0] = INT32_MAX;
  const std::pair<ImageFormat, int> ranges[] = {{RAV_FORMAT_BAYER10_UNPACKED_GRBG, 1024},
                                                {RAV_FORMAT_BAYER12_UNPACKED_GBRG, 4096},
                                                {RAV_FORMAT_BAYER16_BGGR, 65536}};
  TestArena arena(1 << 20);
  Random random;
  for (const auto& entry : ranges) {
    for (const Size size : kMosaicSizes) {
      const TestImage src = noiseImage(size, entry.first, random);
      // In the 10-bit and 12-bit mosaics this lies above the range, so it exercises the limit at
      // range - 1.
      if (size.width == 9) src.at<uint16_t>(4, 2) = 65535;
      for (const ImageBayer16ConvParam& param : {graded, extreme}) {
        TestImage expected(size.width, size.height, RAV_FORMAT_RGB888);
        expected.generate([&](int x, int y) {
          return develop(interpolate(src, x / 3, y), entry.second, param, x % 3);
        });
        ScopedImage dst(arena);
        EXPECT_EQ(ImageBayer16_toRgb888WithParam(&dst, &src, &param), RAV_OK);
        EXPECT_TRUE(sameImages(dst, expected));
      }
    }
  }
}

TEST(ImageBayer, ReportsMissingMemoryAndMosaicsWithoutAWholeBlock) {
  TestArena arena(1 << 20);
  TestImage deep(2, 2, RAV_FORMAT_BAYER16_RGGB);
  // Red is 200, the greens are 100 and 60, and blue is 20. Mirroring gives all four pixels the
  // same means: green at a green site is (4 * 100 + 4 * 60) / 8 = 80.
  deep.generate<uint16_t>([](int x, int y) {
    return 256 * std::array{200, 100, 60, 20}[2 * y + x];
  });
  arena.expectToSurviveEachFailedAllocation([&] {
    ScopedImage dst(arena);
    RETURN_IF_FAILED(ImageBayer16_toRgb888(&dst, &deep));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(PixelModel(dst).at(i % 2, i / 2), (Pixel{200, 80, 20}));
    return RAV_OK;
  });

  const TestImage shallow(2, 2, RAV_FORMAT_BAYER8_RGGB);
  Image withoutEnv{};
  EXPECT_EQ(ImageBayer16_toRgb888(&withoutEnv, &deep), RAV_OUT_OF_MEMORY);
  EXPECT_EQ(ImageBayer8_toRgb888(&withoutEnv, &shallow), RAV_OUT_OF_MEMORY);
  // A mosaic of the wrong depth is reported ahead of the failure to allocate.
  EXPECT_EQ(ImageBayer16_toRgb888(&withoutEnv, &shallow), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(ImageBayer8_toRgb888(&withoutEnv, &deep), RAV_INVALID_ARGUMENT);
  for (const ImageFormat format : {shallow.format, deep.format}) {
    for (const auto [width, height] : {Size{1, 4}, Size{4, 1}}) {
      const TestImage thin(width, height, format);
      TestImage dst(width, height, RAV_FORMAT_RGB888);
      EXPECT_EQ(Image_conv_toRgb888(&dst, &thin), RAV_INVALID_ARGUMENT);
    }
  }
}

}  // namespace
}  // namespace qf::test
