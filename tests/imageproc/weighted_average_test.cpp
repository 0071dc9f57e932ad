/*
 * Checks the range-weighted averages of 8-bit images against slow models that visit the whole
 * window of every pixel. A Scene draws random images, addWindow spreads the samples of a window
 * over 17 level nodes, and denoised, averaged or nested turns those sums into a pixel with a table
 * from rangeTable. The table pointers handed on aim at entry 256, the difference 0, so that
 * negative differences index backwards. Apart from the checks on flat images and on refused
 * arguments, results must equal the model.
 */
#include "quietframe/foundation/raw_double.h"
#include "tests/imageproc/filter_model.h"

namespace qf::test {
namespace {

constexpr int kSigma = 25 * 32768;

/// The weights of the differences -256 to 256.
std::vector<float> rangeTable(double scale, bool smoothed) {
  // With the scale 4.3158e-05 the divisor is 25 * sqrt(2), about 35.36, which makes this 256 *
  // exp(-d * d / (2 * 25 * 25)); with 2^-15 it is 25 and the curve falls faster. The clamp matters
  // for the smoothed table, whose neighbours reach 272.
  const auto gaussian = [=](int d) {
    const double x = std::clamp(d, -256, 256) / (kSigma * scale);
    return float(256 * RawDouble_exp(-(x * x)));
  };
  std::vector<float> table;
  for (int d = -256; d <= 256; ++d) {
    int sum = 0;
    // Each of the 33 terms is truncated before it is added; truncating only the total would give
    // other entries.
    for (int j = -16; smoothed && j <= 16; ++j) sum += int(gaussian(d + j));
    table.push_back(smoothed ? sum : gaussian(d));
  }
  return table;
}

// The total weight and the weighted sum of source samples for each node. Level 255 touches nodes
// 15 and 16, hence 17 entries.
struct Sums {
  double weights[17] = {};
  double values[17] = {};
};

// Members are initialised in the order of declaration, so ratio has to stay ahead of radius, which
// is computed from it. The ratio counts 1/1024 of the truncated diagonal: 37 by 11 has 38, and 90
// * 38 >> 10 is a radius of 3.
struct Scene {
  Scene(Size size, int ratioQ10, Random& random)
      : src(TestImage::random(size.width, size.height, kU8, random)),
        guide(TestImage::random(size.width, size.height, kU8, random)),
        map(TestImage::random(size.width, size.height, kU8, random)),
        ratio(ratioQ10),
        radius(ratio * int(std::hypot(size.width, size.height)) >> 10) {}

  /// Adds the window at (x, y). Without a map when `mapShift` is negative.
  void addWindow(Sums& sums, const TestImage& by, int x, int y, int reach, int mapShift) const {
    // The window is lopsided: rows above the image are dropped, while rows below it count the last
    // row again. Columns are cut at both sides.
    for (int j = std::max(y - reach, 0); j <= y + reach; ++j) {
      const int row = std::min(j, src.height - 1);
      for (int i = std::max(x - reach, 0); i <= std::min(x + reach, src.width - 1); ++i) {
        const int level = by.at(i, row);
        for (const int node : {level / 16, level / 16 + 1}) {
          // Before the map is applied the two weights add up to 16: level 40 gives 8 to node 2 and
          // 8 to node 3, level 32 gives 16 to node 2 and 0 to node 3.
          const int weight =
              (16 - std::abs(level - 16 * node)) * (mapShift < 0 ? 1 : map.at(i, row) >> mapShift);
          sums.weights[node] += weight;
          sums.values[node] += weight * src.at(i, row);
        }
      }
    }
  }

  TestImage expected(const std::function<int(int x, int y)>& pixelAt) const {
    TestImage image(src.width, src.height, kU8);
    image.generate(pixelAt);
    return image;
  }

  TestImage denoised(const float* table) const {
    return expected([&](int x, int y) {
      Sums sums;
      addWindow(sums, src, x, y, radius, -1);
      // The pixel itself joins with the weight of difference 0, which keeps the divisor above
      // zero. Nodes count as level 15 * node below, although samples were sorted in steps of 16.
      float values = table[0] * src.at(x, y);
      float weights = table[0];
      for (int node = 0; node < 17; ++node) {
        const float weight = table[15 * node - src.at(x, y)] * float(sums.weights[node]);
        values += weight * (15 * node);
        weights += weight;
      }
      return int(values / weights);
    });
  }

  TestImage averaged(const float* table, bool mapped) const {
    return expected([&](int x, int y) {
      Sums sums;
      addWindow(sums, guide, x, y, radius, mapped ? 0 : -1);
      // A tiny share of the source pixel avoids 0 / 0 where no sample has any weight, as under a
      // map of zeros, and leaves the result near that pixel.
      float values = 1e-9f * src.at(x, y);
      float weights = 1e-9f;
      for (int node = 0; node < 17; ++node) {
        // Here node 1 stands for 15 and node 16 for 255, so the index stays within -255 to 255.
        const float weight = table[255 * node / 16 - guide.at(x, y)];
        if (mapped && weight <= 1e-9) continue;
        values += weight * float(sums.values[node]);
        weights += weight * float(sums.weights[node]);
      }
      // Rounded without a map, truncated with one.
      return int(values / weights + (mapped ? 0.0 : 0.5));
    });
  }

  TestImage nested(const float* table, int mapShift) const {
    return expected([&](int x, int y) {
      Sums sums;
      // Samples within half the radius are added by both windows. With a shift of 3, map values
      // below 8 count for nothing.
      for (const int reach : {radius, radius / 2}) addWindow(sums, guide, x, y, reach, mapShift);
      double values = 0.001 * src.at(x, y);
      double weights = 0.001;
      for (int node = 0; node < 17; ++node) {
        values += table[255 * node / 16 - guide.at(x, y)] * sums.values[node];
        weights += table[255 * node / 16 - guide.at(x, y)] * sums.weights[node];
      }
      return int((values + 0.5 * weights) / weights);
    });
  }

  TestImage src;
  TestImage guide;
  TestImage map;
  int ratio;
  int radius;
};

class WeightedAverage : public testing::Test {
 protected:
  /// A lone pixel, no window, a small one, and one beyond the image.
  void forEachScene(const std::function<void(const Scene&)>& body) {
    for (const auto& [size, ratio] :
         {std::pair{Size{1, 1}, 3000}, {{5, 4}, 0}, {{37, 11}, 90}, {{9, 7}, 2300}}) {
      SCOPED_TRACE(size);
      body(Scene(size, ratio, random_));
    }
  }

  Random random_;
  EveryExecutor executors_;
  const std::vector<float> plain_ = rangeTable(4.315837280273438e-05, false);
  const std::vector<float> smoothed_ = rangeTable(4.315837280273438e-05, true);
};

TEST_F(WeightedAverage, NoiseReductionAveragesTheNodeLevels) {
  forEachScene([&](const Scene& s) {
    executors_.expect(s.denoised(&smoothed_[256]), [&](ImageProc* proc, Image* dst) {
      return ImageProc_ImageUint8_noiseReduction(proc, dst, &s.src, kSigma, s.ratio);
    });
  });
  // Flat 128 falls wholly on node 8, worth 15 * 8 = 120. Level 255 puts 15/16 on node 16, worth
  // 240, and the rest on node 15, worth 225, which truncates to 239.
  const Filter filter = with(ImageProc_ImageUint8_noiseReduction, 10 * 32768, 100);
  EXPECT_EQ(filteredFlat(filter, kU8, 128)(20, 20), 120);
  EXPECT_EQ(filteredFlat(filter, kU8, 255)(20, 20), 239);
}

TEST_F(WeightedAverage, GuidedAveragesMatchTheDirectWindowInPlace) {
  forEachScene([&](const Scene& s) {
    executors_.expect(s.averaged(&plain_[256], false), s.src, [&](ImageProc* proc, Image* dst) {
      return ImageProc_ImageUint8_weightedAveraging(proc, dst, dst, &s.guide, kSigma, s.ratio);
    });
    executors_.expect(s.averaged(&plain_[256], true), s.src, [&](ImageProc* proc, Image* dst) {
      return ImageProc_ImageUint8_weightedRefAveraging(proc, dst, dst, &s.guide, &s.map, kSigma,
                                                       s.ratio);
    });
  });

  // One image is destination, source and guide at once, so a result stored too early would alter
  // the guide of later pixels.
  Scene s({37, 11}, 90, random_);
  s.guide.generate([&](int x, int y) { return s.src.at(x, y); });
  executors_.expect(s.averaged(&plain_[256], false), s.src, [&](ImageProc* proc, Image* all) {
    return ImageProc_ImageUint8_weightedAveraging(proc, all, all, all, kSigma, s.ratio);
  });
}

TEST_F(WeightedAverage, LargeWindowsOfWhiteDoNotWrap) {
  // The ratio 1024 makes the radius the diagonal, 48. Even in the top row, 48 columns by 49 rows
  // of weight 15 * 255 and value 255 add 2294082000 to node 16, more than a signed 32-bit sum
  // holds. Truncation may cost one level, hence 254 below.
  const Filter filter = [](ImageProc* proc, Image* dst, const Image* src) {
    return ImageProc_ImageUint8_weightedRefAveraging(proc, dst, src, src, src, kSigma, 1024);
  };
  filteredFlat(filter, kU8, 255, {48, 6}).forEach([](int, int, double value) {
    ASSERT_GE(value, 254);
  });
}

TEST_F(WeightedAverage, ARectangleGetsThePixelsOfTheWholeImage) {
  const Scene s({37, 21}, 90, random_);
  TestProc proc;
  const auto run = [&](int member, Image* dst, Rect rect, int radius) {
    if (member == 0) {
      return ImageProc_ImageUint8_noiseReduction_withRect(proc, dst, &rect, &s.src, radius,
                                                          &smoothed_[256]);
    }
    return member == 1 ? ImageProc_ImageUint8_weightedAveraging_withRect(
                             proc, dst, &rect, &s.src, &s.guide, radius, &plain_[256])
                       : ImageProc_ImageUint8_weightedRefAveraging_withRect(
                             proc, dst, &rect, &s.src, &s.guide, &s.map, radius, &plain_[256]);
  };
  for (const int member : {0, 1, 2}) {
    const TestImage whole =
        member == 0 ? s.denoised(&smoothed_[256]) : s.averaged(&plain_[256], member == 2);
    // One rectangle lies inside, one reaches the far corner, and one has no width, which succeeds
    // and writes nothing.
    for (const Rect r : {Rect{9, 8, 20, 13}, {2, 1, 37, 21}, {5, 5, 5, 9}}) {
      TestImage dst(37, 21, kU8);
      EXPECT_EQ(run(member, &dst, r, s.radius), RAV_OK);
      EXPECT_TRUE(sameImages(dst, s.expected([&](int x, int y) {
        return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1 ? whole.at(x, y) : TestImage::kFill;
      })));
    }
    // The destination is larger than the 37 by 21 source, so a right edge of 38 is refused for the
    // source's sake.
    TestImage dst(40, 30, kU8);
    EXPECT_EQ(run(member, &dst, {0, 0, 38, 21}, 2), RAV_INVALID_ARGUMENT);
    EXPECT_EQ(run(member, &dst, {0, -1, 5, 5}, 2), RAV_INVALID_ARGUMENT);
    EXPECT_EQ(run(member, &dst, {0, 0, 5, 5}, -1), RAV_INVALID_ARGUMENT);
    EXPECT_EQ(run(member, &dst, {0, 0, 5, 5}, INT32_MAX), RAV_OUT_OF_MEMORY);
    EXPECT_TRUE(isUntouched(dst));
  }
}

TEST_F(WeightedAverage, StandaloneAveragesCountTheInnerWindowTwice) {
  const std::vector<float> table = rangeTable(0x1p-15, true);
  TestArena arena(1 << 20);
  forEachScene([&](const Scene& s) {
    TestImage image = s.src;
    ImageUint8_weightedAverage(&image, &image, &s.guide, arena, kSigma, s.ratio);
    EXPECT_TRUE(sameImages(image, s.nested(&table[256], -1)));

    TestImage dst(s.src.width, s.src.height, kU8);
    // A sigma of 0 or a negative ratio must leave the destination as it was.
    ImageUint8_weightedAverage2(&dst, &s.src, &s.guide, &s.map, arena, 0, s.ratio);
    ImageUint8_weightedAverage2(&dst, &s.src, &s.guide, &s.map, arena, kSigma, -1024);
    EXPECT_TRUE(isUntouched(dst));
    ImageUint8_weightedAverage2(&dst, &s.src, &s.guide, &s.map, arena, kSigma, s.ratio);
    EXPECT_TRUE(sameImages(dst, s.nested(&table[256], 3)));
  });
}

}  // namespace
}  // namespace qf::test
