/*
 * Checks converters that change the bit depth or packing of samples against a plain model. Each
 * case pairs a converter with a rule for one sample; expectToMatchModel reads random source pixels
 * through PixelModel, applies the rule, writes the expected image the same way and compares it
 * with the converter's output. One of the two tables also feeds a test of destinations whose size
 * differs from the source.
 */
#include "tests/image/pixel_model.h"

namespace qf::test {
namespace {

using Converter = RavStatus (*)(Image*, const Image*);

int same(int v) { return v; }
int times4(int v) { return v * 4; }
int times64(int v) { return v * 64; }
int times256(int v) { return v * 256; }
// Drops the low bits where round10To8 rounds: 7 gives 1 here and 2 there. The packed 4:2:0 source
// is expected to truncate.
int quarter(int v) { return v / 4; }
int highByte(int v) { return v / 256; }
// Rounds to nearest, with the top held at 255: 1021 gives 1023 >> 2 = 255, but 1022 would give
// 1024 >> 2 = 256, which no byte holds.
int round10To8(int v) { return v < 1022 ? (v + 2) >> 2 : 255; }
int round16To8(int v) { return v < 65408 ? (v + 128) >> 8 : 255; }
// Values from 65504 up would round to 1024. Those from 65472 to 65503 give 1023 by either branch,
// so the lower limit changes no result.
int round16To10(int v) { return v < 65472 ? (v + 32) >> 6 : 1023; }

struct Case {
  Converter convert;
  ImageFormat from, to;
  int (*rule)(int);
};

constexpr ImageFormat kPacked420 = RAV_FORMAT_YUV10B_PACKED_LE_420S;
constexpr ImageFormat kPacked422 = RAV_FORMAT_YUV10B_PACKED_LE_422_UYVY;

const Case kSizeChecked[] = {
    {Image_conv_toYuv420Semiplanar, RAV_FORMAT_YUV10B420_SEMIPLANAR, RAV_FORMAT_YUV420_SEMIPLANAR,
     round10To8},
    {Image_conv_toYvu420Semiplanar, RAV_FORMAT_YVU10B420_SEMIPLANAR, RAV_FORMAT_YVU420_SEMIPLANAR,
     round10To8},
    {Image_conv_toYuv420Semiplanar, kPacked420, RAV_FORMAT_YUV420_SEMIPLANAR, quarter},
    {ImageYuv16b420Semiplanar_toYuv420Semiplanar, RAV_FORMAT_YUV16B420_SEMIPLANAR,
     RAV_FORMAT_YUV420_SEMIPLANAR, round16To8},
    {Image_conv_toYuv10b420Semiplanar, RAV_FORMAT_YUV420_SEMIPLANAR,
     RAV_FORMAT_YUV10B420_SEMIPLANAR, times4},
    {Image_conv_toYvu10b420Semiplanar, RAV_FORMAT_YVU420_SEMIPLANAR,
     RAV_FORMAT_YVU10B420_SEMIPLANAR, times4},
    {Image_conv_toYuv10b420Semiplanar, kPacked420, RAV_FORMAT_YUV10B420_SEMIPLANAR, same},
    {Image_conv_toYuv16b420Semiplanar, RAV_FORMAT_YUV420_SEMIPLANAR,
     RAV_FORMAT_YUV16B420_SEMIPLANAR, times256},
    {Image_conv_toYvu16b420Semiplanar, RAV_FORMAT_YVU420_SEMIPLANAR,
     RAV_FORMAT_YVU16B420_SEMIPLANAR, times256},
    {Image_conv_toYuv10bPacked420Semiplanar, RAV_FORMAT_YUV420_SEMIPLANAR, kPacked420, times4},
    {Image_conv_toYuv10bPacked420Semiplanar, RAV_FORMAT_YUV10B420_SEMIPLANAR, kPacked420, same},
    {Image_conv_toUint8, RAV_FORMAT_UINT16, RAV_FORMAT_UINT8, highByte},
    {Image_conv_toUint16, RAV_FORMAT_UINT8, RAV_FORMAT_UINT16, times256},
};

// Kept apart because the test of smaller destinations runs over kSizeChecked alone; these cases
// serve the sample comparison.
const Case kUnchecked[] = {
    {Image_conv_toYuv16b422Planar, RAV_FORMAT_YUV422_PLANAR, RAV_FORMAT_YUV16B422_PLANAR, times256},
    {Image_conv_toYuv16b444Planar, RAV_FORMAT_YUV444_PLANAR, RAV_FORMAT_YUV16B444_PLANAR, times256},
    {Image_conv_toYuv16b422Planar, RAV_FORMAT_YUV10B422_PLANAR, RAV_FORMAT_YUV16B422_PLANAR,
     times64},
    {Image_conv_toYuv422Planar, RAV_FORMAT_YUV16B422_PLANAR, RAV_FORMAT_YUV422_PLANAR, round16To8},
    {Image_conv_toYuv444Planar, RAV_FORMAT_YUV16B444_PLANAR, RAV_FORMAT_YUV444_PLANAR, round16To8},
    {Image_conv_toYuv10b422Planar, RAV_FORMAT_YUV16B422_PLANAR, RAV_FORMAT_YUV10B422_PLANAR,
     round16To10},
    {Image_conv_toYuv10bPacked422Interleaved, RAV_FORMAT_YUV10B422_PLANAR, kPacked422, same},
    {Image_conv_toYuv10bPacked422Interleaved, RAV_FORMAT_YUV16B422_PLANAR, kPacked422, round16To10},
    {Image_conv_toYuv10b422Planar, kPacked422, RAV_FORMAT_YUV10B422_PLANAR, same},
    {Image_conv_toYuv16b422Planar, kPacked422, RAV_FORMAT_YUV16B422_PLANAR, times64},
};

void expectToMatchModel(const Case& conversion, Size size, Random& random) {
  const TestImage src = noiseImage(size, conversion.from, random);
  TestImage dst(size.width, size.height, conversion.to, 20);
  TestImage expected(dst);
  // Zero is expected in bits no sample owns, such as the two spare bits of a word holding three
  // 10-bit samples.
  for (int k = 0; k < dst.planeCount(); ++k) expected.fill(0, k);
  if (conversion.to == kPacked420) {
    // A chroma row is laid out in pairs of words, of which the last may hold no sample.
    const int usedBytes = 4 * (((size.width + 1) / 2 * 2 + 2) / 3);
    // At width 1 a row has one U and one V, so (2 + 2) / 3 = 1 word, or 4 bytes, should be
    // written, and the second word of the pair keeps its fill.
    expected.generate([&](int x, int) { return x < usedBytes ? 0 : TestImage::kFill; }, 1);
  }
  const PixelModel from(src);
  const PixelModel to(expected);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      Pixel pixel = from.at(x, y);
      for (int& sample : pixel) sample = conversion.rule(sample);
      // Pixels that share a chroma sample write it more than once, but source and destination
      // share in the same way, so the value is the same each time.
      to.set(x, y, pixel);
    }
  }
  EXPECT_EQ(conversion.convert(&dst, &src), RAV_OK);
  EXPECT_TRUE(sameImages(dst, expected)) << "from " << Image_getImageFormatStr(conversion.from);
}

TEST(ImageDepth, MapsEverySampleAtOddSizesAndPaddedPitches) {
  Random random;
  const auto sweep = [&](const Case& conversion) {
    for (const Size size : kSizes) expectToMatchModel(conversion, size, random);
    expectToMatchModel(conversion, {775, 2}, random);
  };
  std::ranges::for_each(kSizeChecked, sweep);
  std::ranges::for_each(kUnchecked, sweep);
}

TEST(ImageDepth, ConvertsTheSourcesSizeAndRefusesASmallerDestination) {
  for (const Case& conversion : kSizeChecked) {
    const TestImage src(6, 4, conversion.from);
    for (const auto [width, height] : {Size{5, 4}, Size{6, 3}}) {
      TestImage dst(width, height, conversion.to);
      EXPECT_EQ(conversion.convert(&dst, &src), RAV_INVALID_ARGUMENT);
      EXPECT_TRUE(sameImages(dst, TestImage(width, height, conversion.to)));
    }
    TestImage larger(12, 6, conversion.to);
    EXPECT_EQ(conversion.convert(&larger, &src), RAV_OK);
    // The destination is twice as wide, so the middle of its row is the first byte past the
    // source's 6 pixels; row 4 is the first below its 4 rows. Both must stay untouched.
    EXPECT_EQ(larger.at(larger.rowBytes() / 2, 0), TestImage::kFill);
    EXPECT_EQ(larger.at(0, 4), TestImage::kFill);
  }
}

TEST(ImageDepth, Packed422IsUyvyOnlyUnlessThereAreNoRows) {
  for (const int height : {0, 1}) {
    TestImage packed(6, height, RAV_FORMAT_YUV10B_PACKED_LE_422_YUYV);
    TestImage planar(6, height, RAV_FORMAT_YUV10B422_PLANAR);
    // With no rows there is nothing to convert, and the YUYV order is not refused; a single row is
    // enough to get RAV_UNSUPPORTED.
    const RavStatus expected = height == 0 ? RAV_OK : RAV_UNSUPPORTED;
    EXPECT_EQ(ImageYuv10b422planar_toYuv10bPakced422Interleaved(&packed, &planar), expected);
    EXPECT_EQ(ImageYuv10bPacked422Interleaved_toYuv10b422Planar(&planar, &packed), expected);
  }
}

}  // namespace
}  // namespace qf::test
