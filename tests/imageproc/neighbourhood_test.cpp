/*
 * Holds the small-window filters to formulas written over Grid, whose clamped reads repeat the
 * edges. Each test passes its formula to FilterCheck as the luma model, which is applied to every
 * case or parameter in turn. The last test looks at memory instead, comparing the arena's peak
 * with the size the library reports.
 */
#include "tests/imageproc/filter_model.h"

namespace qf::test {
namespace {

TEST(Averaging3x3, IsTheRoundedMeanOfTheClampedWindow) {
  FilterCheck check;
  forEachCase({{kU8, kU8}, {kU8, kYvu}, {kYuv, kYuv}}, [&](const TestImage& src, ImageFormat dst) {
    check(src, dst, ImageProc_filterAveraging3x3, [](const Grid& in) {
      // 3640 / 32768 stands in for 1/9. Nine samples of 255 give 254.94, which the rounding brings
      // back to 255.
      return in.map([&](int x, int y) { return roundShift(in.windowSum(x, y, 1, 1) * 3640, 15); });
    });
  });
}

TEST(Sharpen, FollowsItsFormulaForTheWholeRangeOfAmounts) {
  FilterCheck check;
  const auto checkAmount = [&](const TestImage& src, ImageFormat dst, int amount) {
    SCOPED_TRACE(amount);
    check(src, dst, with(ImageProc_filterSharpen, amount), [=](const Grid& in) {
      return in.map([&](int x, int y) {
        const double detail = 9 * in(x, y) - in.windowSum(x, y, 1, 1);
        // `amount` has 10 fraction bits, so 1024 adds the full detail, 0 returns the sample itself
        // and -1024 cancels the centre, leaving the rounded mean of the window.
        return toByte(roundShift((9 * in(x, y) + roundShift(detail * amount, 10)) * 3640, 15));
      });
    });
  };
  constexpr ImageFormat kPlanar = RAV_FORMAT_YUV420_PLANAR;
  forEachCase({{kU8, kYuv}, {kPlanar, kPlanar}},
              [&](const TestImage& src, ImageFormat dst) { checkAmount(src, dst, 700); });

  // Faint detail, which large amounts do not saturate, beside the strongest there is.
  Random random;
  TestImage src(70, 12, kU8);
  src.generate(
      [&](int x, int) { return x < 35 ? random.between(120, 130) : 255 * random.between(0, 1); });
  for (const int amount : {0, -1024, 16383, 16384, -16384, 32767, -32768}) {
    checkAmount(src, kU8, amount);
  }
}

TEST(Laplacian, IsClampedWrappedOrSignedByFormat) {
  FilterCheck check;
  forEachCase({{kU8, kU8}, {kU8, kYuv}, {kYvu, kYvu}, {kU16, kU16}, {kFloat, kFloat}},
              [&](const TestImage& src, ImageFormat dst) {
                check(src, dst, ImageProc_filterLaplacian, [=](const Grid& in) {
                  return in.map([&](int x, int y) -> double {
                    // The order of these subtractions matters for kFloat, where each one rounds.
                    float sum = 8 * float(in(x, y)) - float(in(x - 1, y)) - float(in(x + 1, y));
                    for (const int row : {y - 1, y + 1}) {
                      for (const int column : {x - 1, x, x + 1}) sum -= float(in(column, row));
                    }
                    if (dst == kFloat) return sum;
                    // For kU16 the magnitude can reach 8 * 65535 = 524280 and is passed on without
                    // a clamp; bytes stop at 255.
                    return dst == kU16 ? std::abs(sum) : toByte(std::abs(sum));
                  });
                });
              });
}

TEST(Rank, IsTheExtremumOfTheWindowFoldedInOrder) {
  const struct {
    Filter filter;
    int radius;
    int sign;
  } kRanks[] = {{ImageProc_filterRankMax3x3, 1, 1},
                {ImageProc_filterRankMin3x3, 1, -1},
                {ImageProc_filterRankMax5x5, 2, 1}};
  FilterCheck check;
  forEachCase({{kU8, kU8}, {kU8, kYuv}, {kFloat, kFloat}}, [&](TestImage src, ImageFormat dst) {
    if (dst == kFloat && src.width > 8) {
      // Each of kFilterSizes wider than 8 has at least two rows, so this sample exists. The values
      // below it are subnormal floats, which a filter that flushes them to zero would lose.
      src.at<float>(5, 1) = NAN;
      for (int x = 8; x < src.width; x += 2) src.at<float>(x, 0) = 1e-42f * x;
    }
    for (const auto& rank : kRanks) {
      const auto across = [&](const Grid& in) {
        return in.map([&](int x, int y) {
          double best = in(x - rank.radius, y);
          for (int i = x - rank.radius + 1; i <= x + rank.radius; ++i) {
            // The negated comparison is also true when either side is NaN, so a NaN is taken and
            // then replaced by the next sample. For a maximum, 3, NaN, 1 folds to 1, which is why
            // the order counts. A `sign` of -1 turns the maximum into a minimum.
            if (!(rank.sign * best >= rank.sign * in(i, y))) best = in(i, y);
          }
          return best;
        });
      };
      check(src, dst, rank.filter,
            [&](const Grid& in) { return across(across(in).transposed()).transposed(); });
    }
  });
}

TEST(Rank, StaysWithinItsBudgetOnImagesAsHighAsTheWindow) {
  TestProc proc;
  TestImage image(200, 3, kFloat);
  EXPECT_EQ(ImageProc_filterRankMin3x3(proc, &image, &image), RAV_OK);
  EXPECT_LE(proc.arena().peak(), uint32_t(ImageProc_filterRank_getBufferSize(200, 3, kFloat)));
}

}  // namespace
}  // namespace qf::test
