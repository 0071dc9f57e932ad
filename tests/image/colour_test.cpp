/*
 * Checks the colour conversions for exact results, mostly against convertByModel, over random
 * images in many formats and sizes. Literal values and the real-valued BT.601 formulas are checked
 * without the model, so an error that it shares with the conversions would show there. The
 * remaining tests cover what a formula for one pixel cannot express: how rectangles are rounded
 * and where their pixels land, how odd widths end, scaling, and which arguments are refused.
 */
#include "image/image_util.h"
#include "tests/image/colour_model.h"

namespace qf::test {
namespace {

using Converter = RavStatus (*)(Image*, const Image*);
using RectConverter = RavStatus (*)(Image*, const Image*, Rect*);

constexpr ImageFormat k565 = RAV_FORMAT_RGB565;
constexpr ImageFormat kRgb = RAV_FORMAT_RGB888;
constexpr ImageFormat kXbgr = RAV_FORMAT_RGB10B_PACKED_LE_XBGR;
constexpr ImageFormat kYuyv = RAV_FORMAT_YUV422_YUYV;
const FormatRange kRgbOrBgr{kRgb, RAV_FORMAT_BGR888};
const FormatRange kSubsampled{RAV_FORMAT_YUV422_YUYV, RAV_FORMAT_YVU420_SEMIPLANAR};
const FormatRange kDeepYuv{RAV_FORMAT_YUV16B422_PLANAR, RAV_FORMAT_YUV16B444_PLANAR};

std::array<int, 4> edgesOf(const Rect& rect) { return {rect.x0, rect.y0, rect.x1, rect.y1}; }

void expectToMatchModel(Converter convert, ImageFormat from, ImageFormat to, Size size,
                        Random& random) {
  const TestImage src = noiseImage(size, from, random);
  TestImage dst(size.width, size.height, to, 20);
  TestImage expected(dst);
  // Bytes of a pixel that the model does not write must come out as zero.
  expected.fill(0);
  convertByModel(expected, src, {0, 0, size.width, size.height});
  // An RGB565 row of odd width ends with a copy of the group before. At width 67 the last group
  // repeats pixels 64 and 65 rather than showing pixel 66. A single pixel has no group before it
  // and follows the model.
  if (from == k565 && kYuv422.holds(to) && size.width % 2 == 1 && size.width > 1) {
    for (int y = 0; y < size.height; ++y) {
      uint8_t* const lastGroup = &expected.at(expected.rowBytes() - 4, y);
      std::copy_n(lastGroup - 4, 4, lastGroup);
    }
  }
  EXPECT_EQ(convert(&dst, &src), RAV_OK);
  EXPECT_TRUE(sameImages(dst, expected)) << "from " << Image_getImageFormatStr(from);
}

TEST(ImageColour, EveryPairOfFormatsMatchesItsFormula) {
  // Each row tries every format of its from ranges against every format of to. A single format
  // stands for a range of one.
  const struct {
    Converter convert;
    FormatRange to;
    std::vector<FormatRange> from;
  } targets[] = {
      {Image_conv_toRgb888,
       kRgb,
       {k565, kUint8888, kXbgr, kSubsampled, RAV_FORMAT_YUV444_PLANAR, RAV_FORMAT_RGB161616}},
      {Image_conv_toUint8888, kUint8888, {k565, kRgb, kSubsampled}},
      {Image_conv_toRgb565, k565, {kRgb, kUint8888}},
      {Image_conv_toRgb161616, RAV_FORMAT_RGB161616, {kRgb}},
      {Image_conv_toRgb10bPackedXbgr, kXbgr, {kRgb, kDeepYuv}},
      {Image_conv_toYuv422Interleaved, kYuv422, {k565, kRgb, kUint8888}},
      {Image_conv_toYuv422Planar, RAV_FORMAT_YUV422_PLANAR, {kRgb, kUint8888}},
      {Image_conv_toYuv422Semiplanar, RAV_FORMAT_YUV422_SEMIPLANAR, {kRgb, kUint8888}},
      {Image_conv_toYvu422Semiplanar, RAV_FORMAT_YVU422_SEMIPLANAR, {kRgb, kUint8888}},
      {Image_conv_toYuv420Planar, RAV_FORMAT_YUV420_PLANAR, {kRgb, kUint8888}},
      {Image_conv_toYuv420Semiplanar, RAV_FORMAT_YUV420_SEMIPLANAR, {kRgb, kUint8888, kYuyv}},
      {Image_conv_toYvu420Semiplanar, RAV_FORMAT_YVU420_SEMIPLANAR, {kRgb, kUint8888}},
      {Image_conv_toYuv444Planar, RAV_FORMAT_YUV444_PLANAR, {kRgb}},
      {Image_conv_toYuv16b422Planar, RAV_FORMAT_YUV16B422_PLANAR, {kXbgr}},
      {Image_conv_toYuv16b444Planar, RAV_FORMAT_YUV16B444_PLANAR, {kXbgr}},

      {ImageYuv420Planar_toRgb888, kRgb, {RAV_FORMAT_YUV420_PLANAR}},
      {ImageYuv420Semiplanar_toRgb888, kRgb, {RAV_FORMAT_YUV420_SEMIPLANAR}},
      {ImageYvu420Semiplanar_toRgb888, kRgb, {RAV_FORMAT_YVU420_SEMIPLANAR}},
      {ImageRgb888_toUint8888, RAV_FORMAT_AGRB8888, {kRgb}},
      {ImageRgb888_toRgb565, k565, {kRgb}},
      {ImageRgb888_toYuv420Planar, RAV_FORMAT_YUV420_PLANAR, {kRgb}},
      {ImageRgb888_toYuv420Semiplanar, RAV_FORMAT_YUV420_SEMIPLANAR, {kRgb}},
      {ImageRgb888_toYvu420Semiplanar, RAV_FORMAT_YVU420_SEMIPLANAR, {kRgb}},
      {ImageRgb888_toYuv422Planar, RAV_FORMAT_YUV422_PLANAR, {kRgb}},
      {ImageRgb888_toYuv422Semiplanar, RAV_FORMAT_YUV422_SEMIPLANAR, {kRgb}},
      {ImageRgb888_toYvu422Semiplanar, RAV_FORMAT_YVU422_SEMIPLANAR, {kRgb}},
      {ImageRgb888_toYuv422Interleaved, kYuv422, {kRgbOrBgr}},
      {ImageRgb888_toYuv444Interleaved, kYuv444, {kRgbOrBgr}},
      {ImageUint8888_toYuv444Interleaved, kYuv444, {kUint8888}},
      {ImageUint8888_toYuv444Planar, RAV_FORMAT_YUV444_PLANAR, {kUint8888}},
      {ImageYuv422Interleaved_toYuv420Semiplanar, RAV_FORMAT_YUV420_SEMIPLANAR, {kYuv422}},
  };
  Random random;
  for (const auto& target : targets) {
    for (const FormatRange sources : target.from) {
      for (const ImageFormat from : sources.all()) {
        for (const ImageFormat to : target.to.all()) {
          // An odd width and an odd height leave the last chroma blocks incomplete at both edges.
          expectToMatchModel(target.convert, from, to, {67, 3}, random);
          // The channel orders of a family share their code, so one pair takes the other sizes.
          if (to != target.to.last || (from != sources.last && !kSubsampled.holds(from))) continue;
          // kSubsampled spans different layouts and not just channel orders, so each of its
          // formats takes the other sizes.
          for (const Size size : kSizes) expectToMatchModel(target.convert, from, to, size, random);
        }
      }
    }
  }
}

// The vector code splits its weights to stay within 16 bits, which only the extremes can break.
TEST(ImageColour, DecodesEveryChromaExactly) {
  // U runs along x and V along y, so all 65536 pairs occur once. Luma falls as they rise, which
  // keeps red and blue off the limits at two corners: U = V = 0 with luma 255 gives red 255 - 180
  // = 75, and U = V = 255 with luma 0 gives red 178.
  TestImage src(256, 256, RAV_FORMAT_YUV444_PLANAR);
  src.generate([](int x, int y) { return 255 - (x + y) / 2; });
  src.generate([](int x, int) { return x; }, 1);
  src.generate([](int, int y) { return y; }, 2);
  TestImage dst(256, 256, kRgb);
  TestImage expected(dst);
  convertByModel(expected, src, {0, 0, 256, 256});
  EXPECT_EQ(Image_conv_toRgb888(&dst, &src), RAV_OK);
  EXPECT_TRUE(sameImages(dst, expected));
}

// All four pixels have the same colour, so averaging over a chroma block changes nothing and the
// result depends on weights and rounding alone.
Pixel convertFlat(Converter convert, ImageFormat from, ImageFormat to, const Pixel& colour) {
  const TestImage src(2, 2, from);
  for (int i = 0; i < 4; ++i) PixelModel(src).set(i % 2, i / 2, colour);
  TestImage dst(2, 2, to);
  EXPECT_EQ(convert(&dst, &src), RAV_OK);
  return PixelModel(dst).at(1, 1);
}

TEST(ImageColour, EachCoefficientSetKeepsItsRounding) {
  constexpr ImageFormat k420 = RAV_FORMAT_YUV420_PLANAR;
  constexpr ImageFormat k422 = RAV_FORMAT_YUV422_PLANAR;
  // The literals tell the coefficient sets apart: pure red has luma (77 * 255 + 128) >> 8 = 77 in
  // 4:2:0, but 9798 * 255 >> 15 = 76 in 4:2:2.
  const struct {
    Converter convert;
    ImageFormat from, to;
    Pixel colour, expected;
  } cases[] = {
      {Image_conv_toRgb888, k420, kRgb, {100, 128, 129}, {101, 99, 100}},
      {Image_conv_toRgb888, k420, kRgb, {255, 255, 0}, {76, 255, 255}},
      {Image_conv_toRgb888, k422, kRgb, {100, 128, 127}, {98, 101, 100}},
      {Image_conv_toRgb888, k422, kRgb, {255, 255, 0}, {75, 255, 255}},
      {Image_conv_toYuv420Planar, kRgb, k420, {255, 0, 0}, {77, 85, 255}},
      {Image_conv_toYuv420Planar, kRgb, k420, {10, 200, 30}, {124, 75, 47}},
      {Image_conv_toYuv422Planar, kRgb, k422, {255, 0, 0}, {76, 84, 255}},
      {Image_conv_toYuv422Planar, kRgb, k422, {10, 200, 30}, {123, 75, 46}},
      {Image_conv_toRgb888, k565, kRgb, {31, 63, 31}, {248, 252, 248}},
      {Image_conv_toRgb888, kXbgr, kRgb, {1022, 513, 2}, {255, 128, 1}},
      {Image_conv_toYuv16b444Planar, kXbgr, kDeepYuv.last, {1023, 0, 0}, {19577, 21721, 65504}},
      {Image_conv_toRgb10bPackedXbgr,
       kDeepYuv.first,
       kXbgr,
       {32768, 32768, 32768},
       {512, 512, 512}},
  };
  for (const auto& [convert, from, to, colour, expected] : cases) {
    EXPECT_EQ(convertFlat(convert, from, to, colour), expected);
  }
}

TEST(ImageColour, EncodesTheCornersOfTheColourCubeAsBt601) {
  for (int corner = 0; corner < 8; ++corner) {
    const Pixel rgb{corner & 1 ? 255 : 0, corner & 2 ? 255 : 0, corner & 4 ? 255 : 0};
    const double y = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
    // 1.772 and 1.402 are 2 * (1 - 0.114) and 2 * (1 - 0.299), which scale the differences to half
    // the byte range on either side. Pure red gives V = 255.5, while a byte stops at 255.
    const double exact[] = {y, 128 + (rgb[2] - y) / 1.772, 128 + (rgb[0] - y) / 1.402};
    for (const Pixel yuv :
         {convertFlat(Image_conv_toYuv420Planar, kRgb, RAV_FORMAT_YUV420_PLANAR, rgb),
          convertFlat(Image_conv_toYuv422Interleaved, kRgb, kYuyv, rgb)}) {
      // Cutting off the fraction loses less than one step, and the extra 0.1 allows for the
      // rounded weights.
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(yuv[c], exact[c], 1.1) << "corner " << corner;
    }
  }
}

TEST(ImageColour, RectanglesAreRoundedToChromaBlocksAndWrittenBack) {
  // The value also selects the column of rects below. kIgnored means that the whole image is
  // converted and the rectangle is left as it was.
  enum Rounding { kNone, kColumns, kBlocks, kIgnored };
  const struct {
    RectConverter convert;
    ImageFormat from, to;
    Rounding rounding;
  } cases[] = {
      {Image_conv_toRgb888_withRect, RAV_FORMAT_YUV420_PLANAR, kRgb, kBlocks},
      {Image_conv_toRgb888_withRect, RAV_FORMAT_YUV420_SEMIPLANAR, kRgb, kBlocks},
      {Image_conv_toRgb888_withRect, RAV_FORMAT_YVU420_SEMIPLANAR, kRgb, kBlocks},
      {ImageYuv420Semiplanar_toUint8888_withRect, RAV_FORMAT_YUV420_SEMIPLANAR, kUint8888.last,
       kBlocks},
      {ImageYvu420Semiplanar_toUint8888_withRect, RAV_FORMAT_YVU420_SEMIPLANAR, kUint8888.first,
       kBlocks},
      {Image_conv_toYuv420Planar_withRect, kRgb, RAV_FORMAT_YUV420_PLANAR, kBlocks},
      {Image_conv_toYuv420Semiplanar_withRect, kRgb, RAV_FORMAT_YUV420_SEMIPLANAR, kBlocks},
      {Image_conv_toYvu420Semiplanar_withRect, kRgb, RAV_FORMAT_YVU420_SEMIPLANAR, kBlocks},
      {Image_conv_toYuv422Planar_withRect, kRgb, RAV_FORMAT_YUV422_PLANAR, kColumns},
      {Image_conv_toYuv422Semiplanar_withRect, kRgb, RAV_FORMAT_YUV422_SEMIPLANAR, kColumns},
      {Image_conv_toYvu422Semiplanar_withRect, kRgb, RAV_FORMAT_YVU422_SEMIPLANAR, kColumns},
      {Image_conv_toUint8888_withRect, kRgb, RAV_FORMAT_RGBA8888, kNone},
      {Image_conv_toRgb565_withRect, kRgb, k565, kNone},
      {Image_conv_toUint8888_withRect, RAV_FORMAT_YUV420_SEMIPLANAR, RAV_FORMAT_RGBA8888, kIgnored},
      {Image_conv_toYuv422Interleaved_withRect, RAV_FORMAT_RGBA8888, kYuyv, kIgnored},
  };
  // The image is 75 x 7. Edges are rounded down to even numbers, 71 to 70 and 5 to 4, except where
  // they are the image's own: 75 and 7 stay, or the last column and row would be lost. The third
  // rectangle is empty and converts nothing unless it is ignored.
  const Rect rects[][4] = {
      // As given, then with each rounding.
      {{3, 1, 71, 5}, {2, 1, 70, 5}, {2, 0, 70, 4}, {3, 1, 71, 5}},
      {{5, 3, 75, 7}, {4, 3, 75, 7}, {4, 2, 75, 7}, {5, 3, 75, 7}},
      {{4, 4, 4, 6}, {4, 4, 4, 6}, {4, 4, 4, 6}, {4, 4, 4, 6}},
  };
  Random random;
  for (const auto& [convert, from, to, rounding] : cases) {
    const TestImage src = noiseImage({75, 7}, from, random);
    for (const auto& rounded : rects) {
      TestImage dst(75, 7, to);
      // dst and expected start alike, so the pixels outside the rounded area must stay untouched.
      TestImage expected(dst);
      convertByModel(expected, src, rounding == kIgnored ? Rect{0, 0, 75, 7} : rounded[rounding]);
      Rect rect = rounded[kNone];
      EXPECT_EQ(convert(&dst, &src, &rect), RAV_OK);
      EXPECT_EQ(edgesOf(rect), edgesOf(rounded[rounding]));
      EXPECT_TRUE(sameImages(dst, expected)) << "from " << Image_getImageFormatStr(from);
    }
  }
}

TEST(ImageColour, ARectangleGoesToTheOriginOfInterleaved422PackedUnlessItIsAsWide) {
  const std::pair<ImageFormat, decltype(&ImageRgb565_toYuv422Interleaved)> members[] = {
      {kRgb, ImageRgb888_toYuv422Interleaved_withRect},
      {RAV_FORMAT_ABGR8888, ImageUint8888_toYuv422Interleaved},
      {k565, ImageRgb565_toYuv422Interleaved}};
  Random random;
  for (const auto& [from, convert] : members) {
    const TestImage src = noiseImage({9, 4}, from, random);
    for (const int width : {4, 5}) {
      Image view{};
      // The model sees the rectangle as an image of its own, so the chroma pairs start at its left
      // edge, at odd column 3, and not at an even column of the source.
      ASSERT_EQ(Image_initSubImage(&view, &src, 3, 1, width, 2), RAV_OK);
      const TestImage expected(width, 2, RAV_FORMAT_YUV422_UYVY);
      convertByModel(expected, view, {0, 0, width, 2});
      const Rect rect{3, 1, 3 + width, 3};

      TestImage asWide(width, 2, expected.format);
      EXPECT_EQ(convert(&asWide, &src, &rect), RAV_OK);
      EXPECT_TRUE(sameImages(asWide, expected));

      // In a destination of another width the rows follow one another without gaps. For width 5 a
      // row takes three groups, 12 bytes, so a single row of 12 pixels, 24 bytes, holds both.
      TestImage wider(expected.rowBytes(), 1, expected.format);
      EXPECT_EQ(convert(&wider, &src, &rect), RAV_OK);
      for (int i = 0; i < wider.rowBytes(); ++i) {
        EXPECT_EQ(wider.at(i, 0), expected.at(i % wider.width, i / wider.width));
      }
    }
  }
}

TEST(ImageColour, Interleaved422TakesItsLastLumaFromThePaddingWhenThereIsAny) {
  Random random;
  for (const ImageFormat to : kYuv422.all()) {
    // padded shows 67 of 68 columns, so one more real luma lies behind each of its rows; tight
    // holds the same pixels with nothing after them.
    const TestImage even = noiseImage({68, 3}, RAV_FORMAT_YUV420_SEMIPLANAR, random);
    Image padded{};
    ASSERT_EQ(Image_initSubImage(&padded, &even, 0, 0, 67, 3), RAV_OK);
    TestImage tight(67, 3, even.format, 0);
    ASSERT_EQ(Image_copy(&tight, &padded), RAV_OK);

    for (const Image* src : {&padded, static_cast<Image*>(&tight)}) {
      TestImage dst(67, 3, to);
      TestImage expected(dst);
      // For padded the second luma of the last group is that of column 67. For tight it repeats
      // column 66.
      convertByModel(expected, even, {0, 0, src == &padded ? 68 : 67, 3});
      EXPECT_EQ(Image_conv_toYuv422Interleaved(&dst, src), RAV_OK);
      EXPECT_TRUE(sameImages(dst, expected));
    }
  }
}

TEST(ImageColour, Interleaved444IsScaledToTheDestinationAndWrittenAtItsOrigin) {
  Random random;
  for (const ImageFormat from : kYuv444.all()) {
    const TestImage src = noiseImage({70, 4}, from, random);
    const TestImage decoded(70, 4, kRgb);
    convertByModel(decoded, src, {0, 0, 70, 4});
    const auto check = [&](Size size, const Rect* rect) {
      TestImage dst(size.width, size.height, kRgb);
      TestImage expected(dst);
      const auto [x0, y0, x1, y1] = rect ? *rect : Rect{0, 0, 70, 4};
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          // The rectangle is in destination coordinates, scaled to the source by truncating
          // division, and its first pixel lands at the origin. At 99 x 7 with inner, (3, 1) reads
          // source column 70 * 3 / 99 = 2 and row 4 / 7 = 0, and is written to (0, 0).
          std::copy_n(&decoded.at(3 * (70 * x / size.width), 4 * y / size.height), 3,
                      &expected.at(3 * (x - x0), y - y0));
        }
      }
      EXPECT_EQ(rect ? ImageYuv444Interleaved_toRgb888_withRect(&dst, &src, rect)
                     : ImageYuv444Interleaved_toRgb888(&dst, &src),
                RAV_OK);
      EXPECT_TRUE(sameImages(dst, expected));
    };
    const Rect inner{3, 1, 69, 3};
    for (const Size size : {Size{70, 4}, Size{99, 7}}) {
      check(size, nullptr);
      check(size, &inner);
    }
  }
}

TEST(ImageColour, Interleaved444RefusesToReadOutsideItsSource) {
  const TestImage src(8, 8, RAV_FORMAT_YUV444_YUV);
  TestImage dst(2, 2, kRgb);
  // Each destination step covers four source pixels, so column or row 2 already maps to 8, just
  // outside. Negative coordinates are refused likewise.
  for (const Rect rect : {Rect{2, 0, 4, 2}, {0, 1, 2, 3}, {-1, 0, 1, 2}, {0, -1, 2, 1}}) {
    EXPECT_EQ(ImageYuv444Interleaved_toRgb888_withRect(&dst, &src, &rect), RAV_INVALID_ARGUMENT);
  }
  // An empty rectangle reads nothing, so its position does not matter, but a destination without a
  // size fails even then.
  const Rect empty{9, 9, 9, 9};
  EXPECT_EQ(ImageYuv444Interleaved_toRgb888_withRect(&dst, &src, &empty), RAV_OK);
  EXPECT_TRUE(sameImages(dst, TestImage(2, 2, kRgb)));
  Image none{};
  EXPECT_EQ(ImageYuv444Interleaved_toRgb888_withRect(&none, &src, &empty), RAV_FAILED);
  EXPECT_EQ(ImageYuv444Interleaved_toRgb888(&none, &src), RAV_INVALID_ARGUMENT);
}

TEST(ImageColour, MembersRefuseAFormatWhoseChannelOrderTheyCannotLookUp) {
  // Planar 4:4:4 has no interleaved channel order to look up, and as it serves on both sides, a
  // lookup for either image fails.
  const TestImage src(4, 4, RAV_FORMAT_YUV444_PLANAR);
  TestImage dst(src);
  for (const Converter convert :
       {ImageYuv420Planar_toUint8888, ImageYuv420Semiplanar_toUint8888,
        ImageYvu420Semiplanar_toUint8888, ImageYuv422Planar_toUint8888,
        ImageYuv422Semiplanar_toUint8888, ImageYvu422Semiplanar_toUint8888,
        ImageYuv422Interleaved_toUint8888, ImageYuv422Interleaved_toRgb888,
        ImageYuv444Interleaved_toRgb888, ImageYuv420Semiplanar_toYuv422Interleaved,
        ImageYuv422Interleaved_toYuv420Semiplanar, ImageRgb888_toYuv422Interleaved,
        ImageRgb888_toYuv444Interleaved, ImageUint8888_toYuv444Interleaved, ImageRgb888_toUint8888,
        ImageRgb565_toUint8888}) {
    EXPECT_EQ(convert(&dst, &src), RAV_UNSUPPORTED);
  }
  Rect rect{1, 1, 3, 3};
  EXPECT_EQ(ImageYuv420Semiplanar_toUint8888_withRect(&dst, &src, &rect), RAV_UNSUPPORTED);
  // A refused call must not round the rectangle, which would have made it {0, 0, 2, 2}.
  EXPECT_EQ(edgesOf(rect), edgesOf({1, 1, 3, 3}));
  // One comparison covers all the calls above: none may have written to dst.
  EXPECT_TRUE(sameImages(dst, src));
}

}  // namespace
}  // namespace qf::test
