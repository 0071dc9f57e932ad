/*
 * Holds the perspective renderer to RenderModel pixel for pixel, to values worked out by formula,
 * and to the status codes of calls it must refuse. A matrix or four corners map a destination
 * position back to the source position it is sampled from. Where `expected` starts as a copy of
 * `dst`, pixels that neither side draws compare as equal fill. Matrix tests call the renderer
 * directly, while corner tests go through renderRect, which turns a whole-pixel rectangle into Q15
 * corners.
 */
#include <cmath>
#include <limits>

#include "tests/imageproc/render_model.h"

namespace qf::test {
namespace {

using Matrix = std::array<double, 9>;
using Corners = RenderModel::Corners;

constexpr ImageFormat kArgb = RAV_FORMAT_ARGB8888;
// One pixel in the Q15 positions of the corner calls: 2.5 pixels is 81920.
constexpr int kOne = 32768;
constexpr Matrix kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Corners run top left, bottom left, top right, bottom right. The destination rectangle is given
// only by the x of corners 0 and 2 and the y of corners 0 and 1; the other entries stay 0. `x` and
// `y` hold the source corners in the same order. Right and bottom edges are exclusive.
RavStatus renderRect(Image& dst, Rect rect, const Image& src, Corners x, Corners y) {
  const Corners dstX = {rect.x0 * kOne, 0, rect.x1 * kOne, 0};
  const Corners dstY = {rect.y0 * kOne, rect.y1 * kOne, 0, 0};
  ImageProc proc{};
  return ImageProc_render_with4Points(&proc, &dst, dstX.data(), dstY.data(), &src, x.data(),
                                      y.data());
}

TEST(Render, EveryModeFollowsTheModel) {
  const Matrix matrices[] = {
      {1.01, 0.02, 2.3, -0.02, 0.99, 4.6, 1e-5, -2e-5, 1},  // Its first blocks are well inside.
      {1.9, -0.3, -9.5, 0.05, 1.4, -6, 1e-4, 0, 1},
      {2.2, 0.1, -30, -0.4, 0.8, 25, 0, 3e-4, 1},
  };
  TestProc proc;
  Random random;
  for (const ImageFormat format : {kYvu, kI32, kArgb}) {
    const TestImage src = randomSamples(151, 45, format, random);
    // The last two members vary for kYvu only, which makes 16 modes there; the other formats run 4
    // modes with both at 0.
    for (uint32_t bits = 0; bits < (format == kYvu ? 16u : 4u); ++bits) {
      const ImageProcRenderParam mode{bits & 1, bits & 2, bits & 4, bits & 8};
      for (const Matrix& matrix : matrices) {
        TestImage dst(157, 47, format), expected = dst;
        RenderModel(expected, src, mode).render(matrix.data());
        EXPECT_EQ(ImageProc_render_wParam(proc, &mode, &dst, &src, matrix.data()), RAV_OK);
        EXPECT_TRUE(sameImages(dst, expected))
            << "mode " << bits << ", matrix " << &matrix - matrices;
      }
    }
  }
}

TEST(Render, TheGridOfBlocksIsTheSameOnEveryExecutor) {
  // The divisor grows down the image: row 610 of column 0 maps to y = (0.2 * 610 + 0.6) / 1.122 =
  // 109.3, still inside the 110 source rows.
  const Matrix matrix = {1, 0.01, -1.3, 0.01, 0.2, 0.6, 3e-4, 2e-4, 1};
  EveryExecutor executors;
  Random random;
  for (const auto& [to, from] : {std::pair{kYuv, kYvu}, {kYuv, kU8}, {kU8, kYuv}}) {
    const TestImage src = TestImage::random(24, 110, from, random);
    TestImage expected(21, 611, to);
    // ImageProc_render takes no mode, so this pins the one it has to behave as.
    RenderModel(expected, src, {1, 1, 0, 0}).render(matrix.data());
    executors.expect(expected, [&](ImageProc* proc, Image* dst) {
      return ImageProc_render(proc, dst, &src, matrix.data());
    });
  }
}

TEST(Render, RandomQuadsFollowTheModelAndStayInsideBothImages) {
  Random random;
  for (int round = 0; round < 1500; ++round) {
    // The format changes each round and the jitter each fifth round, so 25 rounds pair every entry
    // of one list with every entry of the other. Round 23 takes kU16 with a jitter of INT32_MAX.
    const ImageFormat format = std::array{kYuv, kYuv, kU8, kU16, kI32}[round % 5];
    const int sw = random.between(1, 60), sh = random.between(1, 12);
    const TestImage src = randomSamples(sw, sh, format, random);
    const Rect rect{random.between(0, 3), random.between(0, 1), random.between(4, 51),
                    random.between(2, 6)};
    // From a plain shift, through mild distortion, to corners anywhere in 32 bits.
    const int jitter = std::array{0, 300, kOne, 8 * kOne, INT32_MAX}[round / 5 % 5];
    const int left = random.between(-3 * kOne, 3 * kOne), top = random.between(-kOne, 3 * kOne);
    // Two rounds in three step one source pixel per destination pixel before jitter; the third
    // fits a random part of the source width into the rectangle.
    const int across = round % 3 ? (rect.x1 - rect.x0) * kOne : random.between(0, sw * kOne);
    Corners x, y;
    for (int k = 0; k < 4; ++k) {
      // With a jitter near INT32_MAX the sum can leave the range of int, which is undefined
      // behaviour for a plain +.
      x[k] = wrappingAdd(left + k / 2 * across, random.between(-jitter, jitter));
      y[k] = wrappingAdd(top + k % 2 * 3 * kOne, random.between(-jitter, jitter));
    }
    // The image ends where the rectangle ends, so there are no spare pixels to absorb a write past
    // the right or bottom edge.
    TestImage dst(rect.x1, rect.y1, format), expected = dst;
    RenderModel(expected, src, {1, 1, 1, 0}).quad(rect, x, y);
    ASSERT_EQ(renderRect(dst, rect, src, x, y), RAV_OK);
    ASSERT_TRUE(sameImages(dst, expected)) << "round " << round;
  }
}

TEST(Render, ASmoothImageIsSampledWhereTheMatrixPoints) {
  // Sampled positions run from about x 3.2 to 141 and y 4.1 to 49.5, inside the 160 x 60 source,
  // so no destination pixel is left without a sample.
  const Matrix m = {0.98, 0.05, 3.2, -0.04, 1.02, 9.7, 2e-6, 1e-6, 1};
  const auto scene = [](double x, double y) {
    return 128 + 100 * std::sin(x / 19) * std::cos(y / 23);
  };
  TestImage src(160, 60, kU8), dst(140, 40, kU8);
  src.generate([&](int x, int y) { return std::lround(scene(x, y)); });
  ASSERT_EQ(ImageProc_render(TestProc(), &dst, &src, m.data()), RAV_OK);
  for (int v = 0; v < dst.height; ++v) {
    for (int u = 0; u < dst.width; ++u) {
      const double w = m[6] * u + m[7] * v + 1;
      // The scene climbs by up to 100 / 19 = 5.3 levels per pixel, so where it is steepest a
      // sample half a pixel off misses by 2.6 and breaks the tolerance of 2.
      ASSERT_NEAR(dst.at(u, v),
                  scene((m[0] * u + m[1] * v + m[2]) / w, (m[3] * u + m[4] * v + m[5]) / w), 2);
    }
  }
}

TEST(Render, TheIdentityCopiesAndWholeStepsPickPixels) {
  Random random;
  const TestImage src = randomSamples(140, 40, kI32, random);
  TestImage dst(140, 40, kI32);
  EXPECT_EQ(ImageProc_render(TestProc(), &dst, &src, kIdentity.data()), RAV_OK);
  EXPECT_TRUE(sameImages(dst, src));

  // A 32 pixel square drawn into 16 pixels steps by exactly 2: pixel (5, 3) takes (10, 6) with no
  // blending. Outside the 16 x 16 rectangle the fill has to remain.
  const TestImage bytes = TestImage::random(40, 40, kU8, random);
  TestImage picked(20, 20, kU8), expected = picked;
  expected.generate(
      [&](int x, int y) { return x < 16 && y < 16 ? bytes.at(2 * x, 2 * y) : TestImage::kFill; });
  EXPECT_EQ(renderRect(picked, {0, 0, 16, 16}, bytes, {0, 0, 32 * kOne, 32 * kOne},
                       {0, 32 * kOne, 0, 32 * kOne}),
            RAV_OK);
  EXPECT_TRUE(sameImages(picked, expected));
}

TEST(Render, AShiftClearsWhatItUncoversAndTheLastChromaRow) {
  const Matrix shift = {1, 0, -10.5, 0, 1, 0, 0, 0, 1};
  TestImage src(64, 8, kYuv), dst(64, 8, kYuv), expected = dst;
  src.generate([](int x, int) { return 3 + 4 * x; });
  src.generate([](int x, int) { return x; }, 1);
  // Interpolation truncates, and the positions fall just short of the halves: it adds 1, not 2.
  expected.generate([](int x, int y) {
    // Column 20 maps to 9.5, between 39 and 43: inner rows give 40, while rows 0 and 7 take the
    // left pixel, 39. Column 11 maps to 0.5 and also takes its left pixel, 3.
    const bool interpolated = x > 11 && y > 0 && y < 7;
    return x < 11 ? 0 : 3 + 4 * (x - 11) + (interpolated ? 1 : 0);
  });
  // Chroma is picked, not blended: the pair at bytes 12 and 13 takes source pair 0 whole, so the
  // values are 0 and 1.
  expected.generate([](int x, int y) { return x < 12 || y == 3 ? 128 : x - 12; }, 1);
  ASSERT_EQ(ImageProc_render(TestProc(), &dst, &src, shift.data()), RAV_OK);
  EXPECT_TRUE(sameImages(dst, expected));
}

TEST(Render, ALaneJustAboveABlackRowStaysBlack) {
  TestImage src(32, 8, kU8), dst(8, 1, kU8);
  src.generate([](int, int y) { return y == 2 ? 0 : 255; });
  // The row position drops by 160 / 8 = 20 a column, from 200 above row 2 to 60 at column 7. There
  // white row 3 weighs 60 / 32768, or 0.47 of a level, which truncates to 0.
  const int y = 2 * kOne + 200;
  EXPECT_EQ(renderRect(dst, {0, 0, 8, 1}, src, {kOne, kOne, 9 * kOne, 9 * kOne},
                       {y, y, y - 160, y - 160}),
            RAV_OK);
  EXPECT_EQ(dst.at(7, 0), 0);
}

TEST(Render, MirrorsAndUnmappableBlocksAreLeftAlone) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  // In order: a mirror, a divisor of 0 everywhere, a divisor 1 - 0.1 * v that reaches 0 at row 10,
  // two offsets of 40000 pixels and a NaN. These keep the fill, unlike the shift test above, where
  // uncovered pixels are cleared.
  const Matrix matrices[] = {{-1, 0, 15, 0, 1, 0, 0, 0, 1},    {1, 0, 0, 0, 1, 0, 0, 0, 0},
                             {1, 0, 0, 0, 1, 0, 0, -0.1, 1},   {1, 0, 40000, 0, 1, 0, 0, 0, 1},
                             {1, 0, 0, 0, 1, -40000, 0, 0, 1}, {1, 0, 0, 0, 1, kNan, 0, 0, 1}};
  Random random;
  const TestImage src = TestImage::random(16, 16, kYuv, random);
  for (const Matrix& matrix : matrices) {
    TestImage dst(16, 16, kYuv);
    EXPECT_EQ(ImageProc_render(TestProc(), &dst, &src, matrix.data()), RAV_OK);
    EXPECT_TRUE(isUntouched(dst)) << "matrix " << &matrix - matrices;
  }
}

TEST(Render, ReportsWhatItCannotDo) {
  TestProc proc;
  TestImage bytes(8, 8, kU8), words(8, 8, kU16), ints(8, 8, kI32), argb(8, 8, kArgb),
      floats(8, 8, kFloat);
  const Corners x = {0, 0, kOne, kOne}, y = {0, kOne, 0, kOne};
  // The two entry points take different formats: kU16 is refused here but drawn from corners
  // above, and kArgb the other way round.
  EXPECT_EQ(ImageProc_render(proc, &words, &words, kIdentity.data()), RAV_FAILED);
  EXPECT_EQ(ImageProc_render(proc, &bytes, &ints, kIdentity.data()), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(renderRect(floats, {0, 0, 8, 8}, floats, x, y), RAV_FAILED);
  EXPECT_EQ(renderRect(argb, {0, 0, 8, 8}, argb, x, y), RAV_FAILED);
  EXPECT_EQ(renderRect(bytes, {0, 0, 8, 8}, words, x, y), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(renderRect(ints, {0, 0, 9, 8}, ints, x, y), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(renderRect(ints, {0, -1, 8, 8}, ints, x, y), RAV_INVALID_ARGUMENT);
  // An empty rectangle is no error, but nothing may be written.
  EXPECT_EQ(renderRect(ints, {4, 0, 4, 8}, ints, x, y), RAV_OK);
  EXPECT_TRUE(isUntouched(bytes) && isUntouched(words) && isUntouched(ints));
}

}  // namespace
}  // namespace qf::test
