// Whole bursts through the public API.
#include <gtest/gtest.h>

#include "quietframe/image.h"
#include "tests/engine/burst_support.h"

namespace qf::test {
namespace {

// Below the 1280 columns from which QuietInstance keeps the default blur detection level, so its
// users at this size run with 0.1.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

/// With the sharpening off, so that the result can be held against the clean scene.
struct QuietInstance : Instance {
  // The frame count is read from the burst here, so every take() must come before the instance is
  // made.
  QuietInstance(const Burst& burst, ImageFormat output, int workers = 3)
      : Instance(burst.width, burst.height, static_cast<int>(burst.frames.size()), burst.format,
                 output, workers) {
    ravlen_Quietframe5_setSharpnessEnhanceLevel(*this, 0);
    // Small frames are compared at full size, where the default takes their noise for motion.
    if (burst.width < 1280) ravlen_Quietframe5_setObjBlurDetectionLevel(*this, 0.1);
  }
};

/// How much closer to the clean scene the result is than its base frame, in decibels.
double gainOf(const TestImage& result, const Burst& burst, int plane = 0) {
  // The engine picks the base itself, so it is recognised by its likeness to the result. Each
  // frame has its own motion, and the clean scene must be rendered with the base's, or
  // misalignment would count as noise.
  const int base = baseFrameOf(result, burst);
  const TestImage clean = burst.clean(base);
  // Positive when the result is closer. Six decibels mean about half the root mean square error.
  return psnr(result, clean, plane) - psnr(burst.frames[base], clean, plane);
}

// The slight blur is the lens: edges one pixel wide would lose more to the warp than noise does.
TEST(Burst, SixNoisyFramesGainEightDecibelsAndAMovingObjectLeavesNoGhost) {
  Burst burst(2048, 1536, kYuv8, 0);
  Random random;
  for (int i = 0; i < 6; ++i) {
    // The object is 160 columns wide and moves 200 per frame, so apart from the hand's shake its
    // places do not overlap: 300 to 460, then 500 to 660. A careless average would leave six faint
    // copies.
    burst.take({.motion = handShake(random, 2048, 1536, 10),
                .noise = 8,
                .blur = 1,
                .object = {300 + 200 * i, 900, 460 + 200 * i, 1060}});
  }
  TestImage result(2048, 1536, kYuv8);
  QuietInstance instance(burst, kYuv8);
  ASSERT_EQ(instance.start(result) | instance.merge(burst.frames), RAV_OK);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(instance.mergeStatus(i), RAV_FRAME_MERGED);

  const int base = baseFrameOf(result, burst);
  const TestImage clean = burst.clean(base);
  const double gain = psnr(result, clean) - psnr(burst.frames[base], clean);
  RecordProperty("gain", std::to_string(gain));
  // A plain average of six frames with equal, independent noise gains 10 * log10(6) = 7.8 dB, so
  // this asks for slightly more than averaging.
  EXPECT_GE(gain, 8);
  for (int plane : {0, 1}) {
    // The object covers under one percent of the frame, and a ghost would hardly move the overall
    // figure. Strips of 16 rows along its height, each no worse than the base frame, make it
    // visible. For chroma, psnr halves the luma rows.
    for (int y = 900; y < 1060; y += 16) {
      EXPECT_GE(psnr(result, clean, plane, y, y + 16),
                psnr(burst.frames[base], clean, plane, y, y + 16))
          << y;
    }
  }
}

TEST(Burst, BlurredAndDisplacedFramesAreLeftOut) {
  Burst burst(640, 480, kYuv8, 2, 2);
  burst.take({.noise = 2, .blur = 3});
  // Sharp, but moved by a tenth of the width, so it has to fail for its position and not for blur
  // as frame 2 does.
  burst.take({.motion = Homography::shift(64.5, 0.5), .noise = 1.5});
  TestImage result(640, 480, kYuv8);
  QuietInstance instance(burst, kYuv8);
  ravlen_Quietframe5_setMinimumSharpnessRatio(instance, 0.7);
  ASSERT_EQ(instance.start(result) | instance.merge(burst.frames), RAV_OK);
  EXPECT_EQ(instance.mergeStatus(0) | instance.mergeStatus(1), RAV_FRAME_MERGED);
  EXPECT_EQ(instance.mergeStatus(2), RAV_FRAME_TOO_BLURRED);
  EXPECT_EQ(instance.mergeStatus(3), RAV_FRAME_NOT_MERGED);
  // The burst has four frames, so index 4 is the first without a status.
  EXPECT_EQ(instance.mergeStatus(4), -1);
}

TEST(Burst, EveryFormatPairIsServedAtAnOddSize) {
  // Outputs keep the chroma order of their input and change just the depth.
  const std::pair<ImageFormat, std::vector<ImageFormat>> pairs[] = {
      {kYuv8, {kYuv8, kYuv10, RAV_FORMAT_YUV16B420_SEMIPLANAR}},
      {kYvu8, {kYvu8, kYvu10, RAV_FORMAT_YVU16B420_SEMIPLANAR}},
      {kYuv10, {kYuv10, kYuv8}},
      {kYvu10, {kYvu10, kYvu8}},
  };
  for (const auto& [input, outputs] : pairs) {
    // 321 by 243 makes both dimensions odd, so the chroma planes have to round up.
    const Burst burst(kWidth + 1, kHeight + 3, input, 3);
    for (ImageFormat output : outputs) {
      SCOPED_TRACE(testing::Message() << input << " to " << output);
      TestImage result(burst.width, burst.height, output);
      QuietInstance instance(burst, output);
      ASSERT_EQ(instance.start(result) | instance.merge(burst.frames), RAV_OK);
      // Input and output depths may differ here; psnr brings both to the 8-bit scale before
      // comparing.
      EXPECT_GT(gainOf(result, burst, 0), 2);
      EXPECT_GT(gainOf(result, burst, 1), 1);
    }
  }
}

TEST(Burst, TenPackedFramesFitTheBufferAndGiveWhatUnpackedOnesDo) {
  constexpr ImageFormat kPacked = RAV_FORMAT_YUV10B_PACKED_LE_420S;
  const Burst burst(kWidth + 1, kHeight + 1, kYuv10, 10);
  // The same frames go in packed and unpacked, so any difference in the results comes from how
  // packed input is read.
  std::deque<TestImage> packed;
  for (const TestImage& frame : burst.frames) {
    ASSERT_EQ(Image_conv_toYuv10bPacked420Semiplanar(
                  &packed.emplace_back(burst.width, burst.height, kPacked), &frame),
              RAV_OK);
  }
  for (ImageFormat output : {kYuv10, kYuv8}) {
    TestImage expected(burst.width, burst.height, output);
    TestImage result = expected;
    // A plain Instance will do, with its default filters, because the two results are compared
    // with each other and not with a clean scene.
    Instance plain(burst.width, burst.height, 10, kYuv10, output);
    Instance instance(burst.width, burst.height, 10, kPacked, output);
    ASSERT_EQ(plain.start(expected) | plain.merge(burst.frames), RAV_OK);
    ASSERT_EQ(instance.start(result) | instance.merge(packed), RAV_OK);
    EXPECT_TRUE(sameImages(result, expected));
  }
}

// The two outputs start out different, so a sample that no step writes shows as a difference.
TEST(Burst, EverySampleIsWrittenAndAResetRepeatsTheResultWithTheMostWorkersAndAllFilters) {
  for (ImageFormat format : {kYvu8, kYuv10}) {
    for (int passes : {1, 2}) {
      // Declared first, so it is destroyed last and outlives the burst, the images and the
      // instance.
      const AllocationWatch watch;
      Random random;
      const Burst burst(481, 643, format, 2);
      TestImage result(burst.width, burst.height, format);
      Instance instance(burst.width, burst.height, 2, format, format, 17);
      instance.switchAllFiltersOn();
      ravlen_Quietframe5_setChromaNoiseReductionIteration(instance, passes);
      ravlen_Quietframe5_setAutoScaling(instance, 1);
      ASSERT_EQ(instance.start(result) | instance.merge(burst.frames), RAV_OK);
      const TestImage first = result;
      for (int plane : {0, 1})
        result.generate([&](int, int) { return random.between(0, 3); }, plane);
      // There is no second start(): the instance must still write to the same result image after a
      // reset.
      ASSERT_EQ(ravlen_Quietframe5_reset(instance) | instance.merge(burst.frames), RAV_OK);
      EXPECT_TRUE(sameImages(result, first));
      // Finalized by hand so that its status is checked too.
      EXPECT_EQ(ravlen_Quietframe5_finalize(instance), RAV_OK);
    }
  }
}

TEST(Burst, AutoScalingShowsTheAreaThatAllFramesCover) {
  Burst burst(640, 480, kYuv8, 0);
  burst.take({.noise = 3});
  // A shift of 5.5 columns costs six whole ones, which leaves the 634 used below.
  burst.take({.motion = Homography::shift(5.5, 0), .noise = 2});
  TestImage result(640, 480, kYuv8);
  QuietInstance instance(burst, kYuv8);
  ravlen_Quietframe5_setAutoScaling(instance, 1);
  ravlen_Quietframe5_setMinimumSharpnessRatio(instance, 0.5);
  ASSERT_EQ(instance.start(result) | instance.merge(burst.frames), RAV_OK);

  ASSERT_EQ(instance.mergeStatus(0) | instance.mergeStatus(1), RAV_FRAME_MERGED);

  // 634 columns are common; the rows are cut in proportion, half at each end.
  const double zoom = 634.0 / 640;
  // The matrix takes a result position to the scene: column 639 lands on 639 * 0.990625 = 633, the
  // last common one. Rows lose about 4.5 of 480, hence the offset of 2. The render wants the
  // opposite direction, so it gets the inverse.
  TestImage expected(640, 480, kYuv8);
  burst.scene.render(expected, {.motion = Homography{{zoom, 0, 0, 0, zoom, 2, 0, 0, 1}}.inverse()});
  EXPECT_GT(psnr(result, expected), 28);
  // The first check alone might not tell a scaled result from an unscaled one; this one demands
  // about half the error of the view without scaling.
  EXPECT_GT(psnr(result, expected), psnr(result, burst.clean(0)) + 6);
}

TEST(Burst, ASingleFrameIsFinishedAndNeverWritten) {
  struct Case {
    int frames, framesToMerge;
    double ratio;
  };
  // Three ways to end up with one frame: a burst of one, a merge limited to one, and a sharpness
  // ratio of 1.0 that leaves no room for a less sharp second frame.
  for (const auto [frames, framesToMerge, ratio] : {Case{1, 1, 0.85}, {2, 1, 0.85}, {2, 2, 1.0}}) {
    for (int passes : {0, 2, 3}) {
      const Burst burst(kWidth, kHeight, kYuv8, frames);
      // Copied before the engine sees the frames, to prove below that it did not use them as
      // scratch space.
      const std::deque<TestImage> before = burst.frames;
      TestImage result(kWidth, kHeight, kYuv8);
      QuietInstance instance(burst, kYuv8);
      ravlen_Quietframe5_setNumberOfMergeImages(instance, framesToMerge);
      ravlen_Quietframe5_setMinimumSharpnessRatio(instance, ratio);
      ravlen_Quietframe5_setChromaNoiseReductionIteration(instance, passes);
      ravlen_Quietframe5_setChromaNoiseReductionCoeff(instance, 0.2f);
      ASSERT_EQ(instance.start(result) | instance.merge(burst.frames), RAV_OK);
      // With nothing to merge, this gain has to come from filtering within the frame.
      EXPECT_GT(gainOf(result, burst, 0), 1);
      // Without chroma passes the chroma must merely not get worse.
      EXPECT_GE(gainOf(result, burst, 1), passes > 0 ? 1 : 0);
      for (int i = 0; i < frames; ++i) EXPECT_TRUE(sameImages(burst.frames[i], before[i]));
      // The base counts as untouched when one frame was asked for, but as merged when two were and
      // the other dropped out.
      EXPECT_EQ(instance.mergeStatus(baseFrameOf(result, burst)),
                framesToMerge == 1 ? RAV_FRAME_UNTOUCHED : RAV_FRAME_MERGED);
    }
  }
}

TEST(Burst, EachSharpnessMethodPicksTheFrameThatIsSharpWhereItLooks) {
  // Frame 0 is sharp but for its top-left corner; frame 1 is sharp only there.
  Burst burst(kWidth, kHeight, kYuv8, 0);
  burst.take({});
  burst.take({.blur = 2});
  // Swaps a 64 by 64 block of luma between the frames; the chroma stays where it was.
  for (int y = 0; y < 64; ++y) {
    std::swap_ranges(&burst.frames[0].at(0, y), &burst.frames[0].at(64, y),
                     &burst.frames[1].at(0, y));
  }
  // Keeps 8 samples clear of the swapped block's edges, so the seam does not count as sharpness.
  const FaceRect face{8, 8, 56, 56};

  for (int method : {RAV_SHARPNESS_OF_WHOLE_FRAME, RAV_SHARPNESS_OF_FACE}) {
    TestImage result(kWidth, kHeight, kYuv8);
    QuietInstance instance(burst, kYuv8);
    ravlen_Quietframe5_setSharpnessEvaluationMethod(instance, method);
    // Set for both methods: the whole-frame score must not be swayed by rectangles.
    ravlen_Quietframe5_setFaceRects(instance, &face, 1);
    ASSERT_EQ(instance.start(result) | instance.merge(burst.frames), RAV_OK);
    EXPECT_EQ(instance.mergeStatus(method == RAV_SHARPNESS_OF_FACE ? 0 : 1), RAV_FRAME_TOO_BLURRED);
    // A reset drops the rectangles.
    EXPECT_EQ(ravlen_Quietframe5_reset(instance) | instance.merge(burst.frames),
              method == RAV_SHARPNESS_OF_FACE ? RAV_INVALID_ARGUMENT : RAV_OK);
  }
}

TEST(Burst, AFailedResultCallCanBeRepeated) {
  const Burst burst(kWidth, kHeight, kYuv8, 3);
  for (int method : {RAV_SHARPNESS_OF_WHOLE_FRAME, RAV_SHARPNESS_OF_BEST_BLOCK}) {
    TestImage result(kWidth, kHeight, kYuv8);
    QuietInstance instance(burst, kYuv8);
    ravlen_Quietframe5_setSharpnessEvaluationMethod(instance, method);
    // Turns the contrast filter on, so that the bad size set later has something to fail.
    ravlen_Quietframe5_setContrastStrength(instance, 200);
    ravlen_Quietframe5_setAutoScaling(instance, 1);
    ASSERT_EQ(instance.start(result) | instance.merge(burst.frames), RAV_OK);
    const TestImage expected = result;

    // First frames are missing, then a filter fails after the merge.
    ASSERT_EQ(ravlen_Quietframe5_reset(instance) | instance.add(burst.frames[0]), RAV_OK);
    EXPECT_EQ(ravlen_Quietframe5_getResult(instance), RAV_UNSUPPORTED);
    // The missing frames join the one already added; the refused call must not have discarded it.
    ASSERT_EQ(instance.add(burst.frames[1]) | instance.add(burst.frames[2]), RAV_OK);
    ravlen_Quietframe5_setContrastSize(instance, 0);
    EXPECT_EQ(ravlen_Quietframe5_getResult(instance), RAV_INVALID_ARGUMENT);
    // The expected image was made without this setter, so 30 has to act like the default size. If
    // that default changes, this number must follow.
    ravlen_Quietframe5_setContrastSize(instance, 30);
    // The merge already ran in the failed call, so merging again or filtering a half-finished
    // image would show in the comparison.
    ASSERT_EQ(ravlen_Quietframe5_getResult(instance), RAV_OK);
    EXPECT_TRUE(sameImages(result, expected));
  }
}

TEST(Burst, TheResultCallRefusesWhatTheSettersLetThrough) {
  struct Case {
    // A plain function pointer, so the lambdas below cannot capture anything.
    RavStatus (*prepare)(Quietframe5Handle*);
    RavStatus expected;
    ImageFormat format = kYuv8;
  };
  // Just 14 - 10 = 4 columns wide. It is static so that a lambda without captures can take its
  // address.
  static constexpr FaceRect kSliver{10, 10, 14, 100};
  const Case cases[] = {
      {[](auto* h) { return ravlen_Quietframe5_setMinimumSharpnessRatio(h, 1.5); }, RAV_FAILED},
      {[](auto* h) { return ravlen_Quietframe5_setSharpnessEvaluationMethod(h, 3); }, RAV_FAILED},
      {[](auto* h) { return ravlen_Quietframe5_setSharpnessEvaluationMethod(h, 1); },
       RAV_UNSUPPORTED, kYuv10},
      {[](auto* h) {
         return ravlen_Quietframe5_setSharpnessEvaluationMethod(h, 2) |
                ravlen_Quietframe5_setFaceRects(h, &kSliver, 1);
       },
       RAV_INVALID_ARGUMENT},
      {[](auto* h) { return ravlen_Quietframe5_setTexturePreservationLevel(h, 1); },
       RAV_INVALID_ARGUMENT},
      {[](auto* h) {
         return ravlen_Quietframe5_setWeakUvNrScale(h, 1) |
                ravlen_Quietframe5_setWeakUvNrIteration(h, 1);
       },
       RAV_INVALID_ARGUMENT},
  };
  for (const Case& c : cases) {
    const Burst burst(kWidth, kHeight, c.format, 2);
    TestImage result(kWidth, kHeight, c.format);
    QuietInstance instance(burst, c.format);
    // Setter and start must both succeed, otherwise the case would not show that the refusal comes
    // later.
    ASSERT_EQ(c.prepare(instance) | instance.start(result), RAV_OK);
    EXPECT_EQ(instance.merge(burst.frames), c.expected) << "case " << &c - cases;
    // A refused result must still leave an instance that can be finalized.
    EXPECT_EQ(ravlen_Quietframe5_finalize(instance), RAV_OK);
  }
}

}  // namespace
}  // namespace qf::test
