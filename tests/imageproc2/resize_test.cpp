/*
 * Checks resizing and area shrinking against models that repeat the arithmetic pixel by pixel.
 * Most tests make noise, turn it into the expected image with a model, and run the operation
 * through the fixture, which compares the two. Which model applies depends on the sizes: block
 * averages near half the size, bilinear blending at others, and repeated halving followed by area
 * averaging for the shrinking operation. Two tests go below the image level, to the blending of
 * word rows and to the sequence of centre positions. The rest fix statuses, hand-computed weights
 * and what happens to chroma.
 */
#include <utility>

#include "imageproc2/resized_rows.h"
#include "kernels/row_walk.h"
#include "tests/imageproc2/models.h"
#include "tests/support/random.h"

namespace qf::test {
namespace {

constexpr ImageFormat kFormats[] = {RAV_FORMAT_UINT8,
                                    RAV_FORMAT_UINT16,
                                    RAV_FORMAT_INT32,
                                    RAV_FORMAT_UINT88,
                                    RAV_FORMAT_UINT1616,
                                    RAV_FORMAT_YUV420_PLANAR,
                                    RAV_FORMAT_YVU420_SEMIPLANAR,
                                    RAV_FORMAT_YUV10B420_SEMIPLANAR};

struct Scaling {
  Size from;
  Size to;
};

class Resize : public ImageProc2Test {
 protected:
  template <class Model>
  void expectModel(std::initializer_list<Scaling> cases, Model model) {
    // Each pair of sizes runs in every format, and the model is applied to the planes one by one,
    // so subsampled chroma meets sizes that the list does not show.
    for (const auto& [from, to] : cases) {
      for (const ImageFormat format : kFormats) {
        SCOPED_TRACE(testing::Message() << "from " << from.width << " x " << from.height);
        const TestImage src = noise(from, format);
        expectResult(modelled(src, to, model), [&](ImageProc2* proc, Image* dst) {
          return ImageProc2_resizeImage(proc, dst, &src);
        });
      }
    }
  }
};

TEST_F(Resize, AboutHalfTheSizeAveragesBlocks) {
  // Half may be rounded up or down, and may fall a little short: 71 columns to 34 uses columns 0
  // to 67 and leaves out the last three.
  expectModel({{{280, 12}, {140, 6}},
               {{283, 11}, {142, 6}},
               {{283, 11}, {141, 5}},
               {{71, 15}, {34, 6}},
               {{3, 3}, {2, 2}},
               {{9, 1}, {5, 1}}},
              halved);
}

TEST_F(Resize, HalvingRoundsEveryBlockSum) {
  // Block k of each pair of rows sums to k, 0 to 1020, filled greedily, so every rounding and the
  // brightest block are met over many vectors and a partial last one.
  for (const ImageFormat format : {RAV_FORMAT_UINT8, RAV_FORMAT_UINT16}) {
    // 2042 columns make 1021 blocks, one for each sum from 0 to 1020.
    TestImage src(2042, 3, format);
    const auto valueAt = [](int x, int y) {
      // The order in which the block's samples fill up: top left, top right, bottom left, bottom
      // right. Block 300 holds 255, 45, 0 and 0, and (300 + 2) >> 2 is 75.
      const int part = (x & 1) + 2 * (y & 1);
      return std::clamp((x >> 1) + 255 * (y >> 1) - 255 * part, 0, 255);
    };
    if (format == RAV_FORMAT_UINT8) src.generate(valueAt);
    if (format == RAV_FORMAT_UINT16) src.generate<uint16_t>(valueAt);
    expectResult(modelled(src, {1021, 2}, halved), [&](ImageProc2* proc, Image* dst) {
      return ImageProc2_resizeImage(proc, dst, &src);
    });
  }
}

TEST_F(Resize, OtherSizesAreBilinear) {
  // One side above half is enough for blending, as 100 x 10 to 50 x 6 shows, and so is a size far
  // below half, such as 300 x 21 to 93 x 4.
  expectModel({{{70, 6}, {141, 13}},
               {{150, 9}, {153, 8}},
               {{153, 8}, {150, 9}},
               {{140, 7}, {140, 4}},
               {{100, 10}, {51, 5}},  // One more than half.
               {{100, 10}, {50, 6}},
               {{300, 21}, {93, 4}},
               {{700, 4}, {9, 3}},
               {{2, 2}, {4, 4}},
               {{45, 5}, {90, 11}},  // Twice and four times as wide, over whole vectors.
               {{37, 3}, {148, 24}},
               {{131, 3}, {524, 7}},  // Over several vectors of bytes and a partial one.
               {{160, 12}, {40, 5}},  // A quarter as wide.
               {{68, 4}, {17, 9}},
               {{5, 3}, {333, 20}},
               {{17, 5}, {12, 2}}},
              interpolated);
}

TEST_F(Resize, NarrowSixteenBitSamplesAreBilinearToo) {
  // Samples of 10 bits leave room that quicker sums use. A sample just beyond, in row 3, and the
  // largest, in row 5, send the rows that reach them back to the wide sums after part of them is
  // done.
  for (const ImageFormat format : {RAV_FORMAT_UINT1616, RAV_FORMAT_YUV10B420_SEMIPLANAR}) {
    for (const auto& [from, to] : {Scaling{{150, 9}, {153, 8}}, Scaling{{140, 7}, {140, 4}},
                                   Scaling{{3, 5}, {3, 9}}, Scaling{{45, 5}, {90, 11}}}) {
      SCOPED_TRACE(testing::Message() << "from " << from.width << " x " << from.height);
      TestImage src(from.width, from.height, format);
      Random random(from.width);
      for (int index = 0; index < src.planeCount(); ++index) {
        src.generate<uint16_t>(
            [&](int x, int y) {
              // 1024 is the first value that needs an eleventh bit. Sources of 3 and 45 columns
              // have no column 61 and so stay narrow throughout.
              if (x == 61 && (y == 3 || y == 5)) return y == 3 ? 1024 : 65535;
              return static_cast<int>(random.next() & 1023);
            },
            index);
      }
      expectResult(modelled(src, to, interpolated), [&](ImageProc2* proc, Image* dst) {
        return ImageProc2_resizeImage(proc, dst, &src);
      });
    }
  }
}

TEST(WordPairRows, BlendAsTheirQ5ValuesAtEveryWeight) {
  // The ends of the range and the words around the sign bit meet each other in the first lanes;
  // the rest are random, over whole vectors and a partial last one.
  constexpr int kCount = 77;
  const uint16_t edges[] = {0, 65535, 65535, 0, 65535, 65534, 32767, 32768, 1, 65535};
  std::vector<uint16_t> a(kCount), b(kCount), blended(kCount);
  Random random(7);
  for (int x = 0; x < kCount; ++x) {
    a[x] = x < 10 ? edges[x] : static_cast<uint16_t>(random.next());
    b[x] = x < 10 ? edges[(x + 1) % 10] : static_cast<uint16_t>(random.next());
  }
  // Both ends count: weight 0 takes row a alone and 16384 takes row b alone.
  for (int weight = 0; weight <= 16384; ++weight) {
    blendWordsAsQ5(blended.data(), a.data(), b.data(), kCount, weight);
    for (int x = 0; x < kCount; ++x) {
      // The same rule as in the two-channel model, with the words scaled by 32 first. Cutting each
      // product loses less than 1, which the 8 makes up for: with both words 65535 and weight 1,
      // 1048496 + 63 + 8 shifted by 4 is 65535 again.
      const int64_t expected = ((32 * int64_t{a[x]} * (16384 - weight) >> 15) +
                                (32 * int64_t{b[x]} * weight >> 15) + 8) >>
                               4;
      ASSERT_EQ(blended[x], expected) << "weight " << weight << ", lane " << x;
    }
  }
}

TEST_F(Resize, EnlargingBlendsTheFirstTwoRows) {
  TestImage src(1, 4, RAV_FORMAT_UINT8);
  src.generate([](int, int y) { return 80 * y; });
  TestImage expected(1, 8, RAV_FORMAT_UINT8);
  // Row y lies at source row y / 2 - 1/4. Row 1 takes a quarter of the way from 0 to 80, which is
  // 20; the first and last rows fall beyond the source's centres and keep its edge values.
  expected.generate([](int, int y) { return std::clamp(40 * y - 20, 0, 240); });
  expectResult(expected, [&](ImageProc2* proc, Image* dst) {
    return ImageProc2_resizeImage(proc, dst, &src);
  });
}

TEST_F(Resize, CopiesAtEqualSizesAndTakesLumaAtOthers) {
  for (const ImageFormat format : {RAV_FORMAT_YUV422_PLANAR, RAV_FORMAT_YVU10B420_SEMIPLANAR}) {
    const TestImage src = noise({22, 10}, format);
    const auto resize = [&](ImageProc2* proc, Image* dst) {
      return ImageProc2_resizeImage(proc, dst, &src);
    };
    // At equal sizes all planes are copied, chroma included, although these formats are not scaled
    // as a whole.
    expectResult(src, resize);

    Image luma{};
    ASSERT_EQ(viewLuma(luma, src), RAV_OK);
    TestImage expected(15, 7, luma.format);
    // The expected image comes from the same operation on a view of the luma plane, so this
    // compares the choice of plane and not the arithmetic.
    ASSERT_EQ(ImageProc2_resizeImage(&serial, &expected, &luma), RAV_OK);
    expectResult(expected, resize);
  }
}

TEST(CentrePositions, AreThoseOfTheFormulaInTurnAndOutOfTurn) {
  // Enlarging makes the first numerators negative.
  const std::pair<int64_t, int64_t> sides[] = {
      {750, 748}, {374, 748}, {3, 65535}, {65535, 7}, {1, 1}};
  for (const auto& [from, to] : sides) {
    CentrePositions positions(from, to);
    // The sizes are captured by new names because lambdas cannot capture structured bindings
    // before C++20. The positions object is captured by reference, so all calls below share its
    // state.
    const auto expect = [&positions, from = from, to = to](int64_t y) {
      // The division truncates towards zero, also for negative numerators: from 3 to 65535, index
      // 0 gives -16383.25 and so -16383, where rounding down would give -16384.
      ASSERT_EQ(positions.at(y), (2 * y * from + from - to) * 32768 / (2 * to))
          << from << " to " << to << ", index " << y;
    };
    for (int64_t y = 0; y < to; ++y) expect(y);
    // After the full run these indices jump back and forth. The last jump, to a third, is where
    // the next loop goes on, so stepping must also work after a jump.
    for (const int64_t y : {to / 2, int64_t{0}, to - 1, to / 3}) expect(y);
    for (int64_t y = to / 3 + 1; y < to; ++y) expect(y);
  }
}

TEST_F(Resize, RefusesWhatItCannotServe) {
  // Three kinds of refusal are told apart: formats that are not served together are unsupported,
  // an empty image fails, and a side beyond the limit is an invalid argument.
  const struct {
    Scaling sizes;
    ImageFormat from, to;
    RavStatus status;
  } cases[] = {
      {{{8, 8}, {8, 8}}, RAV_FORMAT_YUV420_SEMIPLANAR, RAV_FORMAT_UINT8, RAV_UNSUPPORTED},
      {{{8, 8}, {6, 6}}, RAV_FORMAT_UINT8, RAV_FORMAT_UINT16, RAV_UNSUPPORTED},
      {{{8, 8}, {4, 4}}, RAV_FORMAT_UINT8, RAV_FORMAT_YUV420_SEMIPLANAR, RAV_UNSUPPORTED},
      {{{8, 8}, {6, 6}}, RAV_FORMAT_YUV10B420_SEMIPLANAR, RAV_FORMAT_UINT8, RAV_UNSUPPORTED},
      {{{8, 8}, {6, 6}}, RAV_FORMAT_RGB888, RAV_FORMAT_RGB888, RAV_UNSUPPORTED},
      {{{0, 8}, {6, 6}}, RAV_FORMAT_UINT8, RAV_FORMAT_UINT8, RAV_FAILED},
      {{{8, 8}, {6, 0}}, RAV_FORMAT_UINT8, RAV_FORMAT_UINT8, RAV_FAILED},
      {{{65536, 1}, {6, 1}}, RAV_FORMAT_UINT8, RAV_FORMAT_UINT8, RAV_INVALID_ARGUMENT},
      {{{1, 1}, {32769, 1}}, RAV_FORMAT_UINT8, RAV_FORMAT_UINT8, RAV_INVALID_ARGUMENT},
  };
  for (const auto& [sizes, from, to, status] : cases) {
    const TestImage src = noise(sizes.from, from);
    TestImage dst(sizes.to.width, sizes.to.height, to);
    const TestImage before = dst;
    EXPECT_EQ(ImageProc2_resizeImage(&parallel, &dst, &src), status) << from << " to " << to;
    // A refusal must come before the first write, so the destination is compared with its copy.
    EXPECT_TRUE(sameImages(dst, before));
  }
}

/// One axis of area averaging; `at(k)` is sample k of the source line.
template <class At>
int64_t areaMean(int64_t from, int64_t to, int64_t start, int index, At at) {
  // The length in Q15 that one result covers, at most two samples here. With the fraction of its
  // start it can touch three samples, which is why there are three weights.
  const int64_t step = from * 32768 / to;
  // The share of a result that one whole sample fills, in 128ths: 96 when 40 samples become 30.
  const int64_t inverse = to * 128 / from;
  const int64_t p = start + index * step;
  const int64_t f = ((p & 0x7FFF) + 128) >> 8;
  const int64_t w0 = ((128 - f) * inverse + 64) >> 7;
  // The second sample covers what is left of the step after the first, but no more than one whole
  // sample.
  const int64_t w1 = (std::min<int64_t>((step >> 8) - 128 + f, 128) * inverse + 64) >> 7;
  // The third weight is whatever the others leave of 128, so rounding never changes the total and
  // a flat line stays flat.
  return (w0 * at(p >> 15) + w1 * at((p >> 15) + 1) + (128 - w0 - w1) * at((p >> 15) + 2) + 64) >>
         7;
}

Grid areaAveraged(const Grid& src, const PlaneKind& to) {
  // Halving can take one side below its target while the other still needs it: 20 x 50 halved
  // twice is 5 x 13, for a target of 19 x 9. That side is left alone here and enlarged at the end.
  const int width = std::min(to.width, src.width);
  const int height = std::min(to.height, src.height);
  const Grid rows(width, src.height, [&](int x, int y) {
    return areaMean(src.width, width, (src.width - width) * 32768 / (2 * width), x,
                    [&](int64_t k) { return src(k, y); });
  });
  const Grid small(width, height, [&](int x, int y) {
    // Columns start from a centred offset, but rows start at 0. The two axes therefore weigh the
    // same ratio differently and must not share a start.
    return areaMean(src.height, height, 0, y, [&](int64_t k) { return rows(x, k); });
  });
  // Where both sides already have their final size, all fractions are 0 and this changes nothing.
  return interpolated(small, to);
}

TestImage shrunk(const TestImage& src, Size to, int halvings) {
  if (halvings == 0) return modelled(src, to, areaAveraged);
  // Sides round up at every halving, so 203 becomes 102 and then 51. The model does not work out
  // the number of halvings; each case states it.
  return shrunk(modelled(src, {(src.width + 1) / 2, (src.height + 1) / 2}, halved), to,
                halvings - 1);
}

using AverageShrink = ImageProc2Test;

TEST_F(AverageShrink, HalvesAndThenAveragesAreas) {
  const struct {
    Size from, to;
    int halvings;
  } cases[] = {{{200, 12}, {133, 9}, 0}, {{200, 12}, {101, 7}, 0}, {{150, 9}, {149, 8}, 0},
               {{203, 41}, {30, 7}, 2},  {{100, 20}, {50, 8}, 1},  {{100, 20}, {40, 18}, 1},
               {{20, 50}, {19, 9}, 2},   {{9, 7}, {1, 1}, 4}};
  for (const auto& [from, to, halvings] : cases) {
    for (const ImageFormat format : kFormats) {
      // This format is served at half size only, which the last test covers.
      if (format == RAV_FORMAT_YUV10B420_SEMIPLANAR) continue;
      const TestImage src = noise(from, format);
      expectResult(shrunk(src, to, halvings), [&](ImageProc2* proc, Image* dst) {
        return ImageProc2_averageShrink(proc, dst, &src);
      });
    }
  }
}

TEST_F(AverageShrink, WeighsByTheCoveredLength) {
  TestImage src(40, 40, RAV_FORMAT_UINT16);
  TestImage dst(30, 30, RAV_FORMAT_UINT16);
  src.generate<uint16_t>([](int, int y) { return y == 3 ? 128 : y == 4 ? 12800 : 0; });
  ASSERT_EQ(ImageProc2_averageShrink(&serial, &dst, &src), RAV_OK);
  // Row 2 starts at 87380, in sample 2, with a fraction of 85. The weights are 32, 95 and 1 for
  // samples 2, 3 and 4, so 128 adds 95 and 12800 adds 100.
  EXPECT_EQ(dst.at<uint16_t>(5, 2), 95 + 100);
  // Row 3 starts at 131070, a hair before sample 4, so its fraction rounds to 128 and sample 3
  // gets no weight. Sample 4 gets 96 of 128, and 96 * 100 is 9600.
  EXPECT_EQ(dst.at<uint16_t>(5, 3), 9600);
  src.generate<uint16_t>([](int x, int) { return x == 1 ? 128 : x == 2 ? 12800 : 0; });
  ASSERT_EQ(ImageProc2_averageShrink(&serial, &dst, &src), RAV_OK);
  // Column 0 starts at the centred offset of 5461, with a fraction of 21. The weights are 80, 47
  // and 1, so the same two values now give 47 and 100.
  EXPECT_EQ(dst.at<uint16_t>(0, 5), 47 + 100);
}

TEST_F(AverageShrink, WritesChromaThatHalvingHasLost) {
  TestImage src(100, 6, RAV_FORMAT_YUV420_SEMIPLANAR);
  TestImage expected(4, 4, RAV_FORMAT_YUV420_SEMIPLANAR);
  // Any average of a flat plane is the same flat plane, so the expected image holds for any number
  // of halvings, and chroma left unwritten would show.
  for (TestImage* image : {&src, &expected}) {
    image->fill(10, 0);
    image->fill(90, 1);
  }
  expectResult(expected, [&](ImageProc2* proc, Image* dst) {
    return ImageProc2_averageShrink(proc, dst, &src);
  });
}

TEST_F(AverageShrink, ServesTenBitsAtHalfSizeOnlyAndNeedsASmallerDestination) {
  const TestImage src = noise({21, 12}, RAV_FORMAT_YUV10B420_SEMIPLANAR);
  const auto shrinkTo = [&](int width, int height, ImageFormat format) {
    TestImage dst(width, height, format);
    return ImageProc2_averageShrink(&serial, &dst, &src);
  };
  // Half of 21 columns is taken rounded up, to 11. Rounded down to 10 it is refused as
  // unsupported.
  EXPECT_EQ(shrinkTo(11, 6, src.format), RAV_OK);
  EXPECT_EQ(shrinkTo(10, 6, src.format), RAV_UNSUPPORTED);
  // A width equal to the source's does not count as smaller, even though the height shrinks.
  EXPECT_EQ(shrinkTo(21, 6, src.format), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(shrinkTo(11, 0, src.format), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(shrinkTo(11, 6, RAV_FORMAT_UINT16), RAV_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace qf::test
