#include <array>
#include <atomic>
#include <deque>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quietframe/engine/link_buffer.h"
#include "tests/engine/link_support.h"

namespace qf::test {
namespace {

TEST_F(Link, GivesWhatTheApiGivesWithTheSameSettings) {
  TestImage expected(640, 480, kYuv8);
  Instance api(640, 480, 2, kYuv8, kYuv8, 8);
  ravlen_Quietframe5_setLumaNoiseReductionTable(api, std::array{0.f, 45.f, 20.f}.data(), 2);
  ravlen_Quietframe5_setChromaNoiseReductionTable(api, std::array{0, 18, 10}.data(), 2);
  ravlen_Quietframe5_setChromaNoiseReductionIteration(api, 1);
  ravlen_Quietframe5_setWeakUvNrIteration(api, 1);
  ravlen_Quietframe5_setObjBlurDetectionLevel(api, 0.5);
  ravlen_Quietframe5_setGain(api, 110);
  ravlen_Quietframe5_setGamma(api, 95);
  ravlen_Quietframe5_setContrastStrength(api, 60);
  ravlen_Quietframe5_setSaturationLevel(api, 1100);
  ravlen_Quietframe5_setSharpnessEnhanceLevel(api, 300);
  ASSERT_EQ(api.start(expected) | api.merge(burst.frames), RAV_OK);

  testing::internal::CaptureStdout();
  EXPECT_EQ(processInOneCall(), RAV_OK);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(sameImages(result, expected));

  // Call by call, with the right gain only from the reset on.
  Quietframe5Handle handle = nullptr;
  block.gain = 50;
  ASSERT_EQ(LINK_ravlen_duskmere_initialize(&handle, &block), RAV_OK);
  EXPECT_EQ(buffer, handle);
  ASSERT_EQ(LINK_ravlen_duskmere_start(&handle, result.plane[0], result.plane[1], &block), RAV_OK);
  for (const bool gainIsRight : {false, true}) {
    ASSERT_EQ(addFramesAndGetResult(handle), RAV_OK);
    EXPECT_EQ(sameImages(result, expected), gainIsRight);
    block.gain = 110;
    ASSERT_EQ(LINK_ravlencorvellan_reset(&handle, &block), RAV_OK);
  }
  EXPECT_EQ(LINK_ravlen_duskmere_finalize(&handle), RAV_OK);
  EXPECT_EQ(buffer, nullptr);
}

TEST_F(Link, GoesOnAfterAFailureAndPrintsEachStep) {
  chromas[1] = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_EQ(processInOneCall(), RAV_INVALID_ARGUMENT | RAV_UNSUPPORTED);
  block.numberOfImages = 0;
  EXPECT_EQ(processInOneCall(), RAV_OUT_OF_MEMORY | RAV_INVALID_ARGUMENT);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "LINK_ravlen_duskmere_addImage -2147483647\n"
            "LINK_ravlen_duskmere_getResult -2147483631\n"
            "LINK_ravlen_duskmere_finalize -2147483631\n"
            "LINK_ravlen_duskmere_initialize -2147483644\n"
            "LINK_ravlen_duskmere_start -2147483643\n"
            "LINK_ravlen_duskmere_getResult -2147483643\n"
            "LINK_ravlen_duskmere_finalize -2147483643\n");
}

TEST_F(Link, AFailedFinalizeLeavesNoHandleIntoFreedMemory) {
  Quietframe5Handle handle = nullptr;
  ASSERT_EQ(LINK_ravlen_duskmere_initialize(&handle, &block), RAV_OK);
  Heap2_malloc(static_cast<Env*>(buffer), 1);  // the context begins with its arena
  EXPECT_EQ(LINK_ravlen_duskmere_finalize(&handle), RAV_INVALID_STATE);
  EXPECT_EQ(handle, nullptr);
}

// Finalizing in either order reads no freed memory and loses nothing (the sanitize build checks
// both), and the glue serves whole bursts again once both are finalized.
TEST_F(Link, ServesOneInstanceAtATime) {
  ASSERT_EQ(processInOneCall(), RAV_OK);
  const TestImage expected(result);
  // A failed initialize leaves a buffer without an instance, which the next one takes back.
  EXPECT_EQ(LINK_ravlen_duskmere_initialize(nullptr, &block), RAV_INVALID_ARGUMENT);
  EXPECT_NE(buffer, nullptr);

  for (const bool firstEndsFirst : {true, false}) {
    SCOPED_TRACE(firstEndsFirst ? "first ends first" : "second ends first");
    Quietframe5Handle first = nullptr;
    Quietframe5Handle second = nullptr;
    ASSERT_EQ(LINK_ravlen_duskmere_initialize(&first, &block), RAV_OK);
    void* const own = buffer;
    EXPECT_EQ(LINK_ravlen_duskmere_initialize(&second, &block), RAV_INVALID_STATE);
    EXPECT_EQ(LINK_ravlen_duskmere_initialize(&first, &block), RAV_INVALID_STATE);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(first, own);
    testing::internal::CaptureStdout();
    EXPECT_NE(processInOneCall(), RAV_OK);
    EXPECT_NE(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(buffer, own);

    if (firstEndsFirst) {
      EXPECT_EQ(LINK_ravlen_duskmere_finalize(&first), RAV_OK);
    }
    EXPECT_EQ(LINK_ravlen_duskmere_finalize(&second), RAV_INVALID_ARGUMENT);
    if (!firstEndsFirst) {
      EXPECT_EQ(buffer, own);
      result.fill(0, 0);
      ASSERT_EQ(LINK_ravlen_duskmere_start(&first, result.plane[0], result.plane[1], &block),
                RAV_OK);
      ASSERT_EQ(addFramesAndGetResult(first), RAV_OK);
      EXPECT_TRUE(sameImages(result, expected));
      EXPECT_EQ(LINK_ravlen_duskmere_finalize(&first), RAV_OK);
    }
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(buffer, nullptr);

    result.fill(0, 0);
    EXPECT_EQ(processInOneCall(), RAV_OK);
    EXPECT_TRUE(sameImages(result, expected));
  }
}

TEST_F(Link, RefusesAnOutputOrAFrameInTheBufferThatItTook) {
  ASSERT_EQ(processInOneCall(), RAV_OK);
  const TestImage expected(result);
  result.fill(0, 0);
  result.fill(0, 1);

  Quietframe5Handle handle = nullptr;
  ASSERT_EQ(LINK_ravlen_duskmere_initialize(&handle, &block), RAV_OK);
  auto* const own = static_cast<uint8_t*>(buffer);
  const int32_t size =
      ravlen_Quietframe5_getBufferSize(640, 480, 2, "YUV420_SEMIPLANAR", "YUV420_SEMIPLANAR");
  uint8_t* const middle = own + size / 2;
  EXPECT_EQ(LINK_ravlen_duskmere_start(&handle, middle, middle + 480 * block.pitch, &block),
            RAV_INVALID_ARGUMENT);
  ASSERT_EQ(LINK_ravlen_duskmere_start(&handle, result.plane[0], result.plane[1], &block), RAV_OK);
  EXPECT_EQ(LINK_ravlen_duskmere_addImage(&handle, lumas[0], own + size - 1, &block),
            RAV_INVALID_ARGUMENT);
  ASSERT_EQ(addFramesAndGetResult(handle), RAV_OK);
  EXPECT_TRUE(sameImages(result, expected));
  EXPECT_EQ(LINK_ravlen_duskmere_finalize(&handle), RAV_OK);
}

// A host with two cameras: bursts in one call from two threads at once take turns, and each gives
// a lone burst's bytes.
TEST_F(Link, BurstsInOneCallFromTwoThreadsEachGiveALoneBurstsBytes) {
  ASSERT_EQ(processInOneCall(), RAV_OK);
  const TestImage expected(result);
  constexpr int kBursts = 3;
  std::deque<TestImage> outputs;
  std::array<int, 2> alike{};
  std::array<RavStatus, 2> statuses{};
  testing::internal::CaptureStdout();
  {
    std::vector<std::jthread> threads;
    for (int camera = 0; camera < 2; ++camera) {
      TestImage& output = outputs.emplace_back(640, 480, kYuv8);
      threads.emplace_back([&, camera] {
        for (int i = 0; i < kBursts; ++i) {
          output.fill(0, 0);
          statuses[camera] |= processInOneCall(output);
          alike[camera] += sameImages(output, expected) ? 1 : 0;
        }
      });
    }
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(statuses, (std::array{RAV_OK, RAV_OK}));
  EXPECT_EQ(alike, (std::array{kBursts, kBursts}));
  EXPECT_EQ(buffer, nullptr);
}

// Initialize and finalize in a loop on two threads: one instance lives at a time, a refused
// thread's finalize leaves the other's buffer alone, and none is lost (the sanitize and tsan builds
// check the memory and the races).
TEST_F(Link, TwoThreadsThatInitializeAndFinalizeShareOneInstance) {
  constexpr int kRounds = 200;
  std::atomic<int> served = 0;
  std::atomic<int> refused = 0;
  std::atomic<int> wrong = 0;
  {
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < 2; ++thread) {
      threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
          Quietframe5Handle handle = nullptr;
          const RavStatus status = LINK_ravlen_duskmere_initialize(&handle, &block);
          int32_t count = 0;
          if (status == RAV_OK &&
              ravlen_Quietframe5_getNumberOfMergeImages(&handle, &count) == RAV_OK) {
            ++served;
          } else if (status == RAV_INVALID_STATE && !handle) {
            ++refused;
          } else {
            ++wrong;
          }
          const RavStatus expected = status == RAV_OK ? RAV_OK : RAV_INVALID_ARGUMENT;
          if (LINK_ravlen_duskmere_finalize(&handle) != expected || handle) ++wrong;
        }
      });
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(served + refused, 2 * kRounds);
  EXPECT_GT(served, 0);
  EXPECT_EQ(buffer, nullptr);
}

TEST(DiffTime, BorrowsASecondAndTruncates) {
  EXPECT_EQ(diff_time_interface(5, 100, 3, 999999999), 1000000);
  EXPECT_EQ(diff_time_interface(3, 0, 3, 1500), -2);
}

}  // namespace
}  // namespace qf::test
