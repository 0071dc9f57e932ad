/*
 * Checks the life cycle of an ImageProc, the buffer sizes it asks for and the arithmetic of its
 * size functions. The size tests go through sizeFrom, which ties the returned status to whether
 * anything was written.
 */
#include <utility>

#include <gtest/gtest.h>

#include "quietframe/imageproc.h"

namespace qf::test {
namespace {

using Size = std::pair<int32_t, int32_t>;

/// What a size function writes; {-7, -7} when it fails and writes nothing.
template <class... Args>
Size sizeFrom(RavStatus (*function)(int32_t*, int32_t*, Args...), Args... args) {
  // The marker tells an untouched result from a written one, so a function that fails after
  // writing, or succeeds without writing, fails the check.
  Size size{-7, -7};
  const RavStatus status = function(&size.first, &size.second, args...);
  EXPECT_EQ(status, size == Size(-7, -7) ? RAV_FAILED : RAV_OK);
  return size;
}

TEST(Object, DestructingForgetsTheExecutorAndKeepsTheArena) {
  Env env{};
  ParallelExecutor executor{};
  // Starts with an executor set, so the null check below shows that construction clears it.
  ImageProc proc{nullptr, &executor};
  EXPECT_EQ(construct_ImageProc(&proc, &env), RAV_OK);
  EXPECT_EQ(proc.executor, nullptr);
  EXPECT_EQ(ImageProc_setParallelExecutor(&proc, &executor), RAV_OK);
  EXPECT_EQ(ImageProc_init(&proc), RAV_OK);
  ImageProc_debugDumpImage(&proc);
  EXPECT_EQ(proc.executor, &executor);
  EXPECT_EQ(destruct_ImageProc(&proc), RAV_OK);
  EXPECT_EQ(proc.executor, nullptr);
  EXPECT_EQ(proc.heap, &env);
}

TEST(Object, TheBudgetCoversTheLargerScratchAndAHalfSizeImage) {
  EXPECT_EQ(ImageProc_getBufferSize(640, 480, RAV_FORMAT_UINT8), 3859456u);
  // Halves round down: 2882 x 2161 gives 1441 x 1080.
  EXPECT_EQ(ImageProc_getBufferSize(2882, 2161, RAV_FORMAT_UINT8),
            2892u * 2161 * 4 + 1441 * 1080 + 1056256);
  EXPECT_EQ(ImageProc_getBufferSize(640, 4000, RAV_FORMAT_RGB161616),
            640u * 4000 * 6 + 44 + 1440 * 2000 + 1056256);
  // One byte a pixel and 44 more: 640 * 480 + 44. A negative width leaves just the 44.
  EXPECT_EQ(ImageProc_filterRank_getBufferSize(640, 480, RAV_FORMAT_UINT8), 307244);
  EXPECT_EQ(ImageProc_filterRank_getBufferSize(-1, 480, RAV_FORMAT_UINT8), 44);
}

TEST(Object, SizesKeepTheAspect) {
  EXPECT_EQ(sizeFrom(ImageProc_getSizeFit, 640, 480, 320, 320), Size(320, 240));
  EXPECT_EQ(sizeFrom(ImageProc_getSizeFit, 480, 640, 320, 320), Size(240, 320));
  // The box is covered rather than fitted: 640 * 320 / 480 = 426.67, cut to 426.
  EXPECT_EQ(sizeFrom(ImageProc_getSizeMax, 640, 480, 320, 320), Size(426, 320));
  EXPECT_EQ(sizeFrom(ImageProc_getSizeMax, 480, 640, 320, 320), Size(320, 426));
  EXPECT_EQ(sizeFrom(ImageProc_getSizeArea, 640, 480, 76800), Size(320, 240));
  // The area is approximate: 365 * 274 = 100010.
  EXPECT_EQ(sizeFrom(ImageProc_getSizeArea, 640, 480, 100000), Size(365, 274));
  EXPECT_EQ(sizeFrom(ImageProc_getSizeArea, 3, 2, 7), Size(4, 3));
  // Growth ends at 32 times the side, far short of the area asked for.
  EXPECT_EQ(sizeFrom(ImageProc_getSizeArea, 100, 100, 1000000000), Size(3200, 3200));
  EXPECT_EQ(sizeFrom(ImageProc_getSizeArea, 640, 480, 1), Size(1, 1));
  // The probe at scale 16 has 2^32 + 2^20 pixels, which is no hit.
  EXPECT_EQ(sizeFrom(ImageProc_getSizeArea, 4097, 4096, 1 << 20), Size(1024, 1024));
}

TEST(Object, SizesRefuseZeroAndSurviveOverflow) {
  EXPECT_EQ(sizeFrom(ImageProc_getSizeFit, 0, 480, 320, 320), Size(-7, -7));
  EXPECT_EQ(sizeFrom(ImageProc_getSizeMax, 640, 480, 320, 0), Size(-7, -7));
  EXPECT_EQ(sizeFrom(ImageProc_getSizeArea, 640, 480, 0), Size(-7, -7));
  // The quotient INT32_MIN / -1 does not fit in 32 bits, yet the call has to succeed.
  EXPECT_EQ(sizeFrom(ImageProc_getSizeFit, -1, 1, INT32_MIN, 1), Size(INT32_MIN, INT32_MIN));
}

}  // namespace
}  // namespace qf::test
