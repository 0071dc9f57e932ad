/*
 * Checks the perspective warp and the line sampler beneath it against a plain model in 64-bit
 * integers. For each plane the model finds the block that a pixel falls in, derives a Q15 source
 * position from the block's projected corners, and blends the four samples around it. The sampler
 * tests reuse that blending rule on lines they build themselves, so one rule judges both levels. A
 * ramp image checks the result against the exact projection, without the model. Results depend on
 * the worker count, because it decides where blocks begin.
 */
#include <array>
#include <cmath>

#include "imageproc2/line_sampler.h"
#include "quietframe/motion/tracker_util.h"
#include "tests/imageproc2/fixture.h"
#include "tests/support/guarded_image.h"
#include "tests/support/random.h"

namespace qf::test {
namespace {

using Matrix = std::array<double, 9>;

constexpr ImageFormat kFormats[] = {RAV_FORMAT_UINT8, RAV_FORMAT_UINT16, RAV_FORMAT_UINT88,
                                    RAV_FORMAT_YVU420_SEMIPLANAR, RAV_FORMAT_YUV10B420_SEMIPLANAR};

// Blends the four samples around a Q15 position. Outside the plane the result is 0 with no fade: a
// position of -1 already shifts to column -1.
int64_t sampled(const Grid& src, int64_t px, int64_t py) {
  const int64_t x = px >> 15;
  const int64_t y = py >> 15;
  if (px < 0 || py < 0 || x >= src.width || y >= src.height) return 0;
  // The last column and the last row lack a further neighbour, so the sample is taken whole there,
  // and the blend along the other axis is dropped as well.
  if (x == src.width - 1 || y == src.height - 1) return src(x, y);
  const auto mix = [](int64_t a, int64_t b, int64_t position) {
    // Weights run from 0 to 128. A fraction of 32640 or more rounds to 128, which takes the next
    // sample whole.
    const int64_t f = ((position & 0x7FFF) + 128) >> 8;
    return (a * (128 - f) + b * f + 64) >> 7;
  };
  // Each blend rounds, so blending along the rows first is part of the rule; the other order can
  // give another result.
  return mix(mix(src(x, y), src(x + 1, y), px), mix(src(x, y + 1), src(x + 1, y + 1), px), py);
}

/// One coordinate of the position of pixel (x, y), in the block that starts at row `top`.
int64_t position(const double* m, int axis, Size size, int top, int x, int y) {
  const auto corner = [&](int cx, int cy) {
    const double q15 = (m[3 * axis] * cx + m[3 * axis + 1] * cy + m[3 * axis + 2]) * 32768 /
                           (m[6] * cx + m[7] * cy + m[8]) +
                       0.5;
    // A zero divisor gives an infinity, which the clamp brings into 32 bits, or NaN for 0 / 0. The
    // clamp would let NaN through, and casting NaN is undefined, so it is made 0 first.
    return std::isnan(q15) ? 0
                           : static_cast<int64_t>(std::clamp<double>(q15, INT32_MIN, INT32_MAX));
  };
  const int left = x / 32 * 32;
  const int w = std::min(32, size.width - left);
  // The plane limits the block's height, but the band does not: in a plane of 45 rows, a block at
  // row 10 is measured over 32 rows even if its band ends at row 18.
  const int h = std::min(32, size.height - top);
  // Two corners can be clamped to opposite ends of the 32-bit range, as with the factor of 1e9
  // below. Their difference is then 2^32 - 1, which needs 64 bits.
  const int64_t tl = corner(left, top);
  const int64_t tr = corner(left + w, top);
  const int64_t bl = corner(left, top + h);
  // How much the step between columns changes with each row. Perspective shows up here; for an
  // affine matrix the four corners cancel to within rounding.
  const int64_t cross = (w * h / 2 + tl - tr - bl + corner(left + w, top + h)) / (w * h);
  // Whole Q15 steps are multiplied out from the top left corner. At 0.6 columns a pixel, corners
  // 32 pixels apart differ by 629146, and (16 + 629146) / 32 gives a step of 19661.
  return tl + (y - top) * ((h / 2 + bl - tl) / h) +
         (x - left) * ((w / 2 + tr - tl) / w + (y - top) * cross);
}

TestImage warped(const TestImage& src, Size size, const Matrix& matrix, int workers) {
  return modelled(src, size, [&](const Grid& grid, PlaneKind plane) {
    Mvec8Real motion{};
    std::copy(matrix.begin(), matrix.end(), motion.m);
    // Later planes can be smaller, so the motion is rescaled by their actual share of the width.
    // With an odd width that share is never exactly a half.
    if (plane.index > 0) {
      TrackerUtil_similarTransform(&motion, &motion, nullptr, 1.0 * plane.width / size.width, 0);
    }
    // Five bands for each worker, but no more than there are rows. Without workers one band
    // remains.
    const int bands = std::clamp(5 * workers, 1, plane.height);
    return Grid(plane.width, plane.height, [&](int x, int y) {
      // Finds the last band that starts at or above y. Starts are rounded up to even rows: 45 rows
      // in 5 bands start at 0, 10, 18, 28 and 36, so row 9 still belongs to the first.
      int bandTop = 0;
      for (int i = 0; i < bands; ++i) {
        if (const int start = (plane.height * i / bands + 1) & ~1; start <= y) bandTop = start;
      }
      // Blocks are counted from the top of the band and not of the plane, so the worker count
      // moves the corners, and with them the rounding.
      const int top = y - (y - bandTop) % 32;
      return sampled(grid, position(motion.m, 0, plane, top, x, y),
                     position(motion.m, 1, plane, top, x, y));
    });
  });
}

TEST(Render, EverySampleFollowsTheRuleForAnyMatrixAndWorkerCount) {
  const struct {
    Size from, to;
    Matrix matrix;
  } cases[] = {
      {{141, 45}, {141, 45}, {1.004, 0.02, -1.3, -0.025, 0.997, 2.6, 2e-5, -3e-5, 1}},
      {{140, 40}, {130, 38}, {1, 0, 0.9985, 0, 1, 0.999, 0, 0, 1}},  // Weights of 128.
      {{140, 12}, {134, 10}, {-1, 0, 137.5, 0, -1, 10.25, 0, 0, 1}},
      {{200, 20}, {98, 9}, {2, 0, 0.99, 0, 2, 0.5, 0, 0, 1}},
      {{200, 20}, {70, 9}, {2.3, 0, 0.3, 0, 1, 0.5, 0, 0, 1}},
      {{80, 80}, {70, 12}, {0.6, 0.8, 1, -0.8, 0.6, 60, 0, 0, 1}},
      {{70, 9}, {1100, 4}, {0.06, 0, 0, 0.004, 0.5, 0, 0, 0, 1}},
      {{5, 1}, {33, 33}, {0.2, 0, 0, 0, 0.04, 0, 0, 0, 1}},
      {{70, 9}, {65, 9}, {1, 0, 0, 0, 1, 0, -1.0 / 32, 0, 1}},  // Corners at infinity.
      {{70, 9}, {65, 9}, {1e9, 0, -16e9, 0, 1, 0, 0, 0, 1}},
      {{70, 9}, {33, 9}, {NAN, 0, 0, 0, 1, 0, 0, 0, 1}},
  };
  // These make 1, 5 and 15 bands, or fewer in planes with fewer rows.
  for (const int workers : {0, 1, 3}) {
    TestProc proc(workers);
    for (const auto& c : cases) {
      for (const ImageFormat format : kFormats) {
        if (workers == 1 && format != RAV_FORMAT_UINT8) continue;
        const TestImage src = noise(c.from, format);
        TestImage dst(c.to.width, c.to.height, format);
        EXPECT_EQ(ImageProc2_render(&proc, &dst, &src, c.matrix.data()), RAV_OK);
        EXPECT_TRUE(sameImages(dst, warped(src, c.to, c.matrix, workers)))
            << "case " << &c - cases << ", " << workers << " workers";
      }
    }
  }
}

TEST(Render, ARampComesOutAsTheProjectedPosition) {
  // Every destination pixel projects into the interior of the 120 x 80 source, so no zero from
  // outside enters the comparison.
  const Matrix m = {0.95, 0.03, 2.2, -0.02, 0.9, 4.1, 4e-5, 6e-5, 1};
  TestImage src(120, 80, RAV_FORMAT_UINT16);
  // Blending reproduces a linear ramp, which is why the exact projection can serve as the expected
  // value. The largest sample, 31700, fits 16 bits.
  src.generate<uint16_t>([](int x, int y) { return 200 * x + 100 * y; });
  TestImage dst(100, 70, RAV_FORMAT_UINT16);
  TestProc proc(2);
  ASSERT_EQ(ImageProc2_render(&proc, &dst, &src, m.data()), RAV_OK);
  for (int y = 0; y < dst.height; ++y) {
    for (int x = 0; x < dst.width; ++x) {
      const double value = 200 * (m[0] * x + m[1] * y + m[2]) + 100 * (m[3] * x + m[4] * y + m[5]);
      // The tolerance of 12 is 0.06 of a column. It has to cover both the weights in 128ths and
      // the even steps within a block.
      ASSERT_NEAR(dst.at<uint16_t>(x, y), value / (m[6] * x + m[7] * y + m[8]), 12);
    }
  }
}

TEST(Render, MultiplesOfTheIdentityCopyAndOtherFormatsAreRefused) {
  const Matrix identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // No motion, normalised as tracked motion is.
  const double third = 1 / std::sqrt(3.0);
  // The projection divides by the matrix's last row, so a common factor cancels and this one must
  // copy as well.
  const Matrix normalised = {third, 0, 0, 0, third, 0, 0, 0, third};
  TestProc proc(3);
  for (const ImageFormat format : {RAV_FORMAT_YUV420_SEMIPLANAR, RAV_FORMAT_YUV10B420_SEMIPLANAR}) {
    for (const Size size : {Size{150, 40}, Size{4002, 34}}) {
      for (const Matrix& matrix : {identity, normalised}) {
        const TestImage src = noise(size, format);
        TestImage dst(size.width, size.height, format);
        ASSERT_EQ(ImageProc2_render(&proc, &dst, &src, matrix.data()), RAV_OK);
        EXPECT_TRUE(sameImages(dst, src)) << size.width << " x " << size.height;
      }
    }
  }

  const TestImage src = noise({150, 40}, RAV_FORMAT_YUV420_SEMIPLANAR);
  TestImage dst(150, 40, src.format);

  TestImage pairs(8, 8, RAV_FORMAT_UINT1616);
  EXPECT_EQ(ImageProc2_render(&proc, &dst, &src, nullptr), RAV_INVALID_ARGUMENT);
  // Images that do not match are an invalid argument; a matching pair in a format that is not
  // served is unsupported.
  EXPECT_EQ(ImageProc2_render(&proc, &pairs, &src, identity.data()), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(ImageProc2_render(&proc, &pairs, &pairs, identity.data()), RAV_UNSUPPORTED);
}

/// The vectors of one sample type and channel count, on lines of every slant that they follow:
/// slight ones that keep to a pair of rows, steep ones that cross a row in every vector, and slight
/// ones whose first or last position lies within two of where the pair of rows changes. With
/// `wideOneIn`, samples are of 10 bits but one in that many is the largest, so that vectors of
/// narrow samples and vectors that meet a wide one both come up.
template <class Sample, int kChannels>
void expectSamplerFollowsTheRule(Random& random, uint32_t wideOneIn = 0) {
  // Lines that leave the interior are drawn again, until 300 lie in it.
  for (int trial = 0, tested = 0; tested < 300; ++trial) {
    // A row must hold at least one window of samples, and blending needs a pair of rows.
    const int width = random.between(kWindowSamples / kChannels, 90);
    const int height = random.between(2, 40);
    std::vector<Sample> samples(static_cast<size_t>(width * height * kChannels));
    for (Sample& sample : samples) {
      const bool narrow = wideOneIn > 0 && random.next() % wideOneIn != 0;
      sample = static_cast<Sample>(narrow ? random.next() & 1023 : random.next());
    }
    const Plane<const Sample> plane =
        packedPlane<const Sample>(samples.data(), width, height, kChannels);
    const LineSampler<Sample, kChannels> sampler(plane);

    // The kind follows the trial and not the tested count, so a line that is drawn again comes
    // back as the next kind.
    const int kind = trial % 3;
    const int count = random.between(1, 40);
    // In Q15 the slight lines advance 0.89 to 1.10 columns a pixel and less than 0.01 of a row.
    // The steep ones go up to two pixels either way on both axes.
    const WidePoint step = kind != 1
                               ? WidePoint{random.between(29000, 36000), random.between(-300, 300)}
                               : WidePoint{random.between(-2 * kQ15One, 2 * kQ15One),
                                           random.between(-2 * kQ15One, 2 * kQ15One)};
    WidePoint start{random.between(0, width * kQ15One), random.between(0, height * kQ15One)};
    if (kind == 2) {
      // The pair of rows changes in effect 128 before a whole row, since from there the fraction
      // rounds to a weight of 128. The line is placed so that its first or its last position meets
      // this edge.
      const int64_t edge =
          int64_t{random.between(0, height)} * kQ15One - 128 + random.between(-2, 2);
      start.y = random.between(0, 1) ? edge : edge - step.y * (count - 1);
    }
    const WideLine line{start, step};
    // Coordinates change evenly along a line, so its two ends bound all positions between. The
    // sampler is called only after it has accepted both.
    if (!sampler.reaches(line.at(0)) || !sampler.reaches(line.at(count - 1))) continue;
    ++tested;

    std::vector<Sample> out(static_cast<size_t>(count * kChannels));
    sampler.sample(out.data(), line.narrowed<int32_t>(), count);
    for (int c = 0; c < kChannels; ++c) {
      const Grid grid(width, height, [&](int x, int y) { return plane.row(y)[x * kChannels + c]; });
      for (int i = 0; i < count; ++i) {
        const WidePoint p = line.at(i);
        ASSERT_EQ(out[i * kChannels + c], sampled(grid, p.x, p.y))
            << "pixel " << i << " of " << count << ", channel " << c << ", " << width << " x "
            << height << ", start " << start.x << ", " << start.y << ", step " << step.x << ", "
            << step.y;
      }
    }
  }
}

/// Lines that go right up to the last column where a window fits, on a plane that ends where an
/// unreadable page begins: a read past the plane stops the test, and every sample follows the rule.
template <class Sample, int kChannels>
void expectSamplerKeepsToItsPlane(ImageFormat format) {
  for (const int width : {16, 17, 18, 31, 40, 77}) {
    const TestImage image = noise({width, 3}, format);
    const GuardedImage guarded(image);
    const Plane<const Sample> plane = packedPlane<const Sample>(
        reinterpret_cast<const Sample*>((&guarded)->plane[0]), width, 3, kChannels);
    const LineSampler<Sample, kChannels> sampler(plane);
    // The last column from which a whole window of samples still lies in the row. The columns
    // tried below fall on both sides of it.
    const int lastWindow = width - kWindowSamples / kChannels;
    for (const int count : {8, 16, 17, 24, 32, 33}) {
      for (const int stepX : {0, 1, 300, 4000, 20000, kQ15One, 2 * kQ15One}) {
        for (const int column : {lastWindow - 1, lastWindow, lastWindow + 1, lastWindow + 2}) {
          // At -128 the position belongs to the column before, but its fraction of 32640 rounds to
          // the full weight of the named column.
          for (const int fraction : {-128, 0, 100, 32000}) {
            const int64_t lastX = int64_t{column} * kQ15One + fraction;
            // The start is worked back from the end, so that the last pixel lands on lastX for
            // every step and count. The line runs between row 1 and row 2, the last row, whose end
            // is closest to the unreadable page.
            const WideLine line{{lastX - int64_t{stepX} * (count - 1), kQ15One + 5000}, {stepX, 0}};
            if (!sampler.reaches(line.at(0)) || !sampler.reaches(line.at(count - 1))) continue;
            std::vector<Sample> out(static_cast<size_t>(count * kChannels));
            sampler.sample(out.data(), line.narrowed<int32_t>(), count);
            for (int c = 0; c < kChannels; ++c) {
              const Grid grid(width, 3,
                              [&](int x, int y) { return plane.row(y)[x * kChannels + c]; });
              for (int i = 0; i < count; ++i) {
                const WidePoint p = line.at(i);
                ASSERT_EQ(out[i * kChannels + c], sampled(grid, p.x, p.y))
                    << "pixel " << i << " of " << count << ", channel " << c << ", width " << width
                    << ", step " << stepX << ", last column " << column;
              }
            }
          }
        }
      }
    }
  }
}

TEST(Render, TheLineSamplerKeepsToItsPlaneAtTheRightEdge) {
  expectSamplerKeepsToItsPlane<uint8_t, 1>(RAV_FORMAT_UINT8);
  expectSamplerKeepsToItsPlane<uint8_t, 2>(RAV_FORMAT_UINT88);
  expectSamplerKeepsToItsPlane<uint16_t, 1>(RAV_FORMAT_UINT16);
  expectSamplerKeepsToItsPlane<uint16_t, 2>(RAV_FORMAT_UINT1616);
}

TEST(Render, TheLineSamplerFollowsTheRuleOnRandomLines) {
  Random random;
  expectSamplerFollowsTheRule<uint8_t, 1>(random);
  expectSamplerFollowsTheRule<uint8_t, 2>(random);
  expectSamplerFollowsTheRule<uint16_t, 1>(random);
  expectSamplerFollowsTheRule<uint16_t, 2>(random);
  // Here about one sample in 64 is drawn from the full 16 bits and the others from 10; the calls
  // above draw every sample from the full range.
  expectSamplerFollowsTheRule<uint16_t, 1>(random, 64);
  expectSamplerFollowsTheRule<uint16_t, 2>(random, 64);
}

}  // namespace
}  // namespace qf::test
