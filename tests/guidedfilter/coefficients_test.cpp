/*
 * Checks how the guided filter fits its coefficients, and the vector arithmetic beneath that,
 * against fixed values and a reference model. FlatGuide supplies the sums of a picture of one
 * value, where the expected line is known in advance: no gain, and an offset near that value. The
 * test with random windows writes the same grids to the library's images and hands them to
 * model::fitLines, then compares the results exactly. The last tests take the reciprocal estimate
 * and the conversion to unsigned on their own, at the edges of their ranges.
 */
#include <bit>
#include <cmath>

#include "foundation/math/arm_semantics.h"
#include "kernels/simd.h"
#include "tests/guidedfilter/fixtures.h"

namespace qf::test {
namespace {

/// The images of a computation at shrink level 2 on a flat picture.
struct FlatGuide {
  // Leaves room for the sixteen columns that are computed as a group, 2 to 17, with two single
  // columns before them and three after.
  static constexpr int kWidth = 21;
  static constexpr int kHeight = 6;

  TestFilter filter;
  // Points into this object's own filter, so a FlatGuide must not be copied.
  GuidedFilterCoeff* coeff = &filter.coeff;
  TestImage a{kWidth, kHeight, RAV_FORMAT_UINT8};
  TestImage b;
  TestImage sums{kWidth, kHeight, RAV_FORMAT_UINT16};
  TestImage squares{kWidth, kHeight, RAV_FORMAT_INT32};
  TestImage map{kWidth, kHeight, RAV_FORMAT_UINT8};

  FlatGuide(ImageFormat format, int value)
      : filter(4 * kWidth, 4 * kHeight, format, 2), b(kWidth, kHeight, format) {
    // Level 2 shrinks by 4 each way, so one entry sums 16 pixels. For 255 the sum is 4080 and the
    // squares add up to 1040400; 16 * 1040400 equals 4080 * 4080, so the variance is exactly 0.
    sums.fill<uint16_t>(16 * value);
    squares.fill<uint32_t>(16 * value * value);
  }
};

TEST(GuidedFilterCoeff, WhiteLosesALittleInTheGroupedColumnsOnly) {
  FlatGuide bytes(RAV_FORMAT_UINT8, 255);
  FlatGuide words(RAV_FORMAT_UINT16, 1023);
  // Epsilon is 9 for bytes and 144 for words: ten-bit values are four times as large, and
  // variances grow by 16.
  ASSERT_EQ(GuidedFilterCoeff_calcCoeff_with_epsilon_map(
                bytes.coeff, &bytes.a, &bytes.b, &bytes.sums, &bytes.squares, 9, &bytes.map, 11),
            RAV_OK);
  ASSERT_EQ(GuidedFilterCoeff_calcCoeff_with_epsilon_map_10bit(
                words.coeff, &words.a, &words.b, &words.sums, &words.squares, 144, &words.map, 11),
            RAV_OK);
  for (int x = 0; x < FlatGuide::kWidth; ++x) {
    const bool grouped = x >= 2 && x < 18;
    // Both gains are unsigned bytes added as int, so the sum is 0 only if each of them is.
    EXPECT_EQ(bytes.a.at(x, 2) + words.a.at(x, 2), 0);
    EXPECT_EQ(bytes.b.at(x, 0), 255);
    EXPECT_EQ(bytes.b.at(x, 2), grouped ? 254 : 255);
    EXPECT_EQ(words.b.at<uint16_t>(x, 2), grouped ? 1021 : 1023);
  }
}

TEST(GuidedFilterCoeff, TheSecondStepKeepsAGuideAboveWhiteWhite) {
  // The sums are 4096, a mean of 256, which fits the 16-bit sums but not the byte offsets. Cut to
  // eight bits it would become 0, black instead of white. The bound of 254 allows for the small
  // loss in the grouped columns.
  FlatGuide g(RAV_FORMAT_UINT8, 256);
  ASSERT_EQ(
      GuidedFilterCoeff_calcCoeff_second_step(g.coeff, &g.a, &g.b, &g.sums, &g.squares, 0, 11),
      RAV_OK);
  EXPECT_GE(std::ranges::min(model::Grid(g.b).values), 254u);
}

TEST(GuidedFilterCoeff, ARecordForWordsServesTheOneStepFormsOfBytes) {
  Random random;
  const TestImage src = patchwork(90, 40, RAV_FORMAT_UINT8, random);
  TestFilter bytes(90, 40, RAV_FORMAT_UINT8, 1);
  TestFilter words(90, 40, RAV_FORMAT_UINT16, 1);
  TestImage expected = src, actual = src;
  for (const auto execute : {GuidedFilter_execute, GuidedFilter_execute_square}) {
    ASSERT_EQ(execute(bytes, &expected, &src, 80, 20), RAV_OK);
    ASSERT_EQ(execute(words, &actual, &src, 80, 20), RAV_OK);
    EXPECT_TRUE(sameImages(actual, expected));
  }
  EXPECT_EQ(GuidedFilter_execute_second_step(words, &actual, &src, 80, 20), RAV_UNSUPPORTED);
}

TEST(GuidedFilterCoeff, ARefusedComputationWritesNothing) {
  FlatGuide g(RAV_FORMAT_UINT8, 100);
  // Serves to check b as well, which has the same size and format as a.
  const TestImage untouched = g.a;
  // One row short, as the image below is two columns too wide; each stands in for an argument that
  // otherwise fits, so that the size alone is wrong.
  TestImage small(FlatGuide::kWidth, 5, RAV_FORMAT_UINT16);
  TestImage large(23, FlatGuide::kHeight, RAV_FORMAT_UINT8);
  const auto lite = [&](Image* a, Image* guide, Image* squares, int radius) {
    return GuidedFilterCoeff_calcCoeff_two_step_lite(g.coeff, a, &g.b, guide, squares, 9, 9,
                                                     radius);
  };
  EXPECT_EQ(lite(&g.a, &g.sums, &g.squares, -1), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(lite(&g.a, &g.sums, &g.squares, 17), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(lite(&g.a, &g.sums, nullptr, 11), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(lite(&g.a, &small, &g.squares, 11), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(lite(&large, &g.sums, &g.squares, 11), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(lite(&g.a, &g.map, &g.squares, 11), RAV_UNSUPPORTED);
  EXPECT_EQ(lite(&g.a, &g.sums, &g.sums, 11), RAV_UNSUPPORTED);
  EXPECT_EQ(GuidedFilterCoeff_calcCoeff(g.coeff, &g.a, &g.b, &g.squares, &g.squares, 9, 11),
            RAV_UNSUPPORTED);
  EXPECT_EQ(
      GuidedFilterCoeff_calcCoeff_square(g.coeff, &g.a, &g.b, &g.sums, &g.squares, 9, INT32_MAX),
      RAV_INVALID_ARGUMENT);
  EXPECT_EQ(GuidedFilterCoeff_calcCoeff_with_epsilon_map_10bit(g.coeff, &g.a, &g.b, &g.sums,
                                                               &g.squares, 9, &g.map, 11),
            RAV_UNSUPPORTED);
  // This changes the record itself, so it has to follow the other refusals, which are meant to be
  // tested at level 2.
  ASSERT_EQ(GuidedFilterCoeff_setNumShrink(g.coeff, 0), RAV_OK);
  EXPECT_EQ(lite(&g.a, &g.sums, &g.squares, 11), RAV_UNSUPPORTED);
  EXPECT_TRUE(sameImages(g.a, untouched));
  EXPECT_TRUE(sameImages(g.b, untouched));
}

/// Sums and squares that belong to no picture, so that variances come out negative, huge or close
/// to minus epsilon: gains and offsets beyond 2^31, reciprocals of zero, of subnormals and of the
/// largest floats, among ordinary windows in the same vectors.
TEST(GuidedFilterCoeff, WindowsOfAnyVarianceFitAsTheModelSays) {
  constexpr int kWidth = 37, kHeight = 9, kRadius = 11;
  struct Case {
    bool deep;
    bool mapped;
    float epsilon;
  };
  // The unmapped cases are all for bytes, as `calculate` is used only with a map. The -4800 for
  // words is -300 scaled by 16.
  const Case cases[] = {{false, false, -300}, {false, false, 3e38f}, {false, false, 1e-30f},
                        {false, false, 1e9f}, {false, true, -300},   {true, true, -4800},
                        {true, true, 3e38f},  {true, true, 1e9f}};
  Random random;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.deep << c.mapped << " " << c.epsilon);
    const ImageFormat format = c.deep ? RAV_FORMAT_UINT16 : RAV_FORMAT_UINT8;
    TestFilter filter(4 * kWidth, 4 * kHeight, format, 2);
    TestImage a(kWidth, kHeight, RAV_FORMAT_UINT8), b(kWidth, kHeight, format);
    // FlatGuide gives the 10-bit form sums of 16 bits; here they have 32, so both widths are
    // exercised.
    TestImage sums(kWidth, kHeight, c.deep ? RAV_FORMAT_INT32 : RAV_FORMAT_UINT16);
    TestImage squares(kWidth, kHeight, RAV_FORMAT_INT32), map(kWidth, kHeight, RAV_FORMAT_UINT8);
    const model::Grid sumGrid = model::gridOf(kWidth, kHeight, [&](int, int) {
      // Wide sums may come from no picture either.
      if (c.deep && random.between(0, 3) == 0) return random.between(0, INT32_MAX);
      return random.between(0, c.deep ? 16 * 1023 : 16 * 255);
    });
    const model::Grid squareGrid = model::gridOf(kWidth, kHeight, [&](int x, int y) {
      // Some windows nearly flat, others with squares far from their sums.
      const int64_t sum = sumGrid.at(x, y);
      // A window of 16 equal pixels has squares of exactly sum * sum / 16, for instance 1040400
      // for a sum of 4080, so the first branch adds a small variance to that. The second gives
      // even numbers up to 4294967294, which is why it multiplies in 64 bits.
      return random.between(0, 3) ? sum * sum / 16 + random.between(0, 4000)
                                  : int64_t{random.between(0, INT32_MAX)} * 2;
    });
    const model::Grid mapGrid =
        model::gridOf(kWidth, kHeight, [&](int, int) { return random.between(0, 255); });
    sumGrid.writeTo(sums);
    squareGrid.writeTo(squares);
    mapGrid.writeTo(map);

    const auto calculate = c.deep ? GuidedFilterCoeff_calcCoeff_with_epsilon_map_10bit
                                  : GuidedFilterCoeff_calcCoeff_with_epsilon_map;
    ASSERT_EQ(c.mapped ? calculate(&filter.coeff, &a, &b, &sums, &squares, c.epsilon, &map, kRadius)
                       : GuidedFilterCoeff_calcCoeff(&filter.coeff, &a, &b, &sums, &squares,
                                                     c.epsilon, kRadius),
              RAV_OK);
    const model::Settings settings{.epsilon = c.epsilon,
                                   .radius = kRadius,
                                   .map = c.mapped ? &mapGrid : nullptr,
                                   .max = c.deep ? 1023u : 255u};
    const model::Coefficients expected = model::fitLines({sumGrid, squareGrid, 2}, settings);
    // Compared without tolerance: the vectors must round just as the model does.
    EXPECT_EQ(model::Grid(a).values, expected.a.values);
    EXPECT_EQ(model::Grid(b).values, expected.b.values);
  }
}

/// On ARM this checks the model against the instruction; elsewhere, the vectors against the model.
TEST(GuidedFilterCoeff, TheReciprocalEstimateIsTheSameOnEveryProcessor) {
  const auto estimate = [](float value) {
    return hn::GetLane(reciprocalEstimate(hn::Set(Full<float>(), value)));
  };
  // Both signs and both ends of every interval that an exponent and eight fraction bits select.
  // AArch64 has estimates of its own for subnormals and for what has a subnormal reciprocal.
  constexpr uint32_t kFirstExponent = HWY_ARCH_ARM_A64 ? 1 : 0;
  constexpr uint32_t kLastExponent = HWY_ARCH_ARM_A64 ? 252 : 254;
  // The shift by 15 puts the exponent in bits 30 to 23 and eight fraction bits below it, so head
  // 0x7F00 with rest 0 is 1.0. The rest then sets the remaining 15 bits all to 0 or all to 1, with
  // either sign.
  for (uint32_t head = kFirstExponent << 8; head < (kLastExponent + 1) << 8; ++head) {
    for (const uint32_t rest : {0u, 0x7FFFu, 0x80000000u, 0x80007FFFu}) {
      const auto value = std::bit_cast<float>(head << 15 | rest);
      // Comparing bits tells -0 from 0, which a comparison of floats would not.
      ASSERT_EQ(std::bit_cast<uint32_t>(estimate(value)),
                std::bit_cast<uint32_t>(model::reciprocalEstimate(value)))
          << value;
    }
  }
  EXPECT_EQ(estimate(-0.0f), -INFINITY);
  EXPECT_EQ(estimate(INFINITY), 0);
  EXPECT_TRUE(std::isnan(estimate(NAN)));
}

/// The quick form serves exactly the values from 2^-126 to below 2^126, and there it agrees.
TEST(GuidedFilterCoeff, ThePlainReciprocalEstimateServesTheNormalRangeExactly) {
  const Full<float> d;
  // A failed ASSERT leaves only this lambda, so the loops below go on to the next value.
  const auto expectServed = [&](uint32_t bits) {
    const auto value = std::bit_cast<float>(bits);
    const bool plain = value >= 0x1p-126f && value < 0x1p126f;
    ASSERT_EQ(hn::AllTrue(Full<int32_t>(), isPlainReciprocal(hn::Set(d, value))), plain) << value;
    if (!plain) return;
    ASSERT_EQ(std::bit_cast<uint32_t>(hn::GetLane(plainReciprocalEstimate(hn::Set(d, value)))),
              std::bit_cast<uint32_t>(model::reciprocalEstimate(value)))
        << value;
  };
  // Here the head includes the sign bit, and steps of 0x80 give two fractions for each exponent.
  // The loop covers positive infinity and NaNs at 0xFF00 and 0xFF80, then the negative values, and
  // stops before 0x1FF00, which is minus infinity.
  for (uint32_t head = 0; head < 0x1FF00; head += 0x80) {
    for (const uint32_t rest : {0u, 0x7FFFu}) expectServed(head << 15 | rest);
  }
  // Either side of both ends of the range.
  for (const uint32_t bits : {0x007FFFFFu, 0x00800000u, 0x7E7FFFFFu, 0x7E800000u}) {
    expectServed(bits);
  }
  for (const float value : {0.0f, -0.0f, 0x1p-127f, -1.0f, 0x1p126f, INFINITY, NAN}) {
    EXPECT_FALSE(hn::AllTrue(Full<int32_t>(), isPlainReciprocal(hn::Set(d, value)))) << value;
  }
}

/// The quick form is exact below 2^31 and marks every other value by its top bit.
TEST(GuidedFilterCoeff, VectorsConvertToUnsignedAsSingleValuesDo) {
  for (const float value : {0.9f, 255.5f, 0x1.fffffep30f, -2.f, -0.0f, 0x1p31f, 0x1.8p31f, 0x1p32f,
                            INFINITY, -INFINITY, NAN}) {
    const auto v = hn::Set(Full<float>(), value);
    EXPECT_EQ(hn::GetLane(toUint32(v)), toUint32(value)) << value;
    const uint32_t quick = hn::GetLane(toUint32Below2p31(v));
    // NaN fails the comparison and has to be named, while negative values and minus infinity pass
    // it. That leaves 2^31, 1.5 * 2^31, 2^32 and infinity for the other branch.
    if (value < 0x1p31f || std::isnan(value)) {
      EXPECT_EQ(quick, toUint32(value)) << value;
    } else {
      EXPECT_GE(quick, 1u << 31) << value;
    }
  }
}

}  // namespace
}  // namespace qf::test
