/*
 * Checks that the clear functions repeat their colour over every plane of an image, and that the
 * channel lookups return the position of each component. The expected images are built from byte
 * patterns, one for each plane, so they state the stored order outright. Some values exceed their
 * fields, which shows that the surplus high bits are dropped. The lookups also get formats of
 * other families, to fix what a refusal leaves in their outputs.
 */
#include <functional>

#include "tests/image/pixel_model.h"

namespace qf::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The parameter types are deduced from the function pointer alone. Without type_identity_t the
// literals would be deduced as int as well and conflict with any other parameter type.
template <class... Values>
std::function<RavStatus(Image*)> with(RavStatus (*clear)(Image*, Values...),
                                      std::type_identity_t<Values>... values) {
  return [=](Image* image) { return clear(image, values...); };
}

TEST(ImageClear, RepeatsThePixelOverEveryPlaneAndSparesThePadding) {
  // 16-bit samples are stored low byte first, so 0xF001 is 1, 0xF0.
  const std::vector<Bytes> planar16 = {{1, 0xF0}, {2, 0}, {3, 0}};
  const std::vector<Bytes> paired16 = {{1, 0xF0}, {2, 0, 3, 0}};
  // ImageUint8888_clear places its arguments by the letters of the format, with 1, 2, 3, 4 as
  // blue, green, red and alpha, while an INT32 image takes them as given. The YVU semiplanar
  // formats do not swap theirs: the second plane still gets 2 before 3.
  const struct {
    ImageFormat format;
    std::function<RavStatus(Image*)> clear;
    // For the packed RGB case, bytes FC 0F 40 00 are the word 0x00400FFC, whose fields start at
    // bit 2 and hold 1023, 0 and 1: the arguments -1, 1024 and 1 cut to 10 bits. The 16-byte
    // pattern holds 1, 2, 3, 4 three times over, three values to a word.
    std::vector<Bytes> patterns;
  } cases[] = {
      {RAV_FORMAT_UINT8, with(ImageUint8_clear, 0x107), {{7}}},
      {RAV_FORMAT_UINT16, with(ImageUint16_clear, 0x10203), {{3, 2}}},
      {RAV_FORMAT_INT16, with(ImageInt16_clear, -2), {{0xFE, 0xFF}}},
      {RAV_FORMAT_INT32, with(ImageInt32_clear, 0x1020304), {{4, 3, 2, 1}}},
      {RAV_FORMAT_FLOAT, with(ImageFloat_clear, 1.0f), {{0, 0, 0x80, 0x3F}}},
      {RAV_FORMAT_BAYER10_UNPACKED_GRBG, with(ImageBayerUnpacked_clear, 0xF001), {{1, 0xF0}}},
      {RAV_FORMAT_UINT88, with(ImageUint88_clear, 1, 2), {{1, 2}}},
      {RAV_FORMAT_UINT1616, with(ImageUint1616_clear, 1, 0x302), {{1, 0, 2, 3}}},
      {RAV_FORMAT_RGB565, with(ImageRgb565_clear, 0x201), {{1, 2}}},
      {RAV_FORMAT_RGB888, with(ImageRgb888_clear, 1, 2, 3), {{1, 2, 3}}},
      {RAV_FORMAT_BGR888, with(ImageRgb888_clear, 1, 2, 3), {{3, 2, 1}}},
      {RAV_FORMAT_RGB161616, with(ImageRgb161616_clear, 1, 2, 3), {{1, 0, 2, 0, 3, 0}}},
      {RAV_FORMAT_ARGB8888, with(ImageUint8888_clear, 1, 2, 3, 4), {{4, 3, 2, 1}}},
      {RAV_FORMAT_GRBA8888, with(ImageUint8888_clear, 1, 2, 3, 4), {{2, 3, 1, 4}}},
      {RAV_FORMAT_INT32, with(ImageUint8888_clear, 1, 2, 3, 4), {{1, 2, 3, 4}}},
      {RAV_FORMAT_RGB10B_PACKED_LE_XBGR,
       with(ImageRgb10bPackedXbgr_clear, -1, 1024, 1),
       {{0xFC, 0x0F, 0x40, 0}}},
      {RAV_FORMAT_YUV422_VUYY, with(ImageYuv422Interleaved_clear_sub, 1, 2, 3, 4), {{1, 2, 3, 4}}},
      {RAV_FORMAT_YUV444_UVY, with(ImageYuv444Interleaved_clear_sub, 1, 2, 3), {{1, 2, 3}}},
      {RAV_FORMAT_YUV10B_PACKED_LE_422_YUYV,
       with(ImageYuv10bPacked422Interleaved_clear_sub, 0x4001, 2, 3, 4),
       {{1, 8, 0x30, 0, 4, 4, 0x20, 0, 3, 16, 0x10, 0, 2, 12, 0x40, 0}}},
      {RAV_FORMAT_YUV420_PLANAR, with(ImageYuv420Planar_clear, 1, 2, 3), {{1}, {2}, {3}}},
      {RAV_FORMAT_YUV422_PLANAR, with(ImageYuv422Planar_clear, 1, 2, 3), {{1}, {2}, {3}}},
      {RAV_FORMAT_YUV444_PLANAR, with(ImageYuv444Planar_clear, 1, 2, 3), {{1}, {2}, {3}}},
      {RAV_FORMAT_YUV10B422_PLANAR, with(ImageYuv10b422Planar_clear, 0xF001, 2, 3), planar16},
      {RAV_FORMAT_YUV16B422_PLANAR, with(ImageYuv16b422Planar_clear, 0xF001, 2, 3), planar16},
      {RAV_FORMAT_YUV16B444_PLANAR, with(ImageYuv16b444Planar_clear, 0xF001, 2, 3), planar16},
      {RAV_FORMAT_YVU420_SEMIPLANAR, with(ImageYuv420Semiplanar_clear, 1, 2, 3), {{1}, {2, 3}}},
      {RAV_FORMAT_YUV422_SEMIPLANAR, with(ImageYuv422Semiplanar_clear, 1, 2, 3), {{1}, {2, 3}}},
      {RAV_FORMAT_YUV10B420_SEMIPLANAR, with(ImageYuv10b420Semiplanar_clear, 0xF001, 2, 3),
       paired16},
      {RAV_FORMAT_YVU16B420_SEMIPLANAR, with(ImageYuv16b420Semiplanar_clear, 0xF001, 2, 3),
       paired16},
  };
  for (const auto& each : cases) {
    for (const auto [width, height] : kSizes) {
      TestImage image(width, height, each.format);
      // Copied before the clear, so the padding expected is the padding the image came with.
      TestImage expected(image);
      for (int k = 0; k < image.planeCount(); ++k) {
        const Bytes& pattern = each.patterns[k];
        // x counts bytes, and the pattern starts afresh on each row, which may end partway through
        // it.
        expected.generate([&](int x, int) { return pattern[x % pattern.size()]; }, k);
      }
      EXPECT_EQ(each.clear(&image), RAV_OK);
      EXPECT_TRUE(sameImages(image, expected));
    }
  }
}

TEST(ImageChannels, LieWhereTheNameSpellsThemAndOtherFamiliesAreRefused) {
  using Four = std::array<int32_t, 4>;
  const auto lookUp = [](auto function, ImageFormat format) {
    // 9 is no valid position, so it marks outputs that were not written.
    Four at{9, 9, 9, 9};
    const RavStatus status = function(&at[0], &at[1], &at[2], &at[3], format);
    EXPECT_EQ(status, at[0] == 9 ? RAV_UNSUPPORTED : RAV_OK);
    return at;
  };
  // An entry gives the positions of the first luma, the second luma, U and V. The table relies on
  // the order of the format constants: YUYV + 8 is past the last interleaved order and must be
  // refused.
  const Four pairs[] = {{0, 2, 1, 3}, {0, 2, 3, 1}, {0, 1, 2, 3}, {0, 1, 3, 2}, {1, 3, 2, 0},
                        {1, 3, 0, 2}, {2, 3, 1, 0}, {2, 3, 0, 1}, {9, 9, 9, 9}};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(lookUp(ImageYuv422Interleaved_getYuvIndex, RAV_FORMAT_YUV422_YUYV + i), pairs[i]);
    EXPECT_EQ(lookUp(ImageYuv10bPacked422Interleaved_getYuvIndex,
                     RAV_FORMAT_YUV10B_PACKED_LE_422_YUYV + i),
              pairs[i]);
  }
  EXPECT_EQ(lookUp(ImageUint8888_getUint8888Index, RAV_FORMAT_RGBA8888), (Four{2, 1, 0, 3}));
  EXPECT_EQ(lookUp(ImageUint8888_getUint8888Index, RAV_FORMAT_ABRG8888), (Four{1, 3, 2, 0}));
  EXPECT_EQ(lookUp(ImageUint8888_getUint8888Index, RAV_FORMAT_RGB888), (Four{9, 9, 9, 9}));

  std::array<int32_t, 3> at{};
  EXPECT_EQ(ImageYuv444Interleaved_getYuvIndex(&at[0], &at[1], &at[2], RAV_FORMAT_YUV444_VYU),
            RAV_OK);
  EXPECT_EQ(ImageYuv444Interleaved_getYuvIndex(&at[0], &at[1], &at[2], RAV_FORMAT_YUV444_PLANAR),
            RAV_UNSUPPORTED);
  // Checked after the refused call, which must leave the earlier positions in place.
  EXPECT_EQ(at, (Pixel{1, 2, 0}));
  Image image{};
  image.format = RAV_FORMAT_BGR888;
  EXPECT_EQ(ImageRgb888_getRgbIndex(&image, &at[0], &at[1], &at[2]), RAV_OK);
  EXPECT_EQ(at, (Pixel{2, 1, 0}));
  image.format = RAV_FORMAT_UINT8;
  EXPECT_EQ(ImageRgb888_getRgbIndex(&image, &at[0], &at[1], &at[2]), RAV_UNSUPPORTED);
  // Unlike the YUV lookups, this one sets its outputs to zero when it refuses.
  EXPECT_EQ(at, (Pixel{0, 0, 0}));
}

}  // namespace
}  // namespace qf::test
