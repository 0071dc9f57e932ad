// The finishing filters against plain models.
#include <numeric>

#include <gtest/gtest.h>

#include "image/image_util.h"
#include "quietframe/foundation/raw_double.h"
#include "tests/engine/burst_support.h"
#include "tests/engine/frame_support.h"
#include "tests/support/executors.h"

namespace qf::test {
namespace {

// `settings` points at the engine beside it. `pel` is declared first and so outlives the engine it
// is given to.
class Finishing : public testing::Test {
 protected:
  Finishing() {
    Qframe5_setPel(&engine, pel);
    settings.engine = &engine;
    settings.weakUvNr = {1, 4, 5, {2, 2, 1}, 1, 1};
  }

  TestImage noise(int width, int height, ImageFormat format) {
    return TestImage::random(width, height, format, random, isDeep(format) ? 1023 : 0);
  }

  // Runs the filter once into a separate image and once onto its own source, and wants the same
  // samples from both. A fatal failure returns from this helper only, so the caller's loops go on.
  void expectFilterToGive(Qframe5Callback filter, const TestImage& source,
                          const TestImage& expected) {
    TestImage apart(source.width, source.height, source.format);
    TestImage inPlace = source;
    ASSERT_EQ(filter(&apart, &source, &settings) | filter(&inPlace, &inPlace, &settings), RAV_OK);
    EXPECT_TRUE(sameImages(apart, expected));
    EXPECT_TRUE(sameImages(inPlace, expected));
  }

  TestPel pel{3};
  TestEngine engine;
  Quietframe5FilterSettings settings{};
  Random random;
};

// Converts each pixel to RGB, sends the components through a curve of 33 knots and converts back.
// Values between the steps are in eighths of a sample, and each rounding has to agree with the
// filter's, since the images are compared exactly.
TestImage toneCurveModel(const TestImage& source, const Quietframe5FilterSettings& settings) {
  const bool deep = isDeep(source.format);
  const int max = deep ? 1023 : 255, zero = deep ? 512 : 128;
  const int cbAt = source.format == kYvu8 || source.format == kYvu10;
  int knots[33];
  // The last knot stands for 256 or 1024, just past the largest sample, so knots[i + 1] exists for
  // the top segment too.
  for (int j = 0; j <= 32; ++j) {
    const double y = settings.offset +
                     double{settings.gain} * max *
                         RawDouble_incomplete_pow(j * (deep ? 32.0 : 8.0) / max, settings.gamma);
    knots[j] = y > max ? max : y >= 0 ? static_cast<int>(y) : 0;
  }
  const auto r = [](int v) { return (v + 16384) >> 15; };
  const auto curve = [&](int eighths) {
    const int x = std::clamp((eighths + 4) >> 3, 0, max);
    // A segment has eight steps, so 10-bit samples lose their two lowest bits: 100 to 103 all give
    // knot 3 with fraction 1.
    const int i = x >> (deep ? 5 : 3), f = (deep ? x >> 2 : x) & 7;
    return ((8 - f) * knots[i] + f * knots[i + 1] + 4) >> 3;
  };

  TestImage result = source;
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < source.width; ++x) {
      // The factor 16 makes the products eighths after the shift by 15: 22970 * 16 / 32768 is
      // 11.216, eight times 1.402.
      const int u = (get(source, (x & ~1) + cbAt, y / 2, 1) - zero) * 16,
                v = (get(source, (x & ~1) + 1 - cbAt, y / 2, 1) - zero) * 16;
      // In 8-bit frames, columns in whole groups of eight round the two products apart and the
      // rest round their sum. With u and v both 16, the first way gives -3 - 6 = -9, the second
      // -8. At width 151 the change comes at column 144.
      const int dG = !deep && x < source.width / 8 * 8 ? r(-5636 * u) + r(-11698 * v)
                                                       : r(-5636 * u - 11698 * v);
      const auto rgb = [&](int eighths) {
        return std::array{curve(eighths + r(22970 * v)), curve(eighths + dG),
                          curve(eighths + r(29032 * u))};
      };
      auto c = rgb(8 * get(source, x, y));
      put(result, x, y, 0,
          std::min((r(78368 * c[0]) + r(153872 * c[1]) + r(29872 * c[2]) + 4) >> 3, max));
      if (x % 2 != 0 || y % 2 != 0) continue;
      const int x1 = std::min(x + 1, source.width - 1), y1 = std::min(y + 1, source.height - 1);
      // 8-bit chroma uses the mean luma of its 2 x 2 block, twice the sum of four being eight
      // times the mean. 10-bit chroma keeps the `c` of the block's top-left pixel.
      if (!deep) {
        c = rgb(2 * (get(source, x, y) + get(source, x1, y) + get(source, x, y1) +
                     get(source, x1, y1)));
      }
      // Only the upper bound needs a limit: c[2] at 255 with the others at 0 gives 2048 >> 3 =
      // 256, while the opposite extreme gives 1.
      put(result, x + cbAt, y / 2, 1,
          std::min((r(-44288 * c[0]) + r(-86768 * c[1]) + 4 * c[2] + 8 * zero + 4) >> 3, max));
      put(result, x + 1 - cbAt, y / 2, 1,
          std::min((4 * c[0] + r(-109824 * c[1]) + r(-21232 * c[2]) + 8 * zero + 4) >> 3, max));
    }
  }
  return result;
}

TEST_F(Finishing, TheToneCurveEqualsItsModel) {
  for (ImageFormat format : {kYuv8, kYvu8, kYuv10, kYvu10}) {
    for (const auto& [gain, gamma, offset] :
         {std::array{1.f, 1.f, 0.f}, {1.3f, 0.45f, -20.f}, {10.f, 10.f, 3.f}, {0.5f, 0.f, 9.f}}) {
      settings.gain = gain;
      settings.gamma = gamma;
      settings.offset = offset;
      for (const auto& [width, height] : {std::pair{1, 1}, {134, 20}, {151, 9}}) {
        const TestImage source = noise(width, height, format);
        expectFilterToGive(ravlen_Quietframe5Internal_gamma, source,
                           toneCurveModel(source, settings));
      }
    }
  }
}

TEST_F(Finishing, TheContrastFollowsTheBlurredLuma) {
  struct Case {
    int strength, suppression;
    std::array<int, 8> table;
  };
  for (ImageFormat format : {kYuv8, kYvu10}) {
    // The tables hold the expected responses at distances 0 to 7 from grey, because the model does
    // not derive the suppression; another strength or suppression needs its own table. From
    // distance 8 on the response is strength / 1024 of the distance, so 700 gives 5 at 8 even with
    // suppression 255.
    for (const auto& [strength, suppression, table] : {Case{1024, 4, {0, 0, 0, 1, 4, 5, 6, 7}},
                                                       {512, 4, {0, 0, 0, 0, 2, 2, 3, 3}},
                                                       {700, 255, {}}}) {
      settings.contrastSize = 2;
      settings.contrastStrength = strength;
      settings.contrastSuppression = suppression;
      const TestImage source = noise(101, 41, format);
      const int extra = isDeep(source.format) ? 2 : 0;
      Image luma{};
      viewLuma(luma, source);
      TestImage blurred(101, 41, luma.format);
      // The engine's own blur is the reference, so this test covers what is done with the blurred
      // luma, not the blur itself.
      ASSERT_EQ(ImageProc2_pgaussBlur(&engine.imageProc, &blurred, &luma, 2), RAV_OK);

      TestImage expected = source;
      for (int y = 0; y < 41; ++y) {
        for (int x = 0; x < 101; ++x) {
          // In 10-bit frames four distances share a table entry: 12 to 15 use entry 3, with its
          // value times four.
          const int e = get(blurred, x, y) - (128 << extra), index = std::abs(e) >> extra;
          const int response =
              index < 8 ? table[index] << extra : (32 * strength * std::abs(e) + 16384) >> 15;
          put(expected, x, y, 0,
              std::clamp(get(source, x, y) + (e < 0 ? -response : response), 0,
                         (256 << extra) - 1));
        }
      }
      expectFilterToGive(ravlen_Quietframe5Internal_contrast, source, expected);
    }
  }
}

/// The weak chroma filter in doubles, with direct window sums and a general solver.
class WeakUvNrModel {
 public:
  using Terms = std::array<double, 4>;

  // Shrinks luma and chroma, then fits for each cell of 2 x 2 reduced pixels a linear rule that
  // gives a chroma sample from the luma, both chroma samples and a constant. All fitting happens
  // here; predict only reads the rules. `source` is kept by reference and has to outlive the
  // model.
  WeakUvNrModel(ImageProc2* proc, const TestImage& source, const WeakUvNrSettings& settings,
                double reference)
      : source_(source),
        settings_(settings),
        unit_(isDeep(source.format) ? 4 : 1),
        radius_(settings.blurSize / 2),
        width_(std::lround(1.0 * source.width / settings.scale)),
        height_(std::lround(1.0 * source.height / settings.scale)),
        reduced_(width_ * 2, height_ * 2, source.format),
        halfLuma_(source.width / 2, source.height / 2, source.format) {
    // `reduced_` has the luma in its top-left quarter, so that its chroma plane has the same size.
    Image from{}, to{};
    viewLuma(from, source);
    Image_initSubImageY(&to, &reduced_, 0, 0, width_, height_);
    ImageProc2_averageShrink(proc, &to, &from);
    viewLuma(to, halfLuma_);
    ImageProc2_averageShrink(proc, &to, &from);
    viewChromaPairs(from, source);
    viewChromaPairs(to, reduced_);
    // At scale 2 the frame's chroma already has the reduced size.
    settings.scale == 2 ? Image_copy(&to, &from) : ImageProc2_averageShrink(proc, &to, &from);
    for (int cell = 0; cell < cellsX() * cellsY(); ++cell) {
      for (int channel : {0, 1}) {
        // Two channels per cell, cells row by row: predict indexes terms_ by the same layout.
        terms_.push_back(fit(cell % cellsX(), cell / cellsX(), channel, reference));
      }
    }
  }

  double predict(int x, int y, int channel) const {
    double cx = (x + 0.5) * cellsX() / halfLuma_.width - 0.5;
    // From the centre of the last cell but one, columns take the last cell alone. With 9 cells
    // over 38 columns, x = 31 gives 6.96 and is interpolated, while x = 32 gives 7.20 and becomes
    // 8. Rows have no such jump; their outer corner is only limited to the last cell.
    if (cx >= cellsX() - 2) cx = cellsX() - 1;
    cx = std::max(cx, 0.0);
    const double cy = std::max((y + 0.5) * cellsY() / halfLuma_.height - 0.5, 0.0);
    // The rules are fitted on the 8-bit scale, so the constant's input is unit_ to suit 10-bit
    // samples.
    const Terms input{1.0 * get(halfLuma_, x, y), 1.0 * get(source_, 2 * x, y, 1),
                      1.0 * get(source_, 2 * x + 1, y, 1), 1.0 * unit_};
    double sum = 0;
    for (int corner = 0; corner < 4; ++corner) {
      const int px = static_cast<int>(cx) + corner % 2, py = static_cast<int>(cy) + corner / 2;
      forWindow(std::min(px, cellsX() - 1), std::min(py, cellsY() - 1), [&](int wx, int wy) {
        const Terms& terms = terms_[(wy * cellsX() + wx) * 2 + channel];
        sum += (1 - std::abs(px - cx)) * (1 - std::abs(py - cy)) *
               std::inner_product(terms.begin(), terms.end(), input.begin(), 0.0);
      });
    }
    // The four corner weights sum to 1 and each corner adds a full window, so the divisor is the
    // size of one window.
    const double prediction = sum / ((2 * radius_ + 1) * (2 * radius_ + 1));
    return std::clamp(128 * unit_ + settings_.strength * (prediction - 128 * unit_), 0.0,
                      256.0 * unit_ - 1);
  }

 private:
  int cellsX() const { return width_ / 2; }
  int cellsY() const { return height_ / 2; }

  // Cells past an edge are repeated and not skipped, which keeps the visits at (2 * radius_ + 1)
  // squared, the divisor in predict. At radius 1, the window around cell (0, 0) visits that cell
  // four times.
  template <class Visit>
  void forWindow(int x, int y, Visit visit) const {
    for (int dy = -radius_; dy <= radius_; ++dy) {
      for (int dx = -radius_; dx <= radius_; ++dx) {
        visit(std::clamp(x + dx, 0, cellsX() - 1), std::clamp(y + dy, 0, cellsY() - 1));
      }
    }
  }

  /// The normal equations of the ridge regression, by Gauss-Jordan elimination.
  Terms fit(int cellX, int cellY, int channel, double reference) const {
    double m[4][5] = {};
    forWindow(cellX, cellY, [&](int wx, int wy) {
      for (int pixel = 0; pixel < 4; ++pixel) {
        const int x = 2 * wx + pixel % 2, y = 2 * wy + pixel / 2;
        const int v[] = {get(reduced_, x, y) / unit_, get(reduced_, 2 * x, y, 1) / unit_,
                         get(reduced_, 2 * x + 1, y, 1) / unit_, 1};
        for (int i = 0; i < 4; ++i) {
          for (int j = 0; j < 5; ++j) m[i][j] += v[i] * v[j < 4 ? j : 1 + channel];
          // Added once per pixel, so the penalty grows with the window: weight 12 adds 144 at
          // reference 32 and 5625 at 200. The constant stays free. Positive weights keep the
          // pivots above zero, so the elimination needs no row swaps.
          if (i < 3) m[i][i] += std::pow(settings_.refWeights[i] * reference / 32, 2);
        }
      }
    });
    for (int i = 0; i < 4; ++i) {
      for (int row = 0; row < 4; ++row) {
        const double factor = row == i ? 0 : m[row][i] / m[i][i];
        for (int j = 0; j < 5; ++j) m[row][j] -= factor * m[i][j];
      }
    }
    return {m[0][4] / m[0][0], m[1][4] / m[1][1], m[2][4] / m[2][2], m[3][4] / m[3][3]};
  }

  const TestImage& source_;
  WeakUvNrSettings settings_;
  int unit_, radius_, width_, height_;
  TestImage reduced_, halfLuma_;
  std::vector<Terms> terms_;
};

TEST_F(Finishing, TheWeakChromaFilterRoundsWhatItsModelPredicts) {
  struct Case {
    ImageFormat format;
    int scale, blurSize;
    float strength;
    int reference;
  };
  for (const auto [format, scale, blurSize, strength, reference] : {Case{kYuv8, 4, 3, 1, 32},
                                                                    {kYuv10, 4, 4, 1.5f, 32},
                                                                    {kYvu8, 2, 5, 0.5f, 200},
                                                                    {kYvu10, 5, 9, 1, 32}}) {
    settings.weakUvNr = {1, scale, blurSize, {12, 20, 9}, strength, 1};
    const TestImage source = noise(76, 44, format);
    TestImage factors(76, 44, RAV_FORMAT_UINT8);
    factors.fill(reference);
    TestImage result = source;
    // A null factor map has to act like a reference of 32 in the model. The filter works in place,
    // so `source` keeps the input that the model needs.
    ASSERT_EQ(
        ravlen_Quietframe5Internal_weakUvNr(
            &engine, &result, &result, reference == 32 ? nullptr : &factors, &settings.weakUvNr),
        RAV_OK);
    const WeakUvNrModel model(&engine.imageProc, source, settings.weakUvNr, reference);
    for (int y = 0; y < 22; ++y) {
      for (int x = 0; x < 76; ++x) {
        // Rounding alone may put a sample 0.5 from the prediction, which leaves 0.2 for the
        // filter's other arithmetic. x counts single samples, so x % 2 is the place within the
        // pair, whichever of Cb and Cr is stored there.
        ASSERT_NEAR(get(result, x, y, 1), model.predict(x / 2, y, x % 2), 0.7)
            << "scale " << scale << " at " << x << ", " << y;
      }
    }
  }
}

// The weak chroma filter makes its reduced luma from the half-size one where the half size is an
// exact halving, which relies on this.
TEST_F(Finishing, AShrinkFromAnExactHalvingEqualsTheShrinkAtOnce) {
  for (ImageFormat format : {kYuv8, kYuv10}) {
    // All frame sides are even, as an exact halving needs. The ratios include whole ones such as
    // 76 / 19 and broken ones such as 200 / 67.
    for (const auto& [width, height, reducedWidth, reducedHeight] : {std::array{76, 44, 19, 11},
                                                                     {160, 120, 40, 30},
                                                                     {200, 96, 67, 32},
                                                                     {98, 62, 20, 12},
                                                                     {64, 8, 3, 2}}) {
      const TestImage frame = noise(width, height, format);
      Image luma{};
      viewLuma(luma, frame);
      TestImage half(width / 2, height / 2, luma.format);
      TestImage atOnce(reducedWidth, reducedHeight, luma.format);
      TestImage fromHalf(reducedWidth, reducedHeight, luma.format);
      ImageProc2* const proc = &engine.imageProc;
      ASSERT_EQ(ImageProc2_averageShrink(proc, &atOnce, &luma) |
                    ImageProc2_averageShrink(proc, &half, &luma) |
                    ImageProc2_averageShrink(proc, &fromHalf, &half),
                RAV_OK);
      EXPECT_TRUE(sameImages(fromHalf, atOnce))
          << width << " x " << height << " to " << reducedWidth << " x " << reducedHeight;
    }
  }
}

TEST_F(Finishing, TheWeakChromaFilterKeepsAFlatColourWhateverItsWindowAndWeights) {
  // Even sides take the reduced luma from the half-size one, odd sides shrink it at once.
  for (const auto& [width, height] : {std::pair{61, 45}, std::pair{62, 44}}) {
    TestImage flat(width, height, kYuv8);
    flat.fill(250);
    flat.generate([](int x, int) { return x % 2 != 0 ? 240 : 30; }, 1);
    for (int blurSize : {1, 6, 89, 201, INT32_MAX}) {
      // On a flat image, zero weights leave the regression without a unique solution, while
      // infinite ones leave only its constant; the colour has to survive both.
      for (float weight : {0.f, 2.f, INFINITY}) {
        for (int scale : {2, 4}) {
          settings.weakUvNr = {1, scale, blurSize, {weight, weight, weight}, 1, 1};
          TestImage result = flat;
          ASSERT_EQ(ravlen_Quietframe5Internal_weakUvNr(&engine, &result, &result, nullptr,
                                                        &settings.weakUvNr),
                    RAV_OK);
          EXPECT_TRUE(sameImages(result, flat))
              << width << " x " << height << ", window " << blurSize << ", weight " << weight
              << ", scale " << scale;
        }
      }
    }
  }
  TestImage flat(61, 45, kYuv8);
  flat.fill(250);
  // These calls keep the loop's last settings: scale 4, a window of INT32_MAX and infinite
  // weights.
  engine.arena.expectToSurviveEachFailedAllocation([&] {
    return ravlen_Quietframe5Internal_weakUvNr(&engine, &flat, &flat, nullptr, &settings.weakUvNr);
  });
  // At scale 40 the 45 rows round to a single reduced row, too few for a cell of two.
  settings.weakUvNr.scale = 40;
  EXPECT_EQ(ravlen_Quietframe5Internal_weakUvNr(&engine, &flat, &flat, nullptr, &settings.weakUvNr),
            RAV_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace qf::test
