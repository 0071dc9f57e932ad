/*
 * Models the blurs of 3, 5 and 7 taps, and the sharpening built on two blurs, down to their
 * rounding. A blur runs along rows first and then down columns; columns in groups of eight shift
 * each term by itself, while the others shift the full sum once. Taps holds the weights and both
 * forms, and sharpened adds a cored difference of two blurs to the first. Scale, kind of shift and
 * the margin that ends the groups differ between filters, so each test states its own.
 */
#include "tests/imageproc/filter_model.h"

namespace qf::test {
namespace {

/// The two forms of each pass.
class Taps {
 public:
  // `size` is at most 7, the room in `taps_`.
  Taps(int size, double sigma) : radius_(size / 2) {
    ImageProc_calcGaussianTaps(taps_, &size, sigma);
  }

  /// Scales by 2^`fineBits`. Groups start only more than `margin` columns before the row's end.
  Grid across(const Grid& in, int fineBits, int margin) const {
    return in.map([&](int x, int y) {
      const auto at = [&](int k) { return in(x + k, y) * (1 << fineBits); };
      // Groups start at column radius_ + 1 and each holds 8 columns. With radius 3, width 36 and
      // margin 12 they start at 4, 12 and 20, so columns 4 to 27 are grouped and the rest are
      // exact.
      const bool grouped = x > radius_ && x - (x - radius_ - 1) % 8 < in.width() - margin;
      return grouped ? terms(at, floorShift, floorShift) : roundShift(exact(at), 15);
    });
  }

  using At = std::function<double(int k)>;
  using Shift = double (*)(double, int);

  // Mirrored samples share a tap and are added before the product. Each shift rounds by itself, so
  // the terms can add up to less than the exact result even for a flat image.
  double terms(const At& at, Shift centreShift, Shift pairShift) const {
    double sum = centreShift(at(0) * tap(0), 15);
    for (int k = 1; k <= radius_; ++k) sum += pairShift((at(-k) + at(k)) * tap(k), 15);
    return sum;
  }

  // Returned unshifted, so that the caller rounds only once.
  double exact(const At& at) const {
    double sum = 0;
    for (int k = -radius_; k <= radius_; ++k) sum += at(k) * tap(k);
    return sum;
  }

 private:
  // A centre weight of 32768 does not fit int16_t and is stored as -32768; read as unsigned it is
  // 32768 again.
  int tap(int k) const { return static_cast<uint16_t>(taps_[radius_ + k]); }

  int radius_;
  int16_t taps_[7];
};

TEST(SmallGaussian, TapsSumToOneThroughTheirCentre) {
  // The centre takes what the other taps leave of 32768, and -32768 stands for all of it. A
  // negative sigma acts by its size: for -0.5 the ratio 3488 / 25774 is 0.135, or exp(-2).
  const struct {
    double sigma;
    std::vector<int16_t> taps;
  } kCases[] = {{1.0, {145, 1770, 7931, 13076, 7931, 1770, 145}},
                {1.8, {1904, 4119, 6544, 7634, 6544, 4119, 1904}},
                {-0.5, {0, 9, 3488, 25774, 3488, 9, 0}},
                {1.0, {1785, 8002, 13194, 8002, 1785}},
                {1.0, {8981, 14806, 8981}},
                {0.2, {0, -32768, 0}},
                {0.0, {0, -32768, 0}},
                {1.0, {-32768}}};
  for (const auto& [sigma, expected] : kCases) {
    std::vector<int16_t> taps(expected.size());
    const int32_t size = taps.size();
    ImageProc_calcGaussianTaps(taps.data(), &size, sigma);
    EXPECT_EQ(taps, expected) << sigma;
  }
}

TEST(SmallGaussian, BytesTakeTheFormOfTheirColumn) {
  FilterCheck check;
  forEachCase({{kU8, kU8}, {kYuv, kYuv}, {kU88, kU88}}, [&](const TestImage& src, ImageFormat dst) {
    const int channels = dst == kU88 ? 2 : 1;
    const auto filter = channels == 2 ? ImageProc_filterGaussianBlur7x7_uint88
                                      : ImageProc_filterGaussianBlur7x7_uint8;
    for (const double sigma : {0.1, 1.3}) {
      const Taps gaussian(7, sigma);
      check(src, dst, with(filter, sigma), [&](const Grid& in) {
        // Rows keep 5 fraction bits, which the pass down the columns removes: 15 + 5 = 20 in the
        // exact form.
        const Grid rows = gaussian.across(in, 5, 12);
        return in.map([&](int x, int y) {
          const auto at = [&](int k) { return rows(x, y + k); };
          // The groups of the second pass are counted in bytes from column 0, so for pairs of
          // width 13 the first 12 pixels are grouped.
          return x * channels < in.width() * channels / 8 * 8
                     ? toByte(roundShift(gaussian.terms(at, roundShift, roundShift), 5))
                     : roundShift(gaussian.exact(at), 20);
        });
      });
    }
  });
}

TEST(SmallGaussian, WordsOfTheWholeRangeTakeTheFormOfTheirColumn) {
  const auto members = {std::pair{3, &ImageProc_filterGaussianBlur3x3_uint16},
                        std::pair{5, &ImageProc_filterGaussianBlur5x5_uint16},
                        std::pair{7, &ImageProc_filterGaussianBlur7x7_uint16}};
  FilterCheck check;
  forEachCase({{kU16, kU16}}, [&](const TestImage& src, ImageFormat dst) {
    for (const auto& [size, filter] : members) {
      // Sigma 0 puts the whole weight on the centre, so a tap of -32768 taken as signed would show
      // at once.
      for (const double sigma : {0.0, 1.3}) {
        const Taps gaussian(size, sigma);
        check(src, dst, with(filter, sigma), [&](const Grid& in) {
          const Grid rows = gaussian.across(in, 0, 12);
          return in.map([&](int x, int y) {
            const auto at = [&](int k) { return rows(x, y + k); };
            return x < in.width() / 8 * 8 ? gaussian.terms(at, floorShift, floorShift)
                                          : roundShift(gaussian.exact(at), 15);
          });
        });
      }
    }
  });

  const Grid flat =
      filteredFlat(with(ImageProc_filterGaussianBlur7x7_uint16, 1.0), kU16, 1000, {36, 2});
  flat.forEach([](int x, int, double value) {
    // One grouped pass turns 1000 into 399 + 484 + 108 + 8 = 999, and a second turns 999 into 398
    // + 483 + 107 + 8 = 996. Columns 4 to 27 are grouped in both passes, the others below 32 only
    // down the columns, and the last four in neither.
    EXPECT_EQ(value, x >= 32 ? 1000 : x < 4 || x >= 28 ? 999 : 996) << x;
  });
}

// The blur of `sigma1` is the base, and its difference to the blur of `sigma2` is scaled by `gain`
// and added. `threshold` is in sample levels and its sign does not matter.
struct Sharpening {
  double sigma1;
  double sigma2;
  double gain;
  int32_t threshold;
};

/// Without groups when the margin is negative.
Grid sharpened(const Grid& in, Sharpening how, int margin) {
  const int grouped = margin < 0 ? 0 : in.width() / 8 * 8;
  const auto blurred = [&](double sigma) {
    const Taps gaussian(7, sigma);
    // A margin of the full width lets no group start.
    const Grid rows = gaussian.across(in, 5, margin < 0 ? in.width() : margin);
    return in.map([&](int x, int y) {
      const auto at = [&](int k) { return rows(x, y + k); };
      return x < grouped ? gaussian.terms(at, floorShift, roundShift)
                         : roundShift(gaussian.exact(at), 15);
    });
  };
  const Grid a = blurred(how.sigma1);
  const Grid b = blurred(how.sigma2);
  // Blurred values are 32 times a level, and so is the limit. As a double it also holds 32 * 2^31.
  const double limit = std::abs(32.0 * how.threshold);
  return in.map([&](int x, int y) {
    double difference = 16 * (b(x, y) - a(x, y));
    // Grouped columns saturate at 16 bits, which happens once the blurs differ by 64 levels or
    // more.
    if (x < grouped) difference = std::clamp(difference, -32768.0, 32767.0);
    // 16 * 256 is 2^12, so the shift leaves gain times the difference. With gain 1.75 the factor
    // is 448: blurs 10 levels apart give 5120 * 448 >> 12 = 560, or 17.5 levels.
    const double detail = roundShift(difference * std::trunc(how.gain * 256), 12);
    // Detail within the limit vanishes and larger detail shrinks by it: 560 with threshold 3
    // leaves 560 - 96 = 464, or 14.5 levels.
    return toByte(roundShift(a(x, y) + detail - std::clamp(detail, -limit, limit), 5));
  });
}

// The last entry reaches products far past 32 bits, yet its detail, at most about 8160 * 8e6 =
// 6.5e10, stays below the limit of 6.9e10, so just the first blur remains.
constexpr Sharpening kSharpenings[] = {{1.6, 0.7, 1.75, 3},
                                       {2.0, 0.1, 15.99, -900},
                                       {0.0, 1.0, -15.9, 2},
                                       {1.6, 0.5, 40, 1500},
                                       {1.0, 0.9, 8e6, INT32_MIN}};

Filter sharpenWith(Sharpening how) {
  return with(ImageProc_filterAdaSharp7x7_uint8, how.sigma1, how.sigma2, how.gain, how.threshold);
}

TEST(AdaptiveSharpening, CoresTheDifferenceOfTwoBlursWithoutWrapping) {
  constexpr ImageFormat kPlanar = RAV_FORMAT_YUV422_PLANAR;
  FilterCheck check;
  forEachCase({{kU8, kU8}, {kPlanar, kYvu}}, [&](const TestImage& src, ImageFormat dst) {
    for (const Sharpening how : kSharpenings) {
      SCOPED_TRACE(how.gain);
      check(src, dst, sharpenWith(how), [&](const Grid& in) { return sharpened(in, how, 12); });
    }
  });
}

TEST(AdaptiveSharpening, ChangesOnlyTheLumaBytesOfInterleavedImages) {
  Random random;
  EveryExecutor executors;
  for (ImageFormat format = RAV_FORMAT_YUV422_YUYV; format <= RAV_FORMAT_YUV422_UVYY; ++format) {
    const std::string order = Image_getImageFormatStr(format) + std::strlen("YUV422_");
    // The letters after the prefix give the byte order, so the places of the two Ys are read from
    // the name.
    const int lumaBytes[] = {int(order.find('Y')), int(order.rfind('Y'))};
    // Two pixels share four bytes: with the Ys at 0 and 2, pixel 5 is byte 8 + 2 = 10.
    const auto byteOf = [&](int x) { return x / 2 * 4 + lumaBytes[x % 2]; };
    for (const Size size : {Size{1, 1}, {15, 8}, {22, 3}, {287, 4}}) {
      SCOPED_TRACE(testing::Message() << order << ", " << size);
      const TestImage src = TestImage::random(size.width, size.height, format, random);
      // Starting from the source makes a changed chroma byte fail the comparison.
      TestImage expected = src;
      const Grid luma(size, [&](int x, int y) { return src.at(byteOf(x), y); });
      // Only orders with the Ys two bytes apart have grouped columns, and their margin is 10
      // instead of 12.
      sharpened(luma, kSharpenings[0], lumaBytes[1] - lumaBytes[0] == 2 ? 10 : -1)
          .forEach([&](int x, int y, double value) { expected.at(byteOf(x), y) = value; });
      // The filter runs in place, so it must not read rows that it has already overwritten.
      executors.expect(expected, src, [](ImageProc* proc, Image* image) {
        return sharpenWith(kSharpenings[0])(proc, image, image);
      });
    }
  }
}

TEST(AdaptiveSharpening, YcycTakesEveryByteAsASample) {
  Random random;
  const TestImage src = TestImage::random(21, 9, RAV_FORMAT_YUV422_UYVY, random);
  TestImage expected(42, 9, kU8);
  // A row of 21 pixels is 42 bytes, and neighbouring bytes are blended whether they hold luma or
  // chroma. The threshold of 0 removes no detail.
  sharpened(Grid({42, 9}, [&](int x, int y) { return src.at(x, y); }), {1.5, 0.6, 2, 0}, 12)
      .forEach([&](int x, int y, double value) { expected.at(x, y) = value; });
  const Filter filter = with(ImageProc_filterAdaSharp7x7_uint8Ycyc, 1.5, 0.6, 2.0);
  EveryExecutor().expect(expected,
                         [&](ImageProc* proc, Image* dst) { return filter(proc, dst, &src); });

  TestProc proc;
  // Wrong width, wrong height, and a destination in the source's own format instead of kU8.
  for (TestImage dst :
       {TestImage(43, 9, kU8), TestImage(42, 8, kU8), TestImage(21, 9, src.format)}) {
    EXPECT_EQ(filter(proc, &dst, &src), RAV_UNSUPPORTED);
  }
  const TestImage narrow(41, 9, kU8);
  EXPECT_EQ(filter(proc, &expected, &narrow), RAV_UNSUPPORTED);
}

}  // namespace
}  // namespace qf::test
