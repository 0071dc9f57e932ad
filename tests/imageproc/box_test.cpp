/*
 * Checks box blurs and box sums against direct window sums. The integer blur model sums along
 * rows, multiplies by a fixed-point reciprocal, shifts back and transposes, so that running it
 * twice covers both directions. Float models repeat the running order of additions, because
 * rounding depends on it. The remaining tests cover wide rows and the sizes that are refused.
 */
#include "tests/imageproc/filter_model.h"

namespace qf::test {
namespace {

constexpr ImageFormat kRgb16 = RAV_FORMAT_RGB161616;
constexpr int kBoxSizes[] = {1, 5, 19};

GridFilter integerMean(int size, int firstBits, int secondBits, double (*shift)(double, int)) {
  const auto pass = [=](const Grid& in, int bits) {
    const Grid means = in.map([&](int x, int y) {
      // The sum wraps to 32 bits before it is scaled, which matters for large kI32 samples.
      const auto sum = static_cast<int32_t>(static_cast<int64_t>(in.windowSum(x, y, size / 2, 0)));
      // The reciprocal is truncated, so flat areas can darken. The factor 1.0 moves the product to
      // double, where it cannot overflow.
      return shift(1.0 * sum * ((1 << bits) / size), bits);
    });
    return means.transposed();
  };
  // Two transpositions restore the orientation, and each direction has its own precision.
  return [=](const Grid& in) { return pass(pass(in, firstBits), secondBits); };
}

TEST(BoxBlur, TruncatesBothPassesAndLeavesChromaAlone) {
  FilterCheck check;
  forEachCase({{kU8, kU8}, {kYvu, kYvu}, {kU16, kU16}, {kI32, kI32}}, [&](const TestImage& src,
                                                                          ImageFormat dst) {
    for (const int size : kBoxSizes) {
      check(src, dst, with(ImageProc_boxBlur, size), integerMean(size, 15, 15, floorShift));
    }
  });
  // The reciprocal of 7 is 32768 / 7 = 4681. The first pass gives 700 * 4681 >> 15 = 99 and the
  // second 693 * 4681 >> 15 = 98.
  EXPECT_EQ(filteredFlat(with(ImageProc_boxBlur, 7), kU8, 100)(20, 20), 98);
}

TEST(BoxBlur2, RoundsWithTheReciprocalsOfEachFormat) {
  FilterCheck check;
  forEachCase({{kU8, kYuv}, {kYuv, kYuv}, {kU88, kU88}, {kRgb, kRgb}, {kU16, kU16}, {kI32, kI32}},
              [&](const TestImage& src, ImageFormat dst) {
                // Bytes use 10 bits and then 20, wider samples 15 twice; the two always add up to
                // 30.
                const int firstBits = dst == kU16 || dst == kI32 ? 15 : 10;
                for (const int size : kBoxSizes) {
                  // The second model is for chroma, whose window is about half as wide and odd: 5
                  // becomes 3 and 19 becomes 11.
                  check(src, dst, with(ImageProc_boxBlur2, size),
                        integerMean(size, firstBits, 30 - firstBits, roundShift),
                        integerMean((size / 2 + 1) | 1, 15, 15, roundShift));
                }
              });
  // The loss comes from the coarse 10-bit reciprocal. For size 9 it is 113, and 2295 * 113 / 1024
  // = 253.3 rounds to 253, which the finer second pass keeps.
  for (const auto& [size, value] : {std::pair{3, 255}, {5, 254}, {9, 253}, {21, 251}}) {
    EXPECT_EQ(filteredFlat(with(ImageProc_boxBlur2, size), kU8, 255)(20, 20), value);
  }
}

TEST(BoxBlur, FloatsFollowTheRunningSum) {
  FilterCheck check;
  forEachCase({{kFloat, kFloat}}, [&](const TestImage& src, ImageFormat dst) {
    for (const int size : kBoxSizes) {
      const auto pass = [=](const Grid& in) {
        // Uses running float sums, since an exact window sum would round differently.
        const Grid sums = floatSumsAcross(in, size / 2);
        return sums.map([&](int x, int y) { return float(sums(x, y)) * (1.0f / size); })
            .transposed();
      };
      for (const auto blur : {ImageProc_boxBlur, ImageProc_boxBlur2}) {
        check(src, dst, with(blur, size), [&](const Grid& in) { return pass(pass(in)); });
      }
    }
  });
}

GridFilter directSum(int radiusX, int radiusY) {
  return [=](const Grid& in) {
    // A rectangular window splits into a row sum followed by a column sum of those results.
    const Grid rows = in.map([&](int x, int y) { return in.windowSum(x, y, radiusX, 0); });
    return in.map([&](int x, int y) { return rows.windowSum(x, y, 0, radiusY); });
  };
}

TEST(BoxSum, IntegersAreTheWrappedSumOfTheClampedWindow) {
  FilterCheck check;
  forEachCase({{kU16, kU16}, {kI32, kI32}}, [&](const TestImage& src, ImageFormat dst) {
    // The radius is size / 2, so -1 gives radius 0 and leaves the image as it is, and 4 gives the
    // same window as 5.
    for (const int size : {-1, 4, 19}) {
      check(src, dst, with(ImageProc_boxSum, size), directSum(size / 2, size / 2));
    }
    if (dst == kI32) check(src, dst, with(ImageProc_boxSum2, 1, 5), directSum(0, 2));
  });
  forEachCase({{kRgb16, kRgb}}, [&](const TestImage& src, ImageFormat dst) {
    // Here the radius is (size - 1) / 2, so 4 reaches one pixel each way, unlike the formats
    // above.
    check(src, dst, with(ImageProc_boxSum, 4), directSum(1, 1));
    check(src, dst, with(ImageProc_boxSum2, 25, 23), directSum(12, 11));
  });
  // The square of 2^31 - 1 is 1 modulo 2^32.
  EXPECT_EQ(filteredFlat(with(ImageProc_boxSum, INT32_MAX), kI32, 77)(20, 20), 77);
}

TEST(BoxSum, FloatsAddTheDifferenceOfTwoRowsToTheRowAbove) {
  FilterCheck check;
  forEachCase({{kFloat, kFloat}}, [&](const TestImage& src, ImageFormat dst) {
    check(src, dst, with(ImageProc_boxSum2, 5, 7), [](const Grid& in) {
      const Grid columns = floatSumsAcross(in, 2).transposed();
      float sum = 0;
      // `sum` carries over from one call to the next, so the grid must be visited in order along
      // each transposed row.
      const Grid sums = columns.map([&](int y, int x) {
        const auto at = [&](int k) { return float(columns(y + k, x)); };
        // The first row counts itself four times, for rows -3 to 0 clamped to the edge. Later rows
        // add the entering row minus the leaving one, and that difference is rounded before it is
        // added.
        return sum = y == 0 ? at(0) * 4 + at(1) + at(2) + at(3) : sum + (at(3) - at(-4));
      });
      return sums.transposed();
    });
  });
}

TEST(Box, CarriesItsSumsAlongWideRows) {
  Random random;
  FilterCheck check;
  for (const ImageFormat format : {kU8, kU88, kRgb}) {
    // Rows of 531 pixels make a running sum travel far, so an error made early in a row would
    // still show at its end.
    const TestImage src = TestImage::random(531, 2, format, random);
    check(src, format, with(ImageProc_boxBlur2, 19), integerMean(19, 10, 20, roundShift));
  }
  check(randomSamples(300, 2, kI32, random), kI32, with(ImageProc_boxSum2, 261, 3),
        directSum(130, 1));
}

TEST(Box, RefusesSizesThatHaveNoResult) {
  // The blurs refuse even sizes, which the integer sums accept. 1025 fails because its 10-bit
  // reciprocal, 1024 / 1025, is 0. A sum of size -2 has radius -1, whereas -1 still rounds to 0.
  const struct {
    Filter filter;
    FormatPair formats;
  } kCases[] = {{with(ImageProc_boxBlur, 0), {kU8, kU8}},
                {with(ImageProc_boxBlur, 4), {kFloat, kFloat}},
                {with(ImageProc_boxBlur2, -3), {kU16, kU16}},
                {with(ImageProc_boxBlur2, 1025), {kYuv, kYuv}},
                {with(ImageProc_boxSum, -2), {kI32, kI32}},
                {with(ImageProc_boxSum, 0), {kRgb16, kRgb}},
                {with(ImageProc_boxSum, 16), {kRgb16, kRgb}},
                {with(ImageProc_boxSum2, 3, 26), {kRgb16, kRgb}}};
  TestProc proc;
  for (const auto& bad : kCases) {
    TestImage dst(8, 8, bad.formats.dst);
    const TestImage src(8, 8, bad.formats.src);
    EXPECT_EQ(bad.filter(proc, &dst, &src), RAV_INVALID_ARGUMENT) << &bad - kCases;
  }
}

}  // namespace
}  // namespace qf::test
