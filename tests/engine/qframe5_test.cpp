// The engine's steps one by one.
#include <array>
#include <cstring>
#include <span>

#include <gtest/gtest.h>

#include "image/image_util.h"
#include "quietframe/foundation/raw_double.h"
#include "tests/engine/burst_support.h"
#include "tests/support/executors.h"

namespace qf::test {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// In these cases the working size is the frame shifted down by the reduction level, with both
// sides cut to a multiple of four: 5000 x 3750 at level 2 is 1250 x 937 and becomes 1248 x 936.
// One engine serves case after case, so init has to replace the sizes of the frame before.
TEST(Qframe5, DerivesItsSizesFromTheFrame) {
  // The frame, then the reduction level, the working size and the levels.
  const std::array<int, 6> cases[] = {{4000, 3000, 2, 1000, 748, 2}, {4608, 3456, 2, 1152, 864, 3},
                                      {1920, 1080, 1, 960, 540, 2},  {640, 480, 0, 640, 480, 2},
                                      {5000, 3750, 2, 1248, 936, 3}, {3000, 4000, 3, 372, 500, 1}};
  TestEngine engine(256 << 20);
  for (const auto& c : cases) {
    ASSERT_EQ(Qframe5_init(&engine, c[0], c[1], 1, kYuv8, nullptr), RAV_OK);
    EXPECT_EQ((std::array{engine.width, engine.height, engine.param.reductionLevel,
                          engine.workWidth, engine.workHeight, engine.numberOfLevels}),
              c);
  }
  EXPECT_EQ(Qframe5_init(&engine, 640, 480, 33, kYuv8, nullptr), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(Qframe5_init(&engine, 640, 480, 1, RAV_FORMAT_UINT8, nullptr), RAV_UNSUPPORTED);
  // The recycle runs even after a failed init, so an engine that is half set up must be able to
  // give back what it holds. Combining the two statuses lets a failure of either one show.
  engine.arena.expectToSurviveEachFailedAllocation([&] {
    const RavStatus status = Qframe5_init(&engine, 640, 480, 1, kYuv10, nullptr);
    return status | Qframe5_recycle(&engine);
  });
}

TEST(Qframe5, InterpolatesItsStrengthTables) {
  TestEngine engine;
  // The 999 in the first place is not used. The three values after it stand at the ends of three
  // equal parts of 0 to 128, and the first part is flat. Share 64 lies halfway between 64 and 32
  // and gives 48; share 44 is 1.33 past the knot at 42.67 and gives 63.
  const int32_t thresholds[] = {999, 64, 32, 16};
  ASSERT_EQ(Qframe5_setUvnrThresholdValues(&engine, thresholds, 3, kYuv8), RAV_OK);
  for (const auto& [share, value] :
       {std::pair{0, 64}, {43, 64}, {44, 63}, {64, 48}, {85, 32}, {86, 32}, {128, 16}}) {
    EXPECT_EQ(engine.thresholdTable[share], value) << share;
  }
  // Values outside the range of the format's samples are clamped, here to 0 and 1023, and not
  // refused.
  ASSERT_EQ(Qframe5_setUvnrThresholdValues(&engine, std::array{0, 5000, -5000}.data(), 2, kYvu10),
            RAV_OK);
  EXPECT_TRUE(engine.thresholdTable[0] == 1023 && engine.thresholdTable[128] == 0);

  ASSERT_EQ(Qframe5_setEpsilonValues(&engine, std::array{-1.f, 10.f, 2.f}.data(), 2), RAV_OK);
  // The last of these is finite, but 255 times 1.34e36 is about 3.42e38, above the largest float
  // of about 3.40e38.
  for (const float wrong : {NAN, INFINITY, 1.34e36f}) {
    EXPECT_EQ(Qframe5_setEpsilonValues(&engine, std::array{0.f, 1.f, wrong}.data(), 2),
              RAV_INVALID_ARGUMENT);
  }
  // The refused calls must leave the earlier scale and table in place. The table is relative to
  // the 10, which becomes 255, so the 2 becomes 51 and the middle of the falling half is (255 +
  // 51) / 2 = 153.
  EXPECT_EQ(engine.epsilonScale, 10.f * 32 / 255);
  EXPECT_TRUE(engine.epsilonTable[64] == 255 && engine.epsilonTable[96] == 153 &&
              engine.epsilonTable[128] == 51);
}

TEST(Qframe5, OrdersFramesBySharpnessAndCountsTheSharpOnes) {
  TestEngine engine;
  ASSERT_EQ(Qframe5_init(&engine, 640, 480, 5, kYuv8, nullptr), RAV_OK);
  // The limit for a sharp frame is met exactly: 850 is 85 percent of the best 1000 and counts, 849
  // does not. The 2000 belongs to a frame whose motion failed, so it does not raise the limit,
  // comes last and is reported as 0. Equal values keep the order of their slots, 0 before 3.
  std::ranges::copy(std::array{850, 1000, 849, 850, 2000}, engine.sharpness);
  engine.motionFailed[4] = 1;
  std::array<int32_t, 5> order, sharpness;
  ASSERT_EQ(Qframe5_getRecommendedOrder(&engine, order.data(), sharpness.data()), RAV_OK);
  EXPECT_EQ(order, (std::array{1, 0, 3, 2, 4}));
  EXPECT_EQ(sharpness, (std::array{1000, 850, 850, 849, 0}));
  EXPECT_EQ(engine.numberOfImagesToMerge, 3);

  Rect rect{};
  // The matrix leads from the result into the frame: x + 19.5 reaches 640 at 620.5 and y - 4.5
  // reaches 0 at 4.5, hence the bounds 620 and 4. The shift by 39 columns is too far, and its call
  // also shows that the rectangle may be null.
  const Mvec8Real near{{1, 0, 19.5, 0, 1, -4.5, 0, 0, 1}, {}};
  const Mvec8Real far{{1, 0, -39, 0, 1, 0, 0, 0, 1}, {}};
  EXPECT_EQ(Qframe5_getValidRect(&engine, &rect, &near), 1);
  EXPECT_EQ((std::array{rect.x0, rect.y0, rect.x1, rect.y1}), (std::array{0, 4, 620, 480}));
  EXPECT_EQ(Qframe5_getValidRect(&engine, nullptr, &far), 0);
}

TEST(Qframe5, TheBestBlockIsTheStillestTextureAndIsScoredAtFullSize) {
  TestEngine engine;
  ASSERT_EQ(Qframe5_init(&engine, 1280, 256, 3, kYuv8, nullptr), RAV_OK);
  engine.param.sharpnessEvaluationMethod = RAV_SHARPNESS_OF_BEST_BLOCK;
  EXPECT_EQ(Qframe5_evaluateSharpness(&engine), RAV_INVALID_STATE);

  // Two blocks have stripes: strong ones that move, and fainter ones that hold still.
  std::deque<TestImage> frames;
  for (int i = 0; i < 2; ++i) {
    frames.emplace_back(1280, 256, kYuv8).generate([=](int x, int y) {
      // Adding i swaps the dark and light stripes between the frames, so this block has the most
      // contrast but changes by 250 at each pixel. The other block changes by 1, and in its light
      // stripes alone.
      if (x / 64 == 1 && y / 64 == 0) return (x / 4 + i) % 2 * 250;
      return x / 64 == 5 && y / 64 == 2 ? x / 4 % 2 * (60 + i) : 0;
    });
  }
  // Slot 2 is filled twice but counts once, so two set images are expected. It holds frames[1],
  // and slot 0 stays empty.
  for (int slot : {2, 2, 1}) ASSERT_EQ(Qframe5_setImage(&engine, &frames[slot - 1], slot), RAV_OK);
  EXPECT_EQ(engine.numberOfSetImages, 2);
  ASSERT_EQ(Qframe5_evaluateSharpness(&engine), RAV_OK);

  ScopedImage block(engine.arena);
  int32_t expected = 0;
  // The still block begins at 5 * 64 = 320 and 2 * 64 = 128, and is cut straight from the
  // full-size frame.
  ASSERT_EQ(Image_initSubImageY(&block, &frames[1], 320, 128, 64, 64), RAV_OK);
  ASSERT_EQ(Qframe5ImageFunc_evalBlur(nullptr, &expected, &block, RawDouble_sqrt(2), 1), RAV_OK);
  EXPECT_EQ(engine.sharpness[2], expected);
}

TEST(Placement, PlansTheUsualChains) {
  struct Case {
    Qframe5PlanInput input;
    const char* chain;
  };
  const auto with =
      [](std::initializer_list<std::pair<int32_t Qframe5PlanInput::*, int32_t>> fields) {
        Qframe5PlanInput input{};
        for (const auto& [field, value] : fields) input.*field = value;
        return input;
      };
  using In = Qframe5PlanInput;
  const Case cases[] = {
      {with({}), "ooooooooo"},
      {with({{&In::sharpnessLevel, 900}}), "oosssssoo"},
      {with({{&In::hasPostMerge, 1}}), "osooooooo"},
      {with({{&In::hasPostMerge, 1}, {&In::hasPostLumaDenoise, 1}, {&In::sharpnessLevel, 1}}),
       "osossssoo"},
      {with({{&In::chromaPlane, 1}, {&In::chromaPasses, 1}}), "ssssooooo"},
      {with({{&In::chromaPlane, 1}, {&In::chromaPasses, 2}}), "oooosoooo"},
      {with({{&In::singleMerge, 1}}), "bbooooooo"},
      {with({{&In::singleMerge, 1}, {&In::chromaPlane, 1}, {&In::chromaPasses, 1}}), "bbbbooooo"},
      {with({{&In::allowOutputOverInput, 1}, {&In::sharpnessLevel, 1}}), "bbbbbbboo"},
      {with({{&In::singleMerge, 1}, {&In::chromaPlane, 1}, {&In::chromaPasses, 2}}), ""},
  };
  for (const auto& [input, expected] : cases) {
    Qframe5Plan plan;
    std::string chain;
    // The slots are read in the order of the chain, not by number, and a source of 0 to 3 becomes
    // b, x, o or s. A refused plan appends nothing, so the empty string of the last case stands
    // for a refusal. The spare image must be asked for exactly when source 3 occurs.
    if (Qframe5Util_assignImagePointers(&plan, &input) == RAV_OK) {
      for (int slot : {0, 6, 1, 7, 2, 3, 8, 4, 9}) chain += "bxos"[plan.source[slot]];
      EXPECT_EQ(plan.needsSpareImage, chain.find('s') != std::string::npos);
    }
    EXPECT_EQ(chain, expected);
  }
}

/// An engine on the calling thread, with the frames side by side as the merge wants them.
struct EngineRun : TestEngine {
  // The engine keeps a pointer to result, a member of this very object, so an EngineRun must stay
  // where it was built. The tests declare the burst ahead of the run, so it lives longer than the
  // frames taken from it.
  explicit EngineRun(const Burst& burst)
      : frames(burst.frames.begin(), burst.frames.end()),
        result(burst.width, burst.height, burst.format) {
    EXPECT_EQ(Qframe5_init(this, burst.width, burst.height, static_cast<int>(frames.size()),
                           burst.format, nullptr),
              RAV_OK);
    Qframe5_setOutput(this, &result);
    // The leading 0 is skipped, as the test of the tables shows, which leaves 12 as the one
    // threshold.
    Qframe5_setUvnrThresholdValues(this, std::array{0, 12}.data(), 1, burst.format);
  }

  // The solve needs order[0], the frame ranked first, so it has to wait for the recommended order.
  // Tests that call Qframe5_merge themselves write the sharpness and the order by hand instead.
  RavStatus merge() {
    for (int i = 0; i < numberOfImages; ++i) {
      RETURN_IF_FAILED(Qframe5_setImage(this, &frames[i], i));
    }
    RETURN_IF_FAILED(Qframe5_evaluateSharpness(this) |
                     Qframe5_getRecommendedOrder(this, order, nullptr));
    RETURN_IF_FAILED(Qframe5_solve(this, order[0]));
    return Qframe5_merge(this, frames.data(), order, numberOfImages);
  }

  RavStatus run() {
    RETURN_IF_FAILED(merge());
    return Qframe5_noiseReduction(this);
  }

  std::vector<Image> frames;
  TestImage result;
  int32_t order[RAV_MAX_IMAGES] = {};
};

Burst burstWithAMovingObject(int width, int height) {
  Burst burst(width, height, kYuv8, 0);
  for (int i = 0; i < 2; ++i) {
    // The object covers columns 40 to 100 and then 130 to 190, so its two places do not overlap.
    burst.take({.noise = 1, .object = {40 + 90 * i, 50, 100 + 90 * i, 110}});
  }
  return burst;
}

TEST(Merge, TheGhostMapBlendsItsLevelsAndSetsTheWeights) {
  const Burst burst = burstWithAMovingObject(640, 480);
  EngineRun engine(burst);
  ASSERT_EQ(engine.merge(), RAV_OK);

  ImageProc2* const proc = &engine.imageProc;
  TestImage fine(640, 480, RAV_FORMAT_UINT8), coarse(320, 240, RAV_FORMAT_UINT8),
      ghosts(640, 480, RAV_FORMAT_UINT8);
  for (TestImage* level : {&fine, &coarse}) {
    const int index = level == &coarse;
    Qframe5ImageFunc_diff(nullptr, level, &engine.framePyramidA[index],
                          &engine.framePyramidB[index]);
    level->generate([&](int x, int y) { return std::min(2 * level->at(x, y), 255); });
    // The blur goes with the height of the level, 480 / 400 = 1.2 and 240 / 400 = 0.6, and so
    // covers the same part of the picture on both.
    ImageProc2_pgaussBlur(proc, level, level, level->height / 400.0);
  }
  ImageProc2_resizeImage(proc, &ghosts, &coarse);
  // 51 and 77 add up to 128, so where both levels agree the value passes unchanged. Each pixel
  // reads its own old value alone, which makes working in place possible.
  ghosts.generate(
      [&](int x, int y) { return (51 * fine.at(x, y) + 77 * ghosts.at(x, y) + 64) >> 7; });
  ImageProc2_pgaussBlur(proc, &ghosts, &ghosts, 4.8);
  EXPECT_TRUE(sameImages(engine.ghostMap, ghosts));

  const auto weightAt = [&](int x, int y) {
    // A ghost value up to 11 gives the full weight of 128, 12 gives 121, and 23 or more gives 0.
    constexpr int kSlope[] = {128, 121, 109, 98, 87, 76, 65, 54, 43, 31, 20, 9, 0};
    return kSlope[std::clamp(ghosts.at(x, y) - 11, 0, 12)];
  };
  TestImage factors(640, 480, RAV_FORMAT_UINT8), sums(640, 480, RAV_FORMAT_UINT16);
  // The base counts 128. Against a full weight it keeps 128 * 128 / 256 = 64, half of the result,
  // and against a weight of 0 it keeps 128, the whole. The sums reach 256, which needs more than 8
  // bits.
  factors.generate([&](int x, int y) { return 128 * 128 / (128 + weightAt(x, y)); });
  sums.generate<uint16_t>([&](int x, int y) { return 128 + weightAt(x, y); });
  EXPECT_TRUE(sameImages(engine.blendFactorMap, factors));
  EXPECT_TRUE(sameImages(engine.weightSum, sums));
  // The points are the middles of the object's two places and a spot away from both. Without them
  // the comparisons above could pass on a map that shows no ghost.
  EXPECT_TRUE(weightAt(70, 80) == 0 && weightAt(160, 80) == 0 && weightAt(400, 300) == 128);

  ASSERT_EQ(Qframe5_setUvnrThresholdValues(&engine, std::array{0, 80, 20}.data(), 2, kYuv8),
            RAV_OK);
  ASSERT_EQ(Qframe5_setEpsilonValues(&engine, std::array{0.f, 100.f, 20.f}.data(), 2) |
                Qframe5_noiseReduction(&engine),
            RAV_OK);
  const auto at = [](const Image& map, int x, int y) { return planeOf<uint8_t>(map).row(y)[x]; };
  // A weight of 0 takes the start of the tables and 128 their end: threshold 80 against 20, and
  // 255 against 20 / 100 * 255 = 51.
  EXPECT_TRUE(at(engine.thresholdMap, 70, 80) == 80 && at(engine.thresholdMap, 400, 300) == 20);
  EXPECT_TRUE(at(engine.weightMap, 70, 80) == 255 && at(engine.weightMap, 400, 300) == 51);
}

TEST(Merge, SoftWeightsFallWithSharpnessAndTheNextFrameStandsInForAnExcludedBase) {
  const Burst burst(kWidth, kHeight, kYuv8, 4);
  EngineRun engine(burst);
  engine.param.softWeighting = 1;
  engine.param.objBlurDetectionLevel = 0;
  for (int i = 0; i < 4; ++i) ASSERT_EQ(Qframe5_setImage(&engine, &engine.frames[i], i), RAV_OK);
  std::ranges::copy(std::array{1000, 1000, 900, 800}, engine.sharpness);
  engine.excluded[0] = 1;
  // The four frames have the indices 0 to 3, so an order that names 4 is refused.
  EXPECT_EQ(Qframe5_merge(&engine, engine.frames.data(), std::array{0, 4}.data(), 2),
            RAV_INVALID_ARGUMENT);
  ASSERT_EQ(Qframe5_merge(&engine, engine.frames.data(), std::array{0, 1, 2, 3}.data(), 4), RAV_OK);
  // Frame 0 is excluded, so frame 1 becomes the base. Frame 2, at 900 against 1000, adds 42 of a
  // possible 128; frame 3, at 800, gets status 4 and adds nothing, which makes the sum 170.
  EXPECT_TRUE(std::ranges::equal(std::span(engine.mergeStatus, 4), std::array{1, 0, 0, 4}));
  EXPECT_EQ(planeOf<uint16_t>(engine.weightSum).row(100)[100], 128 + 42);
  EXPECT_TRUE(sameImages(engine.baseImage, burst.frames[1]));
}

// Where no further frame is added, or the first one fails, the result is the base frame.
TEST(Merge, TheResultHoldsTheBaseFrameWhenNoOtherFrameIsAddedOrOneFails) {
  const Burst burst(kWidth, kHeight, kYuv8, 3);
  // The count comes in through the user pointer, so the lambda captures nothing. The first call
  // copies and the second one fails.
  const Qframe5Callback copyOnce = [](Image* dst, const Image* src, void* calls) {
    return ++*static_cast<int*>(calls) > 1 ? RAV_FAILED : Image_copy(dst, src);
  };
  for (const bool failing : {false, true}) {
    EngineRun engine(burst);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Qframe5_setImage(&engine, &engine.frames[i], i), RAV_OK);
    std::ranges::fill(std::span(engine.sharpness, 3), 1000);
    int calls = 0;
    const Qframe5Callbacks callbacks{copyOnce, nullptr, nullptr, nullptr, nullptr};
    if (failing) {
      ASSERT_EQ(Qframe5_setCallabck(&engine, &callbacks, &calls), RAV_OK);
    } else {
      engine.excluded[1] = engine.excluded[2] = 1;
    }
    EXPECT_EQ(Qframe5_merge(&engine, engine.frames.data(), std::array{0, 1, 2}.data(), 3),
              failing ? RAV_FAILED : RAV_OK);
    // After the failure the frame concerned and the one behind it both get status 4, while
    // excluded frames get 1. The base has 0 in both runs.
    EXPECT_TRUE(std::ranges::equal(std::span(engine.mergeStatus, 3),
                                   failing ? std::array{0, 4, 4} : std::array{0, 1, 1}));
    EXPECT_TRUE(sameImages(engine.stageImage0, burst.frames[0])) << failing;
  }
}

// The first further frame blends onto the base image itself; the result is what a blend onto a
// copy of the base gives, at odd sides too, where the last chroma pair and row are not blended.
TEST(Merge, TheFirstFurtherFrameBlendsAsOntoACopyOfTheBaseAtAnySize) {
  for (const ImageFormat format : {kYuv8, kYuv10}) {
    for (const auto& [width, height] : {std::pair{321, 241}, std::pair{127, 99}}) {
      const Burst burst(width, height, format, 2);
      EngineRun engine(burst);
      ASSERT_EQ(engine.merge(), RAV_OK);
      // With one further frame, the factor map and the matrix left after the merge are those of
      // that single blend, so it can be repeated here.
      ASSERT_EQ(engine.numberOfMergedImages, 2);
      const int further = engine.order[1];
      TestArena arena{32 << 20};
      TestImage expected(width, height, format);
      expected.env = arena;
      // Blocks start anew at each band and positions are rounded per block, so a different split
      // into bands could change samples.
      ImageProc2 proc{arena, engine.imageProc.pel};  // the merge's bands
      ASSERT_EQ(Image_copy(&expected, &engine.baseImage), RAV_OK);
      ASSERT_EQ(
          Qframe5ImageFunc_renderAccum(&proc, &expected, &engine.frames[further], &engine.baseImage,
                                       &engine.blendFactorMap, engine.matrices[further].m,
                                       engine.param.texturePreservationLevel),
          RAV_OK);
      EXPECT_TRUE(sameImages(engine.stageImage0, expected)) << width << " x " << height;
    }
  }
}

TEST(Merge, CallbacksThatCopyChangeNothingWhereverTheStagesLie) {
  const Burst burst(kWidth, kHeight, kYuv8, 2);
  const Qframe5Callback copy = [](Image* dst, const Image* src, void* calls) {
    ++*static_cast<int*>(calls);
    // Source and target may overlap for memmove. With 8-bit samples and even sides, width bytes
    // hold a row of luma and also a row of chroma pairs.
    for (int k : {0, 1}) {
      for (int y = 0; y < src->height >> k; ++y) {
        std::memmove(dst->plane[k] + y * dst->pitch[k], src->plane[k] + y * src->pitch[k],
                     src->width);
      }
    }
    return RAV_OK;
  };
  for (int passes : {1, 2}) {
    EngineRun plain(burst);
    plain.param.chromaNoiseReductionIteration = passes;
    plain.param.autoScaling = passes == 2;
    ASSERT_EQ(plain.run(), RAV_OK);
    for (const auto& [callbacks, expectedCalls] :
         {std::pair{Qframe5Callbacks{copy, nullptr, nullptr, nullptr, nullptr}, 2},
          {{nullptr, copy, copy, copy, copy}, 4}}) {
      EngineRun engine(burst);
      int calls = 0;
      // param also holds the reduction level that init derives from the frame, so it is copied
      // whole between engines of the same size.
      engine.param = plain.param;
      ASSERT_EQ(Qframe5_setCallabck(&engine, &callbacks, &calls) | engine.run(), RAV_OK);
      EXPECT_EQ(calls, expectedCalls);
      EXPECT_TRUE(sameImages(engine.result, plain.result))
          << passes << " passes, " << calls << " calls";
    }
  }
}

// Without a callback or chroma pass between them, the denoised luma goes row by row into the
// sharpening; a callback that copies keeps the steps apart, and keeps the denoised luma aside.
TEST(Merge, SharpeningTheDenoisedRowsAsTheyAreMadeGivesWhatTheStepsInTurnGive) {
  const Qframe5Callback copy = [](Image* dst, const Image* src, void* denoised) {
    const int sampleBytes = layoutOf(src->format).planes[0].groupBytes;
    for (Image* to : {dst, static_cast<Image*>(denoised)}) {
      for (int k : {0, 1}) {
        // Chroma rows hold a pair for each two columns, the last of an odd width too.
        const int rowBytes = (k == 0 ? src->width : (src->width + 1) & ~1) * sampleBytes;
        // A height of 241 has 241 rows of luma and (241 + 1) >> 1 = 121 of chroma.
        for (int y = 0; y < (src->height + k) >> k; ++y) {
          std::memmove(to->plane[k] + y * to->pitch[k], src->plane[k] + y * src->pitch[k],
                       rowBytes);
        }
      }
    }
    return RAV_OK;
  };
  const Qframe5Callbacks apart{nullptr, nullptr, copy, nullptr, nullptr};
  for (const ImageFormat format : {kYuv8, kYuv10}) {
    for (const auto& [width, height] :
         {std::pair{321, 241}, std::pair{127, 99}, std::pair{1100, 67}}) {
      // On the calling thread and in bands; both forms of the strength; the result over the
      // merge and beside it, each run on frames of its own.
      for (int i = 0; i < 8; ++i) {
        // The bits of i choose the case: the lowest the workers, 0 or 3; the next the threshold, 0
        // or 3, along with the output over the input; the highest the level of 5000. Case 6 has no
        // workers, threshold 3, the output over the input and level 5000.
        TestPel pel(i % 2 * 3);
        const std::array bursts{Burst(width, height, format, 2), Burst(width, height, format, 2)};
        // The elements are built in place, without a move, so the pointer from each engine to its
        // own result stays valid.
        std::array<EngineRun, 2> runs{EngineRun(bursts[0]), EngineRun(bursts[1])};
        for (EngineRun& run : runs) {
          Qframe5_setPel(&run, pel);
          run.param.sharpnessEnhanceThreshold = i / 2 % 2 * 3;
          if (i >= 4) run.param.sharpnessEnhanceLevel = 5000;
          run.param.allowOutputOverInput = i / 2 % 2;
        }
        TestImage denoised(width, height, format);
        ASSERT_EQ(Qframe5_setCallabck(&runs[1], &apart, &denoised), RAV_OK);
        ASSERT_EQ(runs[0].run() | runs[1].run(), RAV_OK);
        EXPECT_TRUE(sameImages(runs[0].result, runs[1].result))
            << width << " x " << height << ", case " << i;
        // The denoised luma stands where the steps in turn leave it.
        const Image& kept = runs[0].stageImage1;
        const int rowBytes = width * layoutOf(format).planes[0].groupBytes;
        for (int y = 0; y < height; ++y) {
          ASSERT_EQ(std::memcmp(kept.plane[0] + y * kept.pitch[0],
                                denoised.plane[0] + y * denoised.pitch[0], rowBytes),
                    0)
              << width << " x " << height << ", case " << i << ", row " << y;
        }
      }
    }
  }
}

// Short of memory for the one pass the steps run in turn; a refusal before the denoising leaves the
// merged luma as it is.
TEST(Merge, ARefusedAllocationInTheNoiseReductionEndsAsTheStepsInTurnEnd) {
  const Burst burst(127, 99, kYuv8, 2);
  const auto sameLuma = [](const Image& a, const Image& b) {
    for (int y = 0; y < a.height; ++y) {
      if (std::memcmp(a.plane[0] + y * a.pitch[0], b.plane[0] + y * b.pitch[0], a.width) != 0) {
        return false;
      }
    }
    return true;
  };
  EngineRun reference(burst);
  ASSERT_EQ(reference.run(), RAV_OK);
  [[maybe_unused]] int stepsInTurn = 0;
  // Each round lets one more allocation through. A round may run out of memory, or succeed in
  // spite of a refusal because the steps then run in turn. The first success without a refusal
  // ends the loop.
  for (int allowed = 0;; ++allowed) {
    EngineRun engine(burst);
    ASSERT_EQ(engine.merge(), RAV_OK);
    // The merge is finished before allocations begin to fail, so this copy is what a failed noise
    // reduction must leave in the luma.
    const TestImage merged = engine.result;
    engine.arena.watch().failAfter(allowed);
    const RavStatus status = Qframe5_noiseReduction(&engine);
    const bool refused = engine.arena.watch().hasFailed();
    engine.arena.watch().stopFailing();
    if (status == RAV_OK) {
      EXPECT_TRUE(sameImages(engine.result, reference.result)) << "after " << allowed;
      EXPECT_TRUE(sameLuma(engine.stageImage1, reference.stageImage1)) << "after " << allowed;
      if (!refused) break;
      ++stepsInTurn;
    } else {
      EXPECT_EQ(status, RAV_OUT_OF_MEMORY) << "after " << allowed;
      EXPECT_TRUE(sameLuma(engine.result, merged)) << "after " << allowed;
    }
  }
#if !defined(__arm__) && !defined(__aarch64__)
  EXPECT_GT(stepsInTurn, 0);  // ARM runs the steps in turn anyway.
#endif
}

TEST(Merge, TheOutputMayBeAnyFrameWhenThatIsAllowed) {
  for (int count : {1, 3}) {
    const Burst original(kWidth, kHeight, kYuv8, count);
    for (int passes : {0, 1, 2}) {
      EngineRun plain(original);
      plain.param.chromaNoiseReductionIteration = passes;
      ASSERT_EQ(plain.run(), RAV_OK);
      // -1 leaves the output in the run's own result; other values lay it over that frame. The
      // burst is copied for each run, because such an output overwrites a frame that later runs
      // need as it was taken.
      for (int shared = -1; shared < count; ++shared) {
        const Burst burst = original;
        EngineRun engine(burst);
        engine.param = plain.param;
        engine.param.allowOutputOverInput = 1;
        if (shared >= 0) Qframe5_setOutput(&engine, &engine.frames[shared]);
        ASSERT_EQ(engine.run(), RAV_OK);
        EXPECT_TRUE(sameImages(*engine.output, plain.result))
            << count << " frames, " << passes << " passes, in " << shared;
      }
    }
  }
}

}  // namespace
}  // namespace qf::test
