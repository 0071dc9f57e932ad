/*
 * Recomputes image enhancement one sample at a time and compares it with the functions for planar,
 * semi-planar and interleaved YUV. Tables holds the lookup tables that the low-level functions
 * take as arguments, and enhanced applies them to a source for a given mode and range of rows. The
 * later tests call ImageProc_enhanceImage_process, which has to derive the same tables from gains,
 * or from a gamma curve between two percentiles of the luma.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "tests/imageproc/test_proc.h"

namespace qf::test {
namespace {

constexpr ImageFormat kPlanar = RAV_FORMAT_YUV420_PLANAR;
constexpr ImageFormat kFormats[] = {
    kPlanar, kYuv, kYvu, RAV_FORMAT_YUV422_YUYV, RAV_FORMAT_YUV422_YYVU, RAV_FORMAT_YUV422_VYUY};

// Gains are in Q15, so 32768 leaves a channel as it is. Chroma is scaled about 128: a U of 228
// with a gain of 20000 becomes 128 + 61 = 189.
struct Tables {
  std::array<uint8_t, 256> y, u, v;
  std::array<uint32_t, 256> reciprocals{};

  Tables(int gainY, int gainU, int gainV) {
    for (int i = 0; i < 256; ++i) {
      y[i] = std::clamp((i * gainY + 16384) >> 15, 0, 255);
      u[i] = std::clamp(128 + (((i - 128) * gainU + 16384) >> 15), 0, 255);
      v[i] = std::clamp(128 + (((i - 128) * gainV + 16384) >> 15), 0, 255);
      // This is 2^28 / i rounded to nearest, so 3 gives 89478485. Entry 0 stays 0, which makes
      // chroma over black luma neutral in mode 1.
      if (i > 0) reciprocals[i] = (0x20000000 + i) / (2 * i);
    }
  }
};

/// The image that a mode makes of the luma rows [first, last) of `src`.
TestImage enhanced(const TestImage& src, const Tables& tables, int mode, int first, int last) {
  const std::string_view name = Image_getImageFormatStr(src.format);
  const bool interleaved = src.planeCount() == 1;
  TestImage image(src.width, src.height, src.format);
  for (int k = 0; k < image.planeCount(); ++k) {
    const auto sample = [&](int x, int y) -> int {
      // A chroma row belongs to the even luma row above it. For luma rows 4 to 10 that means
      // chroma rows 2 to 5.
      const int lumaRow = k == 0 ? y : 2 * y;
      const int old = src.at(x, y, k);
      if (lumaRow < first || lumaRow >= last) return TestImage::kFill;
      if (mode != 1 && mode != 2) return old;
      // The component is read from the format's name: from position 7 on for interleaved layouts,
      // and from its second and third letters for the order of a semi-planar pair.
      const char component = interleaved                       ? name[7 + x % 4]
                             : src.format == kPlanar || k == 0 ? "YUV"[k]
                                                               : name[1 + x % 2];
      if (component == 'Y') return tables.y[old];
      const int mapped = (component == 'U' ? tables.u : tables.v)[old];
      if (mode == 2) return mapped;
      // The luma that goes with a chroma sample is the first one of its group. In interleaved
      // layouts that is the first Y among the four bytes, such as byte 1 for VYUY.
      const int column = interleaved             ? (x & ~3) + int(name.find('Y', 7)) - 7
                         : src.format == kPlanar ? 2 * x
                                                 : x & ~1;
      const int luma = src.at(column, lumaRow);
      const int64_t ratio = int64_t{tables.reciprocals[luma]} * tables.y[luma];
      // Chroma follows the change in luma. If luma goes from 50 to 100, a chroma offset of 10
      // becomes 20. The product needs 64 bits, and the offset is clamped before 128 is added back.
      return int(std::clamp<int64_t>((0x8000000 + (mapped - 128) * ratio) >> 28, -128, 127)) + 128;
    };
    image.generate(sample, k);
  }
  return image;
}

auto functionFor(ImageFormat format) {
  return format == kPlanar                  ? enhaceImage_Yuv420P
         : format == kYuv || format == kYvu ? enhaceImage_Yuv420SP
                                            : enhaceImage_Yuv422I;
}

TEST(Enhance, EveryLayoutAndModeTouchesOnlyItsOwnRowsAndSamples) {
  Random random;
  const Tables tables(9 * 32768, 20000, 40000);  // A ratio of 9 does not fit Q28 in 32 bits.
  for (const ImageFormat format : kFormats) {
    const TestImage src = TestImage::random(37, 11, format, random);
    // Modes 0 and 7 both stand for a plain copy, as only 1 and 2 use the tables.
    for (const int mode : {0, 1, 2, 7}) {
      // The columns of these rectangles cover one column or none, yet whole rows are expected:
      // only y0 and y1 count.
      for (const Rect rect : {Rect{5, 2, 6, 8}, Rect{0, 4, 0, 11}}) {
        TestImage dst(37, 11, format, 3);
        EXPECT_EQ(functionFor(format)(&dst, &src, tables.y.data(), tables.u.data(), tables.v.data(),
                                      tables.reciprocals.data(), &rect, mode),
                  RAV_OK);
        EXPECT_TRUE(sameImages(dst, enhanced(src, tables, mode, rect.y0, rect.y1))) << mode;
      }
    }
  }
}

TEST(Enhance, GainsApplyInPlaceUnlessTheControlsAskForACopy) {
  EveryExecutor executors;
  Random random;
  for (const ImageFormat format : kFormats) {
    const TestImage src = TestImage::random(37, 11, format, random);
    ImageProcEnhanceParam param{{100, 100, 99}, 0, 50000, 20000, 40000, 0, 100};
    executors.expect(enhanced(src, Tables(50000, 20000, 40000), 1, 0, 11), src,
                     [&](ImageProc* proc, Image* dst) {
                       return ImageProc_enhanceImage_process(proc, dst, dst, &param);
                     });
    // With gamma at 0, three controls of 100 turn the call into a copy. The 99 above was enough to
    // keep the gains active.
    param.control[2] = 100;
    executors.expect(src, [&](ImageProc* proc, Image* dst) {
      return ImageProc_enhanceImage_process(proc, dst, &src, &param);
    });
  }
}

TEST(Enhance, TheGammaCurveSpansThePercentiles) {
  // Each of the values 50 to 149 is one per cent of the image.
  const struct {
    int gamma;
    uint8_t low, high;
    // With a low percentile of 10 the values 50 to 59 fill the share and black is the level below
    // the last, 58. With a high one of 90 white is 139. Where low lies above high, black is pulled
    // down to white.
    int black, white;
  } cases[] = {{100, 0, 100, 0, 255},
               {220, 10, 90, 58, 139},
               {45, 0, 50, 0, 99},
               {150, 20, 100, 68, 255},
               {150, 60, 40, 89, 89}};
  TestImage src(100, 2, kYuv);
  src.generate([](int x, int) { return 50 + x; });
  TestProc proc;
  for (const auto& c : cases) {
    Tables tables(0, 32768, 32768);
    for (int i = c.black + 1; i < 256; ++i) {
      // Testing for white first also avoids a division by zero when black equals white.
      const double share = i > c.white ? 1 : double(i - c.black) / (c.white - c.black);
      tables.y[i] = uint8_t(0.5 + 255 * std::pow(share, 100.0 / c.gamma));
    }
    const ImageProcEnhanceParam param{{100, 100, 100}, c.gamma, 0, 32768, 32768, c.low, c.high};
    TestImage dst(100, 2, kYuv);
    proc.arena().expectToSurviveEachFailedAllocation(
        [&] { return ImageProc_enhanceImage_process(proc, &dst, &src, &param); });
    EXPECT_TRUE(sameImages(dst, enhanced(src, tables, 1, 0, 2))) << "case " << &c - cases;
  }
}

TEST(Enhance, TheHistogramOfALargeImageIsTakenAtHalfSize) {
  // Halved, stripes of 40 and 200 are a flat 120, which puts 200 beyond the high percentile.
  const ImageProcEnhanceParam param{{}, 100, 0, 32768, 32768, 0, 40};
  for (const auto& [width, expected] : {std::pair{1440, 255}, {1442, 85}}) {
    TestImage image(width, 2, kYuv);
    image.generate([](int x, int) { return x % 2 ? 200 : 40; });
    EXPECT_EQ(ImageProc_enhanceImage_process(TestProc(), &image, &image, &param), RAV_OK);
    // Column 0 holds 40. At width 1440 the 40s alone reach 40 per cent, so white is 40 and the
    // result is 255. At 1442 white is 120 and the result is 255 * 40 / 120 = 85.
    EXPECT_EQ(image.at(0, 0), expected);
  }
}

TEST(Enhance, RefusesOtherFormatsAndRowsOutsideTheImages) {
  TestProc proc;
  const ImageProcEnhanceParam param{};
  TestImage planar422(4, 8, RAV_FORMAT_YUV422_PLANAR), yuv(4, 8, kYuv), low(4, 6, kYuv);
  EXPECT_EQ(ImageProc_enhanceImage_process(proc, &planar422, &planar422, &param), RAV_UNSUPPORTED);
  EXPECT_EQ(ImageProc_enhanceImage_process(proc, &planar422, &yuv, &param), RAV_UNSUPPORTED);
  EXPECT_EQ(ImageProc_enhanceImage_process(proc, &low, &yuv, &param), RAV_INVALID_ARGUMENT);
  EXPECT_TRUE(isUntouched(low));

  const auto copy = [&](ImageFormat family, Image& image, Rect rect) {
    // Mode 0 reads no tables, so null pointers will do.
    return functionFor(family)(&image, &image, nullptr, nullptr, nullptr, nullptr, &rect, 0);
  };
  EXPECT_EQ(copy(kYuv, planar422, {0, 0, 4, 8}), RAV_UNSUPPORTED);
  EXPECT_EQ(copy(RAV_FORMAT_YUV422_YUYV, yuv, {0, 0, 4, 8}), RAV_UNSUPPORTED);
  EXPECT_EQ(copy(kPlanar, yuv, {0, 0, 4, 8}), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(copy(kYuv, yuv, {0, -2, 4, 8}), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(copy(kYuv, yuv, {0, 0, 4, 9}), RAV_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace qf::test
