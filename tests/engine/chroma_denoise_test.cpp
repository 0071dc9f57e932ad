/*
 * Compares Qframe5_denoiseC with a scalar model of its chroma passes. A Scene fills an engine by
 * hand with a guide, a threshold map and parameters and runs the real call, while modelPass works
 * one pass at a time on copies taken before that call. Source and output both serve as working
 * buffers, so both are compared afterwards. The later tests cover rows at page ends, words above
 * 1023 and refused arguments.
 */
#include <cstdlib>
#include <utility>
#include <vector>

#include "quietframe/engine/qframe5.h"
#include "tests/engine/frame_support.h"
#include "tests/support/executors.h"
#include "tests/support/guarded_image.h"

namespace qf::test {
namespace {

// Lists 21 offsets: the pixel itself, twelve on the axes and eight on the diagonals. Pass 0 uses
// distances 2, 6 and 18 along the axes, 2 and 14 diagonally. The longest distance of a pass is 18,
// 16 or 14, the reach in modelPass.
std::vector<std::pair<int, int>> offsetsOf(int pass) {
  constexpr int kAxes[3][2] = {{6, 18}, {4, 10}, {10, 6}};
  constexpr int kDiagonal[3] = {14, 16, 14};
  std::vector<std::pair<int, int>> offsets{{0, 0}};
  for (const int r : {2, kAxes[pass % 3][0], kAxes[pass % 3][1]}) {
    offsets.insert(offsets.end(), {{0, r}, {0, -r}, {r, 0}, {-r, 0}});
  }
  for (const int r : {2, kDiagonal[pass % 3]}) {
    offsets.insert(offsets.end(), {{r, r}, {r, -r}, {-r, r}, {-r, -r}});
  }
  return offsets;
}

/// An engine that holds only what the chroma denoise reads.
struct Scene {
  TestArena arena{1 << 20};
  TestPel pel{2};
  TestImage src, dst, guide, threshold;
  Qframe5 engine{};

  // engine.output points at this object's own dst, so a copied Scene would still refer to the
  // first one.
  Scene(int width, int height, ImageFormat format, Random& random, bool harsh)
      : src((harsh ? harshImage : mildImage)(width, height, format, random)),
        dst(width, height, format),
        guide((width + 1) / 2, (height + 1) / 2,
              isDeep(format) ? RAV_FORMAT_UINT16 : RAV_FORMAT_UINT8),
        threshold(guide) {
    const int max = maxSampleOf(format);
    for (int y = 0; y < guide.height; ++y) {
      for (int x = 0; x < guide.width; ++x) {
        put(threshold, x, y, 0, harsh ? max - random.between(0, 9) : random.between(0, max / 16));
        put(guide, x, y, 0, get(src, 2 * x, 2 * y));
      }
    }
    engine.env = arena;
    engine.pel = pel;
    engine.imageProc = {arena, pel};
    engine.output = &dst;
    engine.stageImage1 = guide;
    engine.thresholdMap = threshold;
    engine.param.chromaDenoiseCenterWeight = 3;
    engine.param.chromaDenoiseThresholdOffset = 5;
    engine.param.chromaNoiseReductionIteration = 1;
    engine.param.saturationLevel = 1024;
    engine.param.saturationClampRange = 2;
  }

  RavStatus run() { return Qframe5_denoiseC(&engine, &dst, &src); }

  // At level 1024 the second term vanishes and the mean comes back unchanged. Level 2048 with mean
  // 130, grey 128 and range 2 gives 2 * 130 - 126 = 134. The range must not be negative, since
  // std::clamp needs ordered bounds.
  int saturate(int mean) const {
    const int level = engine.param.saturationLevel, range = engine.param.saturationClampRange;
    const int max = maxSampleOf(src.format), grey = (max + 1) / 2;
    const int t = mean * level + (1024 - level) * (grey - std::clamp(mean - grey, -range, range));
    return std::clamp((t + 512) >> 10, 0, max);
  }

  // `to` and `from` must be different images, because neighbours already visited are still read
  // with their old values.
  void modelPass(TestImage& to, const TestImage& from, int pass) const {
    const auto offsets = offsetsOf(pass);
    const int reach = 18 - 2 * (pass % 3);
    // A plane 165 wide gives the middle columns 18 to 129 in pass 0. Narrow planes get an empty
    // middle, as at width 1, where the end is -46.
    const int middleEnd = reach + ((guide.width - 2 * reach - 16) & ~15);
    for (int y = 0; y < guide.height; ++y) {
      for (int x = 0; x < guide.width; ++x) {
        const int u = get(from, 2 * x, y, 1), v = get(from, 2 * x + 1, y, 1);
        int count = engine.param.chromaDenoiseCenterWeight;
        int sums[2] = {count * u, count * v};
        for (const auto& [dx, dy] : offsets) {
          const int px = std::clamp(x + dx, 0, guide.width - 1);
          const int py = std::clamp(y + dy, 0, guide.height - 1);
          int tolerance = get(threshold, px, py) + engine.param.chromaDenoiseThresholdOffset;
          // With threshold 255 and offset 5, a difference of 255 is rejected in the middle columns
          // but accepted near the edges, where the tolerance stays 260.
          if (!isDeep(src.format) && x >= reach && x < middleEnd) {
            tolerance = std::min(tolerance, 255);
          }
          const int nu = get(from, 2 * px, py, 1), nv = get(from, 2 * px + 1, py, 1);
          const int dg = get(guide, x, y) - get(guide, px, py);
          // A difference equal to the tolerance is rejected, so at tolerance 0 even the centre's
          // own offset adds nothing and `count` keeps the centre weight.
          if (std::max({std::abs(dg), std::abs(u - nu), std::abs(v - nv)}) >= tolerance) continue;
          sums[0] += nu;
          sums[1] += nv;
          ++count;
        }
        for (int c = 0; c < 2; ++c) {
          // The truncated reciprocal is part of the expected result: count 24 and sum 2388 give
          // 2400 * 1365 >> 15 = 99, where an exact division would give 100.
          put(to, 2 * x + c, y, 1, saturate(((sums[c] + count / 2) * (32768 / count)) >> 15));
        }
      }
    }
  }
};

TEST(ChromaDenoise, PassesAlternateBetweenTheFramesAndFollowTheModel) {
  const struct {
    int width, height;
    bool harsh;
    int passes, saturation, centreWeight, offset;
  } cases[] = {{330, 44, false, 3, 1024, 3, 5}, {331, 7, true, 1, 1024, 3, 5},
               {200, 6, true, 4, 2048, 107, 3}, {41, 41, false, 2, 0, 2, 0},
               {1, 1, true, 1, 32767, 2, 255},  {64, 8, false, 0, 500, 3, 5}};
  Random random;
  for (const ImageFormat format : {kFrame8, kFrame10}) {
    for (const auto& c : cases) {
      Scene scene(c.width, c.height, format, random, c.harsh);
      scene.engine.param.chromaNoiseReductionIteration = c.passes;
      scene.engine.param.saturationLevel = c.saturation;
      scene.engine.param.chromaDenoiseCenterWeight = c.centreWeight;
      scene.engine.param.chromaDenoiseThresholdOffset = c.offset;
      TestImage expected[] = {scene.src, scene.dst};
      // Even passes read the source and write the output, odd ones go back, so four passes leave
      // the last result in scene.src.
      for (int k = 0; k < c.passes; ++k) scene.modelPass(expected[1 - k % 2], expected[k % 2], k);
      ASSERT_EQ(scene.run(), RAV_OK);
      EXPECT_TRUE(sameImages(scene.src, expected[0])) << c.width;
      EXPECT_TRUE(sameImages(scene.dst, expected[1])) << c.width;
    }
  }
}

TEST(ChromaDenoise, TouchesNoSampleBeyondTheFramesRows) {
  // Frames whose planes end where their pages do, at widths that end the rows within a vector of
  // the middle columns, with one pass in pairs and two through the planar layout.
  Random random;
  for (const ImageFormat format : {kFrame8, kFrame10}) {
    for (const int width : {30, 34, 62, 66, 130, 170}) {
      for (const int passes : {1, 2}) {
        SCOPED_TRACE(testing::Message() << width << " wide, " << passes << " passes");
        Scene scene(width, 6, format, random, false);
        scene.engine.param.chromaNoiseReductionIteration = passes;
        TestImage expected[] = {scene.src, scene.dst};
        for (int k = 0; k < passes; ++k) scene.modelPass(expected[1 - k % 2], expected[k % 2], k);
        GuardedImage src(scene.src);
        GuardedImage dst(scene.dst);
        ASSERT_EQ(Qframe5_denoiseC(&scene.engine, &dst, &src), RAV_OK);
        EXPECT_TRUE(sameImages(*&src, expected[0]));
        EXPECT_TRUE(sameImages(*&dst, expected[1]));
      }
    }
  }
}

TEST(ChromaDenoise, WordsAbove1023GiveTheSameSamplesOnEveryTarget) {
  Random random;
  Scene scene(150, 8, kFrame10, random, true);
  // The model is not used here. The fixed checksum depends on the order of all draws from
  // `random`, including those in Scene's constructor.
  scene.src.generate<uint16_t>([&](int, int) { return random.next(); }, 1);
  scene.threshold.generate<uint16_t>([&](int, int) { return random.next(); });
  scene.engine.param.saturationLevel = 700;
  ASSERT_EQ(scene.run(), RAV_OK);
  EXPECT_EQ(checksum(scene.dst), 1345028803u);
}

TEST(ChromaDenoise, FailuresReachTheCaller) {
  Random random;
  Scene scene(20, 12, kFrame8, random, false);
  scene.engine.stageImage1 = scene.src;  // of another size than the chroma, like the engine's own
  scene.arena.expectToSurviveEachFailedAllocation([&] { return scene.run(); });

  Qframe5Param& param = scene.engine.param;
  // The first members are references, so each field has to be put back before the next is tried.
  // 32768, 1 and 256 are one step past values that the first test runs with.
  const std::pair<int32_t&, int32_t> refused[] = {{param.saturationLevel, 32768},
                                                  {param.saturationClampRange, -1},
                                                  {param.chromaDenoiseCenterWeight, 1},
                                                  {param.chromaDenoiseThresholdOffset, 256},
                                                  {scene.src.height, 10}};
  for (const auto& [field, value] : refused) {
    const int32_t good = std::exchange(field, value);
    EXPECT_EQ(scene.run(), RAV_INVALID_ARGUMENT) << value;
    field = good;
  }
  scene.dst.format = RAV_FORMAT_YUV420_PLANAR;
  EXPECT_EQ(scene.run(), RAV_UNSUPPORTED);
}

}  // namespace
}  // namespace qf::test
