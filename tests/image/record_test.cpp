/*
 * Tests the image record itself: plane sizes and names per format, how initialising makes an image
 * own or borrow its planes, views that point into another image, and copying. The ownership tests
 * put a ScopedImage on a TestArena, whose used() shows whether a block was freed. The `external`
 * flag marks borrowed planes, and the tests follow it as an image changes from one kind to the
 * other.
 */
#include <gtest/gtest.h>

#include "image/image_util.h"
#include "tests/support/arena.h"
#include "tests/support/test_image.h"

namespace qf::test {
namespace {

TEST(ImageFormat, SizesFollowTheLayoutOfEachFormat) {
  struct Case {
    std::vector<ImageFormat> formats;
    int pitch0, lines0, pitch1, lines1, planes;
  };
  // Both sides are odd, so the rounding of each layout shows. Format 28 rounds both to even, 642 x
  // 482; 62 takes five bytes for four pixels, (641 + 3) / 4 * 5 = 805; 49 takes eight for six,
  // (641 + 5) / 6 * 8 = 856.
  const Case cases[] = {
      // For 641 x 481.
      {{0}, 0, 0, 0, 0, 0},
      {{54, 57, 74}, 641, 481, 0, 0, 1},
      {{1, 58, 61, 66, 73, 78, 81, 82}, 1282, 481, 0, 0, 1},
      {{2, 3, 31, 36, 76}, 1923, 481, 0, 0, 1},
      {{4, 15, 16, 75, 80, 83}, 2564, 481, 0, 0, 1},
      {{79}, 3846, 481, 0, 0, 1},
      {{77}, 7692, 481, 0, 0, 1},
      {{17, 24}, 1284, 481, 0, 0, 1},
      {{39, 46}, 1712, 481, 0, 0, 1},
      {{62, 65}, 805, 481, 0, 0, 1},
      {{26, 29}, 642, 481, 642, 481, 2},
      {{28, 30}, 642, 482, 642, 241, 2},
      {{47, 48, 52, 53}, 1284, 482, 1284, 241, 2},
      {{49}, 856, 482, 856, 241, 2},
      {{84, 85}, 644, 484, 322, 121, 2},
      {{25}, 642, 481, 321, 481, 3},
      {{27}, 642, 482, 321, 241, 3},
      {{37}, 641, 481, 641, 481, 3},
      {{38, 50}, 1284, 481, 642, 481, 3},
      {{51}, 1282, 481, 1282, 481, 3},
  };
  for (const auto& [formats, pitch0, lines0, pitch1, lines1, planes] : cases) {
    const int third = planes == 3;
    const int bytes0 = pitch0 * lines0;
    const int bytes1 = pitch1 * lines1;
    // The index is the selector passed to Image_getSize. Where plane 2 exists it is as large as
    // plane 1, so format 27 totals 642 * 482 + 2 * 321 * 241 = 464166. Selectors 11 to 13 repeat
    // plane 1 even for three planes.
    const int expected[] = {bytes0 + bytes1 * (1 + third),
                            lines0,
                            bytes0,
                            lines0,
                            pitch0,
                            bytes1,
                            lines1,
                            pitch1,
                            bytes1 * third,
                            lines1 * third,
                            pitch1 * third,
                            bytes1,
                            lines1,
                            pitch1,
                            0};
    for (ImageFormat format : formats) {
      for (uint32_t selector = 0; selector < std::size(expected); ++selector) {
        EXPECT_EQ(Image_getSize(641, 481, format, selector), expected[selector])
            << "format " << format << ", selector " << selector;
      }
    }
  }
}

TEST(ImageFormat, NamesMatchExactly) {
  for (ImageFormat format = 0; format < RAV_FORMAT_COUNT; ++format) {
    EXPECT_EQ(Image_getImageFormat(Image_getImageFormatStr(format)), format);
  }
  EXPECT_EQ(Image_getImageFormat("YUV420_SEMIPLANAR"), 28u);
  // Case counts, a prefix is not enough, and a null name is answered like an unknown one.
  for (const char* name : {"yuv420_semiplanar", "YUV420", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(Image_getImageFormat(name), RAV_FORMAT_NONE);
  }
  EXPECT_STREQ(Image_getImageFormatStr(86), "(unknown)");
}

TEST(ImageFormat, PredicatesKeepTheirLopsidedSets) {
  const auto members = [](int32_t (*predicate)(ImageFormat)) {
    std::vector<int> formats;
    for (int format = -1; format < 100; ++format) {
      if (predicate(format)) formats.push_back(format);
    }
    return formats;
  };
  // 29 and 30 also have two planes but are not in this set, so the predicate cannot stand for a
  // two-plane layout.
  EXPECT_EQ(members(Image_isYuvSemiplanar), (std::vector{26, 28}));
  EXPECT_EQ(members(Image_isYuvPlanar), (std::vector{25, 27, 37, 38, 50, 51}));
  EXPECT_EQ(members(Image_isYuv420), (std::vector{27, 28}));
  EXPECT_EQ(members(Image_isBayerUnpacked),
            (std::vector{58, 59, 60, 61, 66, 67, 68, 69, 70, 71, 72, 73}));
}

TEST(ImageInit, KeepsABlockOfTheSameTotalAndReleasesAnyOther) {
  TestArena arena;
  ScopedImage image(arena);
  ASSERT_EQ(image.init(64, 48, RAV_FORMAT_YUV420_PLANAR), RAV_OK);
  uint8_t* const block = image.plane[0];
  EXPECT_EQ(image.plane[2], block + 64 * 48 + 32 * 24);

  // No allocation can succeed from here. 48 x 64 needs 48 * 64 * 3 / 2 = 4608 bytes, as 64 x 48
  // did, so the same block has to be divided anew.
  arena.watch().failAfter(0);
  ASSERT_EQ(image.init(48, 64, RAV_FORMAT_YUV420_SEMIPLANAR), RAV_OK);
  EXPECT_EQ(image.plane[1], block + 48 * 64);
  EXPECT_EQ(image.plane[2], nullptr);

  // 3200 bytes would fit in the old block of 4608, but a different total means release first and
  // allocate after. The failure therefore leaves no plane, while the width remains that of the
  // last success.
  EXPECT_EQ(image.init(50, 64, RAV_FORMAT_UINT8), RAV_OUT_OF_MEMORY);
  EXPECT_EQ(image.plane[0], nullptr);
  EXPECT_EQ(image.width, 48);
  EXPECT_EQ(arena.used(), 0u);
}

TEST(ImageInit, BorrowsTheCallersPlanesAndForgetsThemWhenEmptied) {
  TestArena arena;
  ScopedImage image(arena);
  ASSERT_EQ(image.init(8, 8, RAV_FORMAT_UINT8), RAV_OK);
  uint8_t luma[16];
  uint8_t chroma[8];
  void* planes[] = {luma, chroma};
  // Width 3 rounds up to a pitch of 4, so the arrays just hold 4 * 4 luma and 4 * 2 chroma bytes.
  // Taking them on frees the block the image owned.
  ASSERT_EQ(Image_init(&image, 3, 4, planes, RAV_FORMAT_YUV420_SEMIPLANAR), RAV_OK);
  EXPECT_EQ(arena.used(), 0u);
  EXPECT_TRUE(image.external && image.plane[1] == chroma && image.pitch[0] == 4);

  const ImagePlanes2 padded{{luma, chroma}, {8, 6}};
  ASSERT_EQ(Image_initWithPitch(&image, 2, 2, &padded, RAV_FORMAT_YUV420_SEMIPLANAR), RAV_OK);
  EXPECT_TRUE(image.pitch[0] == 8 && image.pitch[1] == 6 && image.pitch[2] == 0);

  ASSERT_EQ(image.init(0, 0, RAV_FORMAT_NONE), RAV_OK);
  EXPECT_TRUE(!image.external && !image.plane[0] && !image.plane[1]);
}

TEST(ImageInit, AViewThatFindsNoMemoryForPlanesOfItsOwnCanStillBeCopiedInto) {
  TestArena arena;
  Random random;
  const TestImage source = TestImage::random(6, 4, RAV_FORMAT_YUV420_SEMIPLANAR, random);
  ScopedImage image(arena);
  ASSERT_EQ(Image_initSubImage(&image, &source, 0, 0, 2, 2), RAV_OK);

  // 2^30 bytes still fit an int32_t, so this fails for lack of memory and not as an invalid size.
  // The flag must go with the planes, since the copy below has to give the image 6 x 4 planes of
  // its own.
  EXPECT_EQ(image.init(32768, 32768, RAV_FORMAT_UINT8), RAV_OUT_OF_MEMORY);
  EXPECT_TRUE(!image.external && !image.plane[0] && !image.plane[1]);

  ASSERT_EQ(Image_copy(&image, &source), RAV_OK);
  EXPECT_TRUE(sameImages(image, source));
}

TEST(ImageInit, RefusesSizesThatWouldWrap) {
  TestArena arena;
  ScopedImage image(arena);
  ASSERT_EQ(image.init(4, 2, RAV_FORMAT_YUV420_SEMIPLANAR), RAV_OK);
  const Image before = image;
  uint8_t pixel = 0;
  const ImagePlanes2 borrowed{{&pixel, &pixel}, {INT32_MAX, INT32_MAX}};
  // In 32 bits 65536 * 65536 wraps to 0, and INT32_MAX overflows when rounded up to even. A zero
  // on the other side does not excuse it.
  for (auto [width, height] : {std::pair{65536, 65536}, {INT32_MAX, 0}, {0, INT32_MAX}, {-1, 1}}) {
    EXPECT_EQ(image.init(width, height, RAV_FORMAT_YUV420_SEMIPLANAR), RAV_INVALID_ARGUMENT);
    EXPECT_EQ(Image_initWithPitch(&image, width, height, &borrowed, RAV_FORMAT_YUV420_SEMIPLANAR),
              RAV_INVALID_ARGUMENT);
    EXPECT_EQ(Image_getSize(width, height, RAV_FORMAT_YUV420_SEMIPLANAR, RAV_SIZE_TOTAL), 0);
  }
  EXPECT_EQ(image.init(1, 1, RAV_FORMAT_COUNT), RAV_INVALID_ARGUMENT);
  EXPECT_TRUE(image.width == before.width && image.height == before.height &&
              image.external == before.external && image.plane[1] == before.plane[1] &&
              image.pitch[0] == before.pitch[0]);
}

TEST(ImageViews, PointAtTheGroupOfTheirOrigin) {
  struct Case {
    decltype(&Image_initSubImage) makeView;
    ImageFormat source, format;
    int width, height, sourcePlane, viewPlane, row, byte;
  };
  // Where pixels share chroma, the origin is rounded down to their group. With x = 5 and y = 3, U
  // of format 27 starts at byte 5 / 2 = 2 of row 3 / 2 = 1 and measures 7 / 2 by 5 / 2, or 3 x 2.
  // The paired chroma of format 28 starts at byte 5 / 2 * 2 = 4.
  const Case cases[] = {
      // For the rectangle (5, 3, 7, 5).
      {Image_initSubImage, 28, 28, 7, 5, 0, 0, 3, 5},
      {Image_initSubImage, 28, 28, 7, 5, 1, 1, 1, 4},
      {Image_initSubImage, 27, 27, 7, 5, 2, 2, 1, 2},
      {Image_initSubImage, 52, 52, 7, 5, 1, 1, 1, 8},
      {Image_initSubImage, 17, 17, 7, 5, 0, 0, 3, 8},
      {Image_initSubImage, 62, 62, 7, 5, 0, 0, 3, 6},
      {Image_initSubImage, 77, 77, 7, 5, 0, 0, 3, 60},
      {Image_initSubImageY, 47, 78, 7, 5, 0, 0, 3, 10},
      {Image_initSubImageU, 27, 74, 3, 2, 1, 0, 1, 2},
      {Image_initSubImageV, 38, 78, 3, 5, 2, 0, 3, 4},
      {Image_initSubImageV, 37, 74, 7, 5, 2, 0, 3, 5},
      {Image_initSubImageUV, 29, 81, 3, 5, 1, 0, 3, 4},
      {Image_initSubImageUV, 48, 83, 3, 2, 1, 0, 1, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    const TestImage source(12, 8, c.source);
    Image view{};
    ASSERT_EQ(c.makeView(&view, &source, 5, 3, 7, 5), RAV_OK);
    EXPECT_TRUE(view.external && view.format == c.format && view.width == c.width &&
                view.height == c.height);
    EXPECT_EQ(view.plane[c.viewPlane], &source.at(c.byte, c.row, c.sourcePlane));
    EXPECT_EQ(view.pitch[c.viewPlane], source.pitch[c.sourcePlane]);
  }
}

TEST(ImageViews, RefuseRectanglesOutsideAndFormatsWithoutAViewUnlessEmpty) {
  const TestImage packed(12, 8, RAV_FORMAT_YUV10B_PACKED_LE_420S);
  for (auto makeView : {Image_initSubImage, Image_initSubImageY, Image_initSubImageU,
                        Image_initSubImageV, Image_initSubImageUV}) {
    Image view{};
    // The rectangle is judged before the format: 6 + 7 passes the width of 12. The next two would
    // overflow if origin and size were added as int.
    EXPECT_EQ(makeView(&view, &packed, 6, 0, 7, 1), RAV_INVALID_ARGUMENT);
    EXPECT_EQ(makeView(&view, &packed, INT32_MAX, 0, 2, 1), RAV_INVALID_ARGUMENT);
    EXPECT_EQ(makeView(&view, &packed, 0, INT32_MAX, 1, 2), RAV_INVALID_ARGUMENT);
    EXPECT_EQ(makeView(&view, &packed, 0, 0, 1, 1), RAV_UNSUPPORTED);
    EXPECT_EQ(makeView(&view, &packed, 0, 0, 0, 1), RAV_OK);
    EXPECT_EQ(view.plane[0], nullptr);
  }
}

TEST(ImageCopy, CopiesEveryFormatThroughOwnedAndCallerPlanes) {
  TestArena arena;
  Random random;
  ScopedImage owned(arena);
  for (ImageFormat format = 1; format < RAV_FORMAT_COUNT; ++format) {
    const TestImage source = TestImage::random(13, 7, format, random);
    TestImage copy(13, 7, format, 4);
    // `owned` carries over from the previous format and is laid out anew by the copy, while
    // `wider` keeps its size, and one extra column is enough for a refusal.
    ASSERT_EQ(Image_copy(&owned, &source), RAV_OK);
    ASSERT_EQ(Image_copy(&copy, &owned), RAV_OK);
    EXPECT_TRUE(sameImages(copy, source));
    TestImage wider(14, 7, format);
    EXPECT_EQ(Image_copy(&wider, &source), RAV_INVALID_ARGUMENT);
  }
}

TEST(ImageCopy, MovesARectangleOnlyOnTheChromaGrid) {
  Random random;
  const TestImage source = TestImage::random(12, 8, RAV_FORMAT_YUV420_SEMIPLANAR, random);
  TestImage target(12, 8, source.format);
  TestImage expected = target;
  // Left, top, right and bottom, so 6 x 4 pixels. Below, row 1 is off the chroma grid, and column
  // 8 would end at 14, past the width of 12.
  const Rect rect{2, 4, 8, 8};
  EXPECT_EQ(Image_partialCopy(&target, &source, 4, 1, &rect), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(Image_partialCopy(&target, &source, 8, 2, &rect), RAV_INVALID_ARGUMENT);
  ASSERT_EQ(Image_partialCopy(&target, &source, 4, 2, &rect), RAV_OK);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      expected.at(4 + x, 2 + y) = source.at(2 + x, 4 + y);
      // Each chroma row is written twice with the same bytes. A U and V pair takes two bytes for
      // two pixels, so y is halved but x is not.
      expected.at(4 + x, 1 + y / 2, 1) = source.at(2 + x, 2 + y / 2, 1);
    }
  }
  EXPECT_TRUE(sameImages(target, expected));
}

}  // namespace
}  // namespace qf::test
