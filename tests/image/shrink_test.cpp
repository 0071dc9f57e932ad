/*
 * Checks the functions that shrink an image to one byte per block against a slow model. The format
 * overload of expectToMatchModel makes noise images for factors 1 to 7 and hands them to the
 * rectangle overload, which averages a few samples per block, reduces the mean to eight bits and
 * compares. Mosaics get their sample positions from greenOffsets block by block, other formats
 * from a fixed set. The tests differ in whether they go through the dispatcher or call a member
 * directly, and in the refusals they expect.
 */
#include "image/image_util.h"
#include "tests/image/pixel_model.h"
#include "tests/support/arena.h"

namespace qf::test {
namespace {

using Shrink = decltype(&Image_toYUint8Shrink);
using Offsets = std::vector<std::array<int, 2>>;

bool isMosaic(ImageFormat format) {
  return isBetween(format, RAV_FORMAT_BAYER8_RGGB, RAV_FORMAT_BAYER16_BGGR);
}

/// The samples that a mosaic's block at (x, y) averages; `x0` is the rectangle's left edge.
Offsets greenOffsets(const Image& src, int x0, int x, int y, int factor) {
  // The last four characters of the name are the 2x2 pattern, row by row: with RGGB, an even row
  // and an odd column read index 1, a G.
  const std::string name = Image_getImageFormatStr(src.format);
  const auto green = [&](int dx, int dy) {
    return name[name.size() - 4 + (y + dy) % 2 * 2 + (x + dx) % 2] == 'G';
  };
  const int c = green(0, 0) ? 0 : 1;
  if (factor == 1) {
    // Unless packed, pixels pair up from `x0` and share one green: for x0 = 3, columns 5 and 6
    // both start at 5. If the start is not green its right neighbour is taken, or the left one at
    // the image's last column.
    const int first = Image_isBayer10M8L2Packed(src.format) ? 0 : -((x - x0) % 2);
    if (green(first, 0) || src.width == 1) return {{first, 0}};
    return {{x + first + 1 < src.width ? first + 1 : first - 1, 0}};
  }
  // A 3x3 block with a green corner holds five greens; the next line then takes the four corners
  // and skips the centre.
  if (factor == 3 && c == 1) return {{1, 0}, {0, 1}, {2, 1}, {1, 2}};
  if (factor == 3 || factor == 4) return {{c, 0}, {c + 2, 0}, {c, 2}, {c + 2, 2}};
  // Four greens stand for the 12 or 13 of the block; wider samples fall through to the full
  // average.
  if (factor == 5 && Image_isBayer8(src.format)) {
    if (green(0, 1)) return {{0, 1}, {2, 1}, {2, 3}, {4, 3}};
    return {{1, 1}, {3, 1}, {1, 3}, {3, 3}};
  }
  Offsets all;
  for (int i = 0; i < factor * factor; ++i) {
    if (green(i % factor, i / factor)) all.push_back({i % factor, i / factor});
  }
  return all;
}

int toEightBits(int mean, ImageFormat format) {
  // The YUV formats round, so the top is capped: 1022 + 2 would shift to 256. The Bayer formats
  // below truncate and cannot exceed 255.
  if (Image_isYuv10b420Semiplanar(format)) return mean < 1022 ? (mean + 2) >> 2 : 255;
  if (Image_isYuv16b420Semiplanar(format)) return mean < 65408 ? (mean + 128) >> 8 : 255;
  if (Image_isBayer10Unpacked(format)) return mean >> 2;
  if (Image_isBayer12Unpacked(format)) return mean >> 4;
  return Image_isBayer16(format) || format == RAV_FORMAT_UINT16 ? mean >> 8 : mean;
}

void expectToMatchModel(Shrink shrink, const Image& src, Rect rect, int factor) {
  const PixelModel model(src);
  const int channel = src.format <= RAV_FORMAT_ARGB8888 ? 1 : 0;
  const int scale = src.format == RAV_FORMAT_RGB565 ? 4 : 1;
  // 4:2:2 formats start at an even column, 3 becoming 2, while the result's width still comes from
  // the unrounded rectangle.
  const int x0 = kYuv422.holds(src.format) ? rect.x0 & ~1 : rect.x0;
  Offsets offsets = {{0, 0}};
  if (factor == 2) offsets = {{0, 0}, {1, 1}};
  // Larger factors keep the single corner sample, and so does the planar YUV444 member at 3 and 4.
  if ((factor == 3 || factor == 4) && shrink != ImageYuv444Planar_toYUint8Shrink) {
    offsets = {{0, 0}, {2, 0}, {0, 2}, {2, 2}};
  }
  TestImage expected((rect.x1 - rect.x0) / factor, (rect.y1 - rect.y0) / factor, RAV_FORMAT_UINT8);
  expected.generate([&](int i, int j) {
    const int x = x0 + factor * i;
    const int y = rect.y0 + factor * j;
    // Odd factors change the mosaic's phase from one block to the next, so the offsets cannot be
    // computed once.
    if (isMosaic(src.format)) offsets = greenOffsets(src, x0, x, y, factor);
    int sum = 0;
    for (const auto [dx, dy] : offsets) sum += scale * model.at(x + dx, y + dy)[channel];
    return toEightBits(sum / static_cast<int>(offsets.size()), src.format);
  });

  TestArena arena(1 << 16);
  ScopedImage dst(arena);
  ASSERT_EQ(shrink(&dst, &src, &rect, factor), RAV_OK);
  EXPECT_TRUE(sameImages(dst, expected))
      << Image_getImageFormatStr(src.format) << " by " << factor << " from x " << rect.x0;
}

void expectToMatchModel(Shrink shrink, ImageFormat format) {
  Random random(format);
  for (int factor = 1; factor <= 7; ++factor) {
    const int blocks = isMosaic(format) ? 5 : 67;
    // The top edge is `left % 2`, so the second rectangle starts on an odd column and an odd row.
    for (const int left : {0, 3}) {
      const TestImage src = noiseImage({left + blocks * factor, 1 + 2 * factor}, format, random);
      expectToMatchModel(shrink, src, {left, left % 2, src.width, src.height}, factor);
    }
  }
  // One column leaves no neighbour to borrow a green from.
  expectToMatchModel(shrink, noiseImage({1, 2}, format, random), {0, 0, 1, 2}, 1);
}

TEST(ImageShrink, DecimatesEveryFormatThatHasAMemberAndRefusesTheRest) {
  const FormatRange served[] = {{1, 2}, {4, 15}, {17, 37}, {47, 48}, {54, 74}, {78}};
  for (ImageFormat format = 0; format < RAV_FORMAT_COUNT; ++format) {
    if (std::ranges::any_of(served, [&](FormatRange range) { return range.holds(format); })) {
      expectToMatchModel(Image_toYUint8Shrink, format);
    } else {
      const TestImage src(4, 4, format);
      // The rectangle is a column too wide, which pins the order of the checks: factor first, then
      // format, then rectangle.
      const Rect outside{0, 0, 5, 4};
      Image dst{};
      EXPECT_EQ(Image_toYUint8Shrink(&dst, &src, &outside, 1), RAV_UNSUPPORTED) << format;
      EXPECT_EQ(Image_toYUint8Shrink(&dst, &src, &outside, 0), RAV_INVALID_ARGUMENT);
    }
  }
}

TEST(ImageShrink, MembersServeFormatsThatAreNotDispatched) {
  expectToMatchModel(ImageRgb888_toYUint8Shrink, RAV_FORMAT_BGR888);
  expectToMatchModel(ImageYuv16b420Semiplanar_toYUint8Shrink, RAV_FORMAT_YVU16B420_SEMIPLANAR);
  expectToMatchModel(ImageYuv444Planar_toYUint8Shrink, RAV_FORMAT_YUV444_PLANAR);
}

TEST(ImageShrink, RefusesBadRectanglesAndReportsAResultWithoutPixels) {
  TestArena arena(4096);
  ScopedImage dst(arena);
  const TestImage src(10, 10, RAV_FORMAT_UINT8);
  const Rect whole{0, 0, 10, 10};
  // Ten pixels by 4 leave a width of 2, which the refusals below must not change.
  arena.expectToSurviveEachFailedAllocation(
      [&] { return Image_toYUint8Shrink(&dst, &src, &whole, 4); });

  for (const Rect rect : {Rect{-1, 0, 4, 4},
                          {0, -1, 4, 4},
                          {0, 0, 11, 4},
                          {0, 0, 4, 11},
                          {5, 0, 4, 4},
                          {0, 5, 4, 4}}) {
    EXPECT_EQ(Image_toYUint8Shrink(&dst, &src, &rect, 1), RAV_INVALID_ARGUMENT);
  }
  EXPECT_EQ(ImageUint8_toYUint8Shrink(&dst, &src, &whole, -1), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(ImageBayer16_toYUint8Shrink(&dst, &src, &whole, 1), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(dst.width, 2);

  // These members refuse the format after the result has been sized, hence the new width of 10 /
  // 2.
  for (const Shrink late :
       {ImageYuv422Interleaved_toYUint8Shrink, ImageYuv444Interleaved_toYUint8Shrink,
        ImageBayer8_toYUint8Shrink, ImageBayer10M8L2Packed_toYUint8Shrink}) {
    EXPECT_EQ(late(&dst, &src, &whole, 2), RAV_INVALID_ARGUMENT);
    EXPECT_EQ(dst.width, 5);
  }
  // 10 / 11 is 0, and a result without pixels is reported as a failed allocation.
  EXPECT_EQ(Image_toYUint8Shrink(&dst, &src, &whole, 11), RAV_OUT_OF_MEMORY);
}

}  // namespace
}  // namespace qf::test
