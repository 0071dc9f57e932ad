// Bursts under hard conditions: a full arena, a long life, a neighbour, another processor.
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "quietframe/image.h"
#include "tests/engine/burst_support.h"

namespace qf::test {
namespace {

/// Three frames, close enough to be merged however small they are, with a moving object.
Burst closeBurst(int width, int height, ImageFormat format) {
  Burst burst(width, height, format, 0);
  Random random;
  for (int i = 0; i < 3; ++i) {
    // The shake follows the smaller side: 104 x 96 gives 96 / 150 = 0.64 and 1283 x 163 about
    // 1.09. The object moves 8 pixels to the right per frame, from columns 20 to 32 up to 36 to
    // 48.
    burst.take({.motion = handShake(random, width, height, std::min(width, height) / 150.0),
                .noise = 3,
                .object = {20 + 8 * i, 20, 32 + 8 * i, 32}});
  }
  return burst;
}

/// With every step that is off by default.
struct BusyInstance : Instance {
  // The settings are made in the constructor because they have to be in place before start, which
  // the tests call later.
  BusyInstance(const Image& frame, ImageFormat output, int workers)
      : Instance(frame.width, frame.height, 3, frame.format, output, workers) {
    switchAllFiltersOn();
    ravlen_Quietframe5_setAutoScaling(*this, 1);
    ravlen_Quietframe5_setMinimumSharpnessRatio(*this, 0.5);
  }
};

// A frame without a result has the status -1. That sets every bit of the combined value, so a
// single unfinished frame is enough to fail the comparison.
bool mergedAll(Instance& instance) {
  return (instance.mergeStatus(0) | instance.mergeStatus(1) | instance.mergeStatus(2)) ==
         RAV_FRAME_MERGED;
}

/// Runs a burst once for each of its allocations, with that one refused. The host gives up at every
/// other refusal, and otherwise repeats the call.
void refuseEachAllocation(const std::deque<TestImage>& frames, ImageFormat output, int method) {
  std::optional<TestImage> expected;
  // Round -1 refuses nothing and supplies the expected image. Then `allowed` counts up: if a burst
  // made 40 allocations, rounds 0 to 39 would each lose one, and round 40 would run through and
  // end the loop.
  for (int allowed = -1;; ++allowed) {
    SCOPED_TRACE(testing::Message() << "after " << allowed << " allocations");
    AllocationWatch watch;
    TestImage result(frames[0].width, frames[0].height, output);
    BusyInstance instance(frames[0], output, 2);
    ravlen_Quietframe5_setSharpnessEvaluationMethod(instance, method);
    // Armed only now, so that creating the instance and the result image is not disturbed.
    watch.failAfter(allowed);

    // The only failure accepted is a lack of memory that the watch has caused. In even rounds the
    // same call is repeated at once and must succeed, which shows that the refused one left the
    // instance usable; in odd rounds the burst is abandoned there.
    const auto succeeds = [&](auto call) {
      const RavStatus status = call();
      if (status == RAV_OK) return true;
      EXPECT_EQ(status, RAV_OUT_OF_MEMORY);
      EXPECT_TRUE(watch.hasFailed());
      if (allowed % 2 != 0) return false;
      EXPECT_EQ(call(), RAV_OK);
      return true;
    };
    bool done = succeeds([&] { return instance.start(result); });
    // Once a call was given up, `done` keeps the remaining ones from running.
    for (const Image& frame : frames) done = done && succeeds([&] { return instance.add(frame); });
    done = done && succeeds([&] { return ravlen_Quietframe5_getResult(instance); });

    if (!expected) expected.emplace(result);
    ASSERT_TRUE(!done || mergedAll(instance));
    // A burst that was completed in spite of a refusal must give the same image as the undisturbed
    // one.
    ASSERT_TRUE(done ? sameImages(result, *expected) : testing::AssertionSuccess());
    // Also checked for abandoned bursts, where finalize meets an instance stopped halfway.
    ASSERT_EQ(ravlen_Quietframe5_finalize(instance), RAV_OK);
    if (allowed >= 0 && !watch.hasFailed()) return;
  }
}

TEST(Abuse, ARefusedAllocationIsReportedAndSpoilsNeitherARepeatedCallNorFinalize) {
  refuseEachAllocation(closeBurst(104, 96, kYvu8).frames, kYvu8, RAV_SHARPNESS_OF_BEST_BLOCK);

  std::deque<TestImage> packed;
  for (const Burst burst = closeBurst(104, 96, kYuv10); const TestImage& frame : burst.frames) {
    packed.emplace_back(frame.width, frame.height, RAV_FORMAT_YUV10B_PACKED_LE_420S);
    ASSERT_EQ(Image_conv_toYuv10bPacked420Semiplanar(&packed.back(), &frame), RAV_OK);
  }
  // Packed input and a result in another format need images of their own, so this run also refuses
  // allocations that the first one does not make.
  refuseEachAllocation(packed, kYuv8, RAV_SHARPNESS_OF_WHOLE_FRAME);
}

TEST(Abuse, TwoInstancesOnTwoThreadsGiveWhatEachGivesAlone) {
  const Burst bursts[] = {closeBurst(160, 120, kYuv8), closeBurst(121, 163, kYuv10)};
  const auto merge = [](const Burst& burst) {
    TestImage result(burst.width, burst.height, burst.format);
    BusyInstance instance(burst.frames[0], burst.format, 3);
    EXPECT_EQ(instance.start(result), RAV_OK);
    EXPECT_EQ(instance.merge(burst.frames), RAV_OK);
    return result;
  };
  // Made one after the other before the second thread starts, so these are the results without a
  // neighbour.
  const TestImage alone[] = {merge(bursts[0]), merge(bursts[1])};

  // Both threads take both bursts, so they also read the same frames at the same time.
  const auto host = [&](int first) {
    // From 1 the order of the bursts is 1, 0, 1, 0, 1, and from 0 it is 0, 1, 0, 1, 0.
    for (int i = first; i < first + 5; ++i) {
      EXPECT_TRUE(sameImages(merge(bursts[i % 2]), alone[i % 2]));
    }
  };
  // The jthread joins when it is destroyed. It is declared last, so that happens before the
  // bursts, the results and the lambdas it refers to are gone.
  const std::jthread other(host, 1);
  host(0);
}

TEST(Abuse, HundredsOfBurstsRepeatTheFirstResultsInNoMoreOfTheArena) {
  const Burst burst = closeBurst(104, 96, kYuv8);
  // Between them comes one that cannot be aligned, to leave other things behind.
  Random random;
  std::deque<TestImage> noise;
  for (int i = 0; i < 3; ++i) noise.push_back(TestImage::random(104, 96, kYuv8, random));

  TestImage result(104, 96, kYuv8);
  BusyInstance instance(burst.frames[0], kYuv8, 2);
  ASSERT_EQ(instance.start(result), RAV_OK);
  ASSERT_EQ(instance.merge(burst.frames), RAV_OK);
  ASSERT_TRUE(mergedAll(instance));
  const TestImage first = result;
  // Read after one whole burst, so that whatever is allocated on first use is already included.
  const uint32_t used = Heap2_getUsedSize(instance.arena());
  const uint32_t peak = Heap2_getMaxUsedSize(instance.arena());

  for (int i = 1; i < 300; ++i) {
    // Bursts 5, 15, 25 and so on up to 295 are noise, 30 in all. The burst after each of them has
    // to give the first result again.
    const bool disturbing = i % 10 == 5;
    ASSERT_EQ(ravlen_Quietframe5_reset(instance), RAV_OK);
    ASSERT_EQ(instance.merge(disturbing ? noise : burst.frames), RAV_OK);
    // Works both ways: a noise burst must give a different image, or it would not have disturbed
    // anything.
    ASSERT_EQ(static_cast<bool>(sameImages(result, first)), !disturbing) << "burst " << i;
    // The use may fall below that of the first burst but not rise above it, so even a small leak
    // per burst shows up.
    ASSERT_LE(Heap2_getUsedSize(instance.arena()), used) << "burst " << i;
    ASSERT_LE(Heap2_getMaxUsedSize(instance.arena()), peak) << "burst " << i;
  }
}

// The frames are just wide enough to be aligned and compared at half their size.
TEST(Abuse, EveryTargetGivesTheSameBytes) {
  // Each number of workers has a checksum of its own in the table. What must agree is the result
  // for the same number on every target, not the results of different numbers.
  static constexpr int kWorkers[] = {1, 3, 8};
  struct Case {
    ImageFormat format;
    uint32_t byDefault[std::size(kWorkers)];
    uint32_t withAllFilters[std::size(kWorkers)];
  };
  constexpr Case kCases[] = {
      {kYuv8, {0xECEA1031, 0xC74C0045, 0x41B33B1C}, {0x6A58757E, 0x3942D815, 0x7A03F5A1}},
      {kYvu8, {0x71E3F471, 0x9FE28031, 0x520977A8}, {0xBFFDDFAA, 0x8E8AC88A, 0x0B6E54A0}},
      {kYuv10, {0xB2B3EE68, 0xB984DBE9, 0x749E3B64}, {0xC48117A0, 0xBA1E296E, 0x27A9D694}},
      {kYvu10, {0x0E8739E8, 0x4883D501, 0x64AA3838}, {0x2B25D4EA, 0x295D96B7, 0x868D86CF}},
  };
  for (const Case& c : kCases) {
    const Burst burst = closeBurst(1283, 163, c.format);
    TestImage result(burst.width, burst.height, c.format);
    const auto checksumOf = [&](Instance&& instance) {
      EXPECT_EQ(instance.start(result), RAV_OK);
      EXPECT_EQ(instance.merge(burst.frames), RAV_OK);
      EXPECT_TRUE(mergedAll(instance));
      return checksum(result);
    };
    // `i` advances only in the last check of the loop body, so both checks of a round read the
    // column of the same number of workers.
    for (int i = 0; const int workers : kWorkers) {
      SCOPED_TRACE(testing::Message() << "format " << c.format << ", " << workers << " workers");
      EXPECT_EQ(checksumOf({burst.width, burst.height, 3, c.format, c.format, workers}),
                c.byDefault[i]);
      // `result` only lends its size and format here; its pixels play no part in the construction.
      EXPECT_EQ(checksumOf(BusyInstance(result, c.format, workers)), c.withAllFilters[i++]);
    }
  }
}

}  // namespace
}  // namespace qf::test
