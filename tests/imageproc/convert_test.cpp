/*
 * Checks which format pairs ImageProc_cvt accepts and what it does to sample values, then the
 * stretch to eight bits, the lookup table and the clearing functions. Expected images are built
 * sample by sample with setSample or generate and compared either through EveryExecutor or, for
 * short literal rows, with sameImages. Format pairs are written as one number, with the
 * destination in the high byte and the source in the low byte. Calls that must be refused are
 * followed in several tests by a check that the destination was left untouched.
 */
#include <algorithm>
#include <array>
#include <limits>
#include <numeric>
#include <set>
#include <vector>

#include "tests/imageproc/test_proc.h"

namespace qf::test {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// These pairs change only the type of a sample. The acceptance test and the test of values both
// run over this set, so a new pair added here is covered by both.
const std::set<uint32_t> kSampleKeys = {
    0x4A19, 0x4A1A, 0x4A1B, 0x4A1C, 0x4A1E, 0x4A4A, 0x4A4B, 0x4A4E, 0x4A50, 0x4B19, 0x4B1A,
    0x4B1B, 0x4B1C, 0x4B1E, 0x4B4A, 0x4B4B, 0x4B4E, 0x4B50, 0x4E1C, 0x4E1E, 0x4E4A, 0x4E4E,
    0x4E50, 0x5019, 0x501A, 0x501B, 0x501C, 0x501E, 0x504A, 0x504B, 0x504E, 0x5050, 0x194B,
    0x1A4B, 0x1B4B, 0x1C4B, 0x1E4B, 0x1950, 0x1A50, 0x1B50, 0x1C50, 0x1E50};
// These pairs are used here for the acceptance test only. The last two have the same format on
// both sides and are plain copies.
const std::set<uint32_t> kColourKeys = {0x024A, 0x034A, 0x021C, 0x031C, 0x041C, 0x091C,
                                        0x0F1C, 0x021E, 0x031E, 0x091E, 0x1C02, 0x1C03,
                                        0x1E02, 0x1E03, 0x1C1C, 0x1E1E};

TestImage rowOfValues(ImageFormat format, const std::vector<double>& values) {
  TestImage image(static_cast<int>(values.size()), 1, format);
  for (int x = 0; x < image.width; ++x) setSample(image, x, 0, values[x]);
  return image;
}

TEST(Convert, AcceptsItsPairsAndNoOthers) {
  TestProc proc;
  // A 2x2 image with rows 24 bytes apart stays inside 64 bytes even at four bytes a sample. The
  // three planes may share the memory because only the status is looked at.
  alignas(4) uint8_t from[64] = {};
  alignas(4) uint8_t to[64] = {};
  // The destination runs one past the last format and the source through all values of a byte, so
  // numbers that are no format at all are tried too.
  for (uint32_t key = 0; key < (RAV_FORMAT_COUNT + 1) << 8; ++key) {
    Image dst{2, 2, key >> 8, 1, {to, to, to}, {24, 24, 24}, nullptr};
    const Image src{2, 2, key & 255, 1, {from, from, from}, {24, 24, 24}, nullptr};
    const bool accepted = kSampleKeys.contains(key) || kColourKeys.contains(key);
    ASSERT_EQ(ImageProc_cvt(proc, &dst, &src), accepted ? RAV_OK : RAV_INVALID_ARGUMENT)
        << std::hex << key;
    // An empty destination gives RAV_FAILED for accepted and refused pairs alike, so the size has
    // to be looked at before the pair.
    dst.width = 0;
    ASSERT_EQ(ImageProc_cvt(proc, &dst, &src), RAV_FAILED);
  }
}

TEST(Convert, SamplesKeepTheirValueWhereItFitsAndChromaIsLeftAlone) {
  EveryExecutor executors;
  Random random;
  for (const uint32_t key : kSampleKeys) {
    const TestImage src = randomSamples(71, 7, key & 255, random);
    TestImage expected(71, 7, key >> 8);
    SCOPED_TRACE(nameOf(expected.format, src.format));
    // A 16-bit source is not clamped, and neither are destinations of type kFloat or kI32.
    // Elsewhere a value such as -5 becomes 0 and 70000 becomes the highest value of the
    // destination.
    const bool saturates =
        src.format != kU16 && expected.format != kFloat && expected.format != kI32;
    const double highest = expected.format == kU16 ? 65535 : 255;
    for (int y = 0; y < src.height; ++y) {
      for (int x = 0; x < src.width; ++x) {
        const double value = sampleAt(src, x, y);
        setSample(expected, x, y, saturates ? std::clamp(value, 0.0, highest) : value);
      }
    }
    executors.expect(expected,
                     [&](ImageProc* proc, Image* dst) { return ImageProc_cvt(proc, dst, &src); });
  }
}

TEST(Convert, FloatsSaturateAndNanGivesZero) {
  // The fractions are cut toward zero: -2.7 gives -2 as an int and 1000.7 gives 1000.
  const TestImage src = rowOfValues(kFloat, {-2.7, 1000.7, 1e20, -1e20, kNan});
  for (const TestImage& expected :
       {rowOfValues(kU8, {0, 255, 255, 0, 0}), rowOfValues(kU16, {0, 1000, 65535, 0, 0}),
        rowOfValues(kI32, {-2, 1000, INT32_MAX, INT32_MIN, 0})}) {
    TestImage dst(5, 1, expected.format);
    EXPECT_EQ(ImageProc_cvt(TestProc(), &dst, &src), RAV_OK);
    EXPECT_TRUE(sameImages(dst, expected));
  }
}

TEST(Convert, GreyFillsAllChannelsAndACopyIncludesTheLastChroma) {
  EveryExecutor executors;
  Random random;
  const TestImage grey = TestImage::random(71, 7, kU8, random);
  TestImage bgr(71, 7, kBgr);
  bgr.generate([&](int i, int y) { return grey.at(i / 3, y); });
  executors.expect(bgr,
                   [&](ImageProc* proc, Image* dst) { return ImageProc_cvt(proc, dst, &grey); });

  // At width 71 a chroma row has 72 bytes. Copying only as many bytes as there are columns would
  // lose the last one.
  const TestImage yvu = TestImage::random(71, 7, kYvu, random);
  executors.expect(yvu,
                   [&](ImageProc* proc, Image* dst) { return ImageProc_cvt(proc, dst, &yvu); });
}

// The larger source has one row more and the larger destination one column more. In the first
// three cases the source must cover the destination; from kI32 to kU8 the destination must cover
// the source instead.
TEST(Convert, DifferentSizesStayInsideBothImages) {
  const struct {
    ImageFormat dst, src;
    RavStatus withLargerSource, withLargerDestination;
  } cases[] = {{kI32, kU8, RAV_OK, RAV_INVALID_ARGUMENT},
               {kYuv, kYuv, RAV_OK, RAV_INVALID_ARGUMENT},
               {kRgb, kU8, RAV_OK, RAV_INVALID_ARGUMENT},
               {kU8, kI32, RAV_INVALID_ARGUMENT, RAV_OK}};
  TestProc proc;
  for (const auto& c : cases) {
    TestImage smallDst(6, 4, c.dst), largeDst(7, 4, c.dst);
    const TestImage smallSrc(6, 4, c.src), largeSrc(6, 5, c.src);
    EXPECT_EQ(ImageProc_cvt(proc, &smallDst, &largeSrc), c.withLargerSource);
    EXPECT_EQ(ImageProc_cvt(proc, &largeDst, &smallSrc), c.withLargerDestination);
  }
}

TEST(ToUint8, StretchesTheGivenRangeOrTheImagesOwn) {
  const struct {
    ImageFormat format;
    // When both are 0, the range is taken from the samples: -10, 0 and 10 become 0, 127 and 255.
    int32_t min, max;
    // Several rows pin down limits of the arithmetic. The top of a range of 10000 gives 253, not
    // 255, and the range from INT32_MIN to INT32_MAX is wider than an int can hold. A NaN gives 0
    // and does not disturb the scan. A range of 0.5e-9 is not stretched to the full 255. As floats
    // both ends of the last range are 0x1p30, since neighbours are 128 apart there, yet the result
    // must still be 0 and 255.
    std::vector<double> samples, expected;
  } cases[] = {
      {kI32, 0, 255, {0, 127, 255, 300}, {0, 127, 255, 255}},
      {kI32, 100, 200, {50, 150, INT32_MIN, INT32_MAX}, {0, 127, 0, 255}},
      {kI32, 0, 0, {0, -10, 10}, {127, 0, 255}},
      {kI32, 0, 10000, {10000}, {253}},
      {kI32, 1, 0, {7, 7}, {0, 0}},
      {kI32, 0, 1 << 21, {-1, 1 << 20, 1 << 21}, {0, 128, 255}},
      {kI32, 0, 0, {INT32_MIN, 0, INT32_MAX}, {0, 128, 255}},
      {kFloat, 0, 255, {127.9, -1, 300, kNan}, {127, 0, 255, 0}},
      {kFloat, 0, 0, {1, 0.5, kNan, 1.5}, {127, 0, 0, 255}},
      {kFloat, 0, 0, {3, 3}, {0, 0}},
      {kFloat, 0, 0, {0, 0.5e-9}, {0, 127}},
      {kFloat, 1 << 30, (1 << 30) + 1, {0x1p30, 0x1p31}, {0, 255}},
  };
  for (const auto& c : cases) {
    const auto stretch =
        c.format == kI32 ? ImageProc_ImageInt32_toUint8 : ImageProc_ImageFloat_toUint8;
    const TestImage src = rowOfValues(c.format, c.samples);
    TestImage dst(src.width, 1, kU8), tooHigh(src.width, 2, kU8);
    // The stretch runs on the calling thread's own means and has to work without an ImageProc.
    EXPECT_EQ(stretch(nullptr, &dst, &src, c.min, c.max), RAV_OK);
    EXPECT_TRUE(sameImages(dst, rowOfValues(kU8, c.expected))) << "case " << &c - cases;
    EXPECT_EQ(stretch(nullptr, &tooHigh, &src, c.min, c.max), RAV_INVALID_ARGUMENT);
    // With a width of 0 the missing planes must not matter.
    Image empty{0, 3, c.format, 0, {}, {}, nullptr};
    EXPECT_EQ(stretch(nullptr, &empty, &empty, c.min, c.max), RAV_OK);
  }
}

TEST(ToUint8, TheRangeIsScannedOverAllRowsOfTheDestinationOnly) {
  TestImage src(3, 3, kI32), dst(2, 2, kU8), expected(2, 2, kU8);
  // Inside the 2x2 destination the samples are 0, 2, 2 and 4. Scanning the 999 beyond it would
  // flatten them all to about 0, and scanning only the first row would make 2 the maximum and turn
  // it into 255 instead of 128.
  src.generate<int32_t>([](int x, int y) { return x == 2 || y == 2 ? 999 : 2 * (x + y); });
  expected.generate([](int x, int y) { return std::min(128 * (x + y), 255); });
  EXPECT_EQ(ImageProc_ImageInt32_toUint8(nullptr, &dst, &src, 0, 0), RAV_OK);
  EXPECT_TRUE(sameImages(dst, expected));
}

TEST(ToUint8, TheTableMapsEverySample) {
  Random random;
  std::array<uint8_t, 256> table{};
  // Filling from the back makes entry i equal to 255 - i.
  std::iota(table.rbegin(), table.rend(), 0);
  const TestImage src = TestImage::random(37, 11, kU8, random);
  TestImage expected(37, 11, kU8);
  expected.generate([&](int x, int y) { return 255 - src.at(x, y); });
  EveryExecutor().expect(expected, [&](ImageProc* proc, Image* dst) {
    // The lowest value accepted for the last argument is 33, as 32 is refused below. It does not
    // limit the lookup: samples up to 255 are still mapped, so the table needs its 256 entries.
    return ImageProc_table(proc, dst, &src, table.data(), 33);
  });

  TestProc proc;
  TestImage dst(37, 11, kU8), words(37, 11, kU16);
  EXPECT_EQ(ImageProc_table(proc, &dst, &src, table.data(), 32), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(ImageProc_table(proc, &dst, &src, table.data(), 257), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(ImageProc_table(proc, &dst, &words, table.data(), 256), RAV_UNSUPPORTED);
  EXPECT_TRUE(isUntouched(dst));
}

TEST(Clear, SetsEverySampleOfAnOddSize) {
  EveryExecutor executors;
  for (const ImageFormat format : {kYuv, kYvu, ImageFormat{RAV_FORMAT_YUV420_PLANAR}}) {
    for (const std::array<int, 3> yuv :
         {std::array{0, 128, 128}, {300, 100, 200}, {44, 128, 128}}) {
      TestImage expected(21, 11, format);
      expected.fill(yuv[0]);
      // The second argument of the clear lands on the even bytes for kYvu as well as for kYuv, so
      // the two chroma arguments follow the bytes in memory.
      expected.generate([&](int x, int) { return yuv[expected.planeCount() == 2 ? 1 + x % 2 : 1]; },
                        1);
      if (expected.planeCount() == 3) expected.fill(yuv[2], 2);
      executors.expect(expected, [&](ImageProc* proc, Image* dst) {
        // Luma wraps instead of saturating: 300 - 256 is 44. ImageProc_clearY must also set the
        // chroma to 128. It refuses the planar format, which therefore takes the general call.
        if (yuv[0] == 44 && expected.planeCount() == 2) return ImageProc_clearY(proc, dst, 300);
        return ImageProc_clear(proc, dst, yuv[0], yuv[1], yuv[2]);
      });
    }
  }
  for (const ImageFormat format : {kU8, kU16, kI32, kFloat}) {
    TestImage expected(21, 11, format);
    // The value does not fit kU8 or kU16, so the clear has to convert it just as setSample does.
    // The chroma arguments have no effect on these formats.
    for (int i = 0; i < 21 * 11; ++i) setSample(expected, i % 21, i / 21, -70003);
    executors.expect(expected, [](ImageProc* proc, Image* dst) {
      return ImageProc_clear(proc, dst, -70003, 1, 2);
    });
    executors.expect(
        expected, [](ImageProc* proc, Image* dst) { return ImageProc_clearY(proc, dst, -70003); });
  }
  executors.expect(flatRow(kFloat, 0.25), [](ImageProc* proc, Image* dst) {
    return ImageProc_ImageFloat_clearY(proc, dst, 0.25F);
  });
}

TEST(Clear, RefusesOtherFormatsAndMissingPlanes) {
  TestProc proc;
  TestImage rgb(4, 4, kRgb), planar(4, 4, RAV_FORMAT_YUV420_PLANAR);
  // The copy shares its pixels with planar, so the check on planar at the end also covers this
  // refused call.
  Image withoutV = planar;
  withoutV.plane[2] = nullptr;
  EXPECT_EQ(ImageProc_clear(proc, &rgb, 0, 128, 128), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(ImageProc_clear(proc, &withoutV, 0, 128, 128), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(ImageProc_clearY(proc, &planar, 0), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(ImageProc_ImageFloat_clearY(proc, &rgb, 0), RAV_INVALID_ARGUMENT);
  EXPECT_TRUE(isUntouched(rgb) && isUntouched(planar));
}

}  // namespace
}  // namespace qf::test
