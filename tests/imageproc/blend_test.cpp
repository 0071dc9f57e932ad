/*
 * Checks the weighted mix of two images against a per-byte formula. Blend holds random sources and
 * weights and computes the expected image for a given rounding bias. The tests compare it with the
 * direct function and with the wrapper, which differ in rounding, in the weights they take for RGB
 * and in how they report the rows covered.
 */
#include <algorithm>

#include "tests/imageproc/test_proc.h"

namespace qf::test {
namespace {

constexpr std::pair<int, int> kSizes[] = {{1, 1}, {8, 5}, {75, 41}};

struct Blend {
  TestImage first, second, weight;

  // The second source is two pixels wider, so its rows cannot be assumed to match those of the
  // first.
  Blend(std::pair<int, int> size, ImageFormat format, ImageFormat weightFormat, Random& random)
      : first(TestImage::random(size.first, size.second, format, random)),
        second(TestImage::random(size.first + 2, size.second, format, random)),
        weight(size.first, size.second, weightFormat, 5) {
    // Negative draws become 0 and draws above 128 stay, so both ends of the weight range turn up
    // often.
    weight.generate([&](int, int) { return std::max(random.between(-20, 150), 0); });
  }

  TestImage expected(int bias) const {
    TestImage image(first.width, first.height, first.format);
    // One weight covers three bytes of an RGB pixel when weights are kU8, but a single channel
    // when they are kRgb too.
    const int bytesPerWeight = image.rowBytes() / weight.rowBytes();
    for (int k = 0; k < image.planeCount(); ++k) {
      const auto mixed = [&](int x, int y) {
        const int column = std::min(x / bytesPerWeight, weight.rowBytes() - 1);
        // Row y of the second plane takes its weights from row 2y, as chroma has half the height.
        // Weights above 128 act as 128, so the second source's share never turns negative.
        const int w = std::min<int>(weight.at(column, y << k), 128);
        // The bias decides ties: 1 and 0 mixed at weight 64 give 64 >> 7 = 0 without it, and 128
        // >> 7 = 1 with a bias of 64.
        return (first.at(x, y, k) * w + second.at(x, y, k) * (128 - w) + bias) >> 7;
      };
      image.generate(mixed, k);
    }
    return image;
  }
};

TEST(Blend, SemiplanarRoundsAndTheOthersTruncate) {
  EveryExecutor executors;
  Random random;
  for (const ImageFormat format : {kU8, kRgb, kBgr, kYuv, kYvu}) {
    for (const auto& size : kSizes) {
      const Blend blend(size, format, kU8, random);
      executors.expect(blend.expected(format == kYuv || format == kYvu ? 64 : 0),
                       [&](ImageProc* proc, Image* dst) {
                         return ImageProc_blend(proc, dst, &blend.first, &blend.second,
                                                &blend.weight);
                       });
    }
  }
}

TEST(Blend, TheWrapperRoundsWeighsRgbByChannelAndLeavesItsLastBand) {
  EveryExecutor executors;
  Random random;
  for (const ImageFormat format : {kRgb, kYvu}) {
    const Blend blend({21, 100}, format, format == kRgb ? kRgb : kU8, random);
    executors.expect(blend.expected(64), blend.first, [&](ImageProc* proc, Image* dst) {
      // The destination starts as the first source and is blended in place. The rectangle starts
      // with sevens so that the check below proves that the wrapper wrote all four fields; 96 to
      // 100 are the final rows of the image.
      ImageProcBlendParam param{proc, dst, dst, &blend.second, &blend.weight, 7, 7, 7, 7};
      const RavStatus status = ImageProc_blendImageWrapper(&param);
      EXPECT_EQ(std::tuple(param.x0, param.y0, param.x1, param.y1), std::tuple(0, 96, 21, 100));
      return status;
    });
  }
}

TEST(Blend, RefusesOtherFormatsAndTooFewWeights) {
  TestProc proc;
  TestImage rgb(4, 4, kRgb), bgr(4, 4, kBgr), grey(4, 4, kU8), words(4, 4, kU16), yuv(4, 4, kYuv);
  const TestImage low(4, 3, kU8);
  // In turn: sources in another channel order, a format without a blend, weights a row short, and
  // a second source of another format.
  EXPECT_EQ(ImageProc_blend(proc, &rgb, &bgr, &bgr, &grey), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(ImageProc_blend(proc, &words, &words, &words, &grey), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(ImageProc_blend(proc, &rgb, &rgb, &rgb, &low), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(ImageProc_blend(proc, &yuv, &yuv, &grey, &grey), RAV_INVALID_ARGUMENT);
  // The wrapper refuses bytes and BGR altogether, and RGB here because its weights have one
  // channel instead of three.
  for (Image* image : {&grey, &bgr, &rgb}) {
    ImageProcBlendParam param{proc, image, image, image, &grey, 0, 0, 0, 0};
    EXPECT_EQ(ImageProc_blendImageWrapper(&param), RAV_INVALID_ARGUMENT);
  }
}

}  // namespace
}  // namespace qf::test
