#include <gtest/gtest.h>

#include "quietframe/engine/link_buffer.h"
#include "tests/engine/burst_support.h"

namespace qf::test {
namespace {

class Link : public testing::Test {
 protected:
  Link() {
    block.width = 640;
    block.height = 480;
    block.pitch = result.pitch[0];
    block.numberOfImages = block.numberOfMergeImages = 2;
    block.lumaNrCoeff = 0.5f;
    block.chromaNrCoeff = 2;
    block.chromaNrIteration = block.weakUvNrIteration = 1;
    block.objBlurDetectionLevel = 0.5f;
    std::ranges::copy(std::array{0.f, 90.f, 40.f}, block.lumaNrTable);
    std::ranges::copy(std::array{0, 9, 5}, block.chromaNrTable);
    block.gain = 110;
    block.gamma = 95;
    block.contrastStrength = 60;
    block.saturationLevel = 1100;
    block.sharpnessEnhanceLevel = 300;
    block.minimumSharpnessRatioPercent = 70;
    for (const Image& frame : burst.frames) {
      lumas.push_back(frame.plane[0]);
      chromas.push_back(frame.plane[1]);
    }
  }

  RavStatus processInOneCall() {
    return LINK_ravlen_duskmere_processing(lumas.data(), chromas.data(), result.plane[0],
                                           result.plane[1], &block);
  }

  /// Call by call, on a started instance.
  RavStatus addFramesAndGetResult(Quietframe5Handle& handle) {
    for (int i = 0; i < 2; ++i) {
      const RavStatus status = LINK_ravlen_duskmere_addImage(&handle, lumas[i], chromas[i], &block);
      if (status != RAV_OK) return status;
    }
    return LINK_ravlen_duskmere_getResult(&handle);
  }

  const Burst burst{640, 480, kYuv8, 2};
  TestImage result{640, 480, kYuv8};
  LinkParameters block{};
  std::vector<void*> lumas, chromas;
};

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

TEST(DiffTime, BorrowsASecondAndTruncates) {
  EXPECT_EQ(diff_time_interface(5, 100, 3, 999999999), 1000000);
  EXPECT_EQ(diff_time_interface(3, 0, 3, 1500), -2);
}

}  // namespace
}  // namespace qf::test
