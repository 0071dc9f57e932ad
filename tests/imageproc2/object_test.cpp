// The object, the arena bounds, and what all operations have in common.
#include "quietframe/foundation/threads.h"
#include "tests/imageproc2/fixture.h"

namespace qf::test {
namespace {

constexpr Size kSize{90, 100};
constexpr double kIdentity[] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

/// Each with the format and the sizes that need the most memory.
constexpr struct {
  uint32_t bit;
  ImageFormat format;
  Size to;
  // Gives every operation one signature. The lambdas fill in further arguments, such as the
  // matrix, and must capture nothing to convert to this plain pointer.
  RavStatus (*run)(ImageProc2*, Image*, const Image*);
} kOperations[] = {
    {RAV_IMAGEPROC2_RESIZE, RAV_FORMAT_UINT1616, {90, 77}, ImageProc2_resizeImage},
    {RAV_IMAGEPROC2_RESIZE, RAV_FORMAT_INT32, {89, 99}, ImageProc2_averageShrink},
    {RAV_IMAGEPROC2_RESIZE, RAV_FORMAT_UINT1616, {89, 10}, ImageProc2_averageShrink},
    {RAV_IMAGEPROC2_RENDER, RAV_FORMAT_YUV10B420_SEMIPLANAR, kSize,
     [](ImageProc2* p, Image* d, const Image* s) { return ImageProc2_render(p, d, s, kIdentity); }},
    {RAV_IMAGEPROC2_CONVOLUTION, RAV_FORMAT_UINT1616, kSize,
     [](ImageProc2* p, Image* d, const Image* s) {
       return ImageProc2_filterGaussianBlur7x7_uint1616(p, d, s, 1);
     }},
    {RAV_IMAGEPROC2_GAUSS_BLUR, RAV_FORMAT_UINT1616, kSize,
     [](ImageProc2* p, Image* d, const Image* s) { return ImageProc2_gaussBlur(p, d, s, 2); }},
    {RAV_IMAGEPROC2_PGAUSS_BLUR, RAV_FORMAT_YUV10B420_SEMIPLANAR, kSize,
     [](ImageProc2* p, Image* d, const Image* s) { return ImageProc2_pgaussBlur(p, d, s, 12); }},
    {RAV_IMAGEPROC2_BOX_BLUR, RAV_FORMAT_INT32, kSize,
     [](ImageProc2* p, Image* d, const Image* s) { return ImageProc2_boxBlur(p, d, s, 3); }},
    {0, RAV_FORMAT_YUV444_PLANAR, kSize,
     [](ImageProc2* p, Image* d, const Image* s) {
       return ImageProc2_rotateImageEx(p, d, s, 3, 1);
     }},
};

TEST(Object, RecyclingForgetsOnlyThePel) {
  TestProc proc(2);
  Env* const env = proc.env;
  // A refused construction must leave the object usable, as the init after it shows.
  EXPECT_EQ(construct_ImageProc2(&proc, nullptr), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(ImageProc2_init(&proc), RAV_OK);
  EXPECT_NE(proc.pel, nullptr);
  EXPECT_EQ(ImageProc2_recycle(&proc), RAV_OK);
  EXPECT_TRUE(proc.env == env && !proc.pel);
  EXPECT_EQ(destruct_ImageProc2(&proc), RAV_OK);
  EXPECT_EQ(proc.env, nullptr);
  for (const auto function : {ImageProc2_init, ImageProc2_recycle, destruct_ImageProc2}) {
    EXPECT_EQ(function(nullptr), RAV_INVALID_ARGUMENT);
  }
}

TEST(Operations, FitTheirBoundsAndSurviveEveryFailedAllocation) {
  // Several bounds grow with the number of processors, so the worker count comes from the same
  // call; more workers than that could need more than the bound grants.
  const int workers = std::min(Syscall_getNumberOfProcessors(nullptr), 1 + RAV_PEL_MAX_THREADS);
  for (const auto& operation : kOperations) {
    SCOPED_TRACE(&operation - kOperations);
    // The arena gets the bound for this operation's bit and no more. The row with bit 0 has to
    // manage with the 1024 bytes that a mask without known bits gives.
    TestProc proc(workers, ImageProc2_getBufferSize(kSize.width, kSize.height, operation.bit));
    const TestImage src = noise(kSize, operation.format);
    TestImage dst(operation.to.width, operation.to.height, operation.format);
    proc.arena.expectToSurviveEachFailedAllocation(
        [&] { return operation.run(&proc, &dst, &src); });
  }
}

TEST(Operations, The7x7FilterKeepsItsBoundWithManyWorkers) {
  // This bound has no processor count in it, so 16 workers must manage with what one would get.
  // Source and destination are also the same image here.
  TestProc proc(16, ImageProc2_getBufferSizeForConvolution(40, 200));
  TestImage image = noise({40, 200}, RAV_FORMAT_UINT1616);
  EXPECT_EQ(ImageProc2_filterGaussianBlur7x7_uint1616(&proc, &image, &image, 1), RAV_OK);
}

TEST(Operations, WriteNothingWithoutTheirArgumentsOrARunningPel) {
  TestProc proc(TestPel::kNotInitialised);
  for (const auto& operation : kOperations) {
    SCOPED_TRACE(&operation - kOperations);
    const TestImage src = noise(kSize, operation.format);
    TestImage dst(operation.to.width, operation.to.height, operation.format);
    const TestImage before = dst;
    Image planeless = src;
    // The last plane is cleared, so that with formats of several planes a check of the first plane
    // alone would not be enough.
    planeless.plane[src.planeCount() - 1] = nullptr;
    EXPECT_EQ(operation.run(nullptr, &dst, &src), RAV_INVALID_ARGUMENT);
    EXPECT_EQ(operation.run(&proc, nullptr, &src), RAV_INVALID_ARGUMENT);
    EXPECT_EQ(operation.run(&proc, &dst, nullptr), RAV_INVALID_ARGUMENT);
    EXPECT_EQ(operation.run(&proc, &dst, &planeless), RAV_INVALID_ARGUMENT);
    // With valid arguments a pel that is not running is no error: the call reports success and
    // writes nothing. The one comparison below then covers all five calls.
    EXPECT_EQ(operation.run(&proc, &dst, &src), RAV_OK);
    EXPECT_TRUE(sameImages(dst, before));
  }
}

TEST(Bounds, AreTheDocumentedNumbers) {
  const int p = Syscall_getNumberOfProcessors(nullptr);
  const int resize = 32 * 100 * p + 2048;
  const int gauss = 1088 + 8 * 100 * 200;
  // Each entry leaves out the 1024 bytes that the loop adds. Blurs asked for together count by the
  // larger and not by the sum: box blur needs 121024 and Gaussian blur 161088, so both need
  // 161088.
  const std::pair<uint32_t, int> bounds[] = {
      {0xFF80, 0},
      {RAV_IMAGEPROC2_BOX_BLUR, 1024 + 6 * 100 * 200},
      {RAV_IMAGEPROC2_CONVOLUTION, 640 * 100 + 1024},
      {RAV_IMAGEPROC2_FILTER_3X3, 1024 + 4 * 100 * 5 * p},
      {RAV_IMAGEPROC2_GAUSS_BLUR | RAV_IMAGEPROC2_BOX_BLUR, gauss},
      {RAV_IMAGEPROC2_PGAUSS_BLUR, 8 * 100 * 200 + std::max(resize, gauss)},
      {RAV_IMAGEPROC2_RENDER, 4 * p * 44},
      {RAV_IMAGEPROC2_RESIZE, resize + 1024 + 4 * 100 * 200}};
  for (const auto& [mask, bytes] : bounds) {
    EXPECT_EQ(ImageProc2_getBufferSize(100, 200, mask), bytes + 1024) << mask;
  }
  // At width 0 just the constant part of 32 * width * p + 2048 is left.
  EXPECT_EQ(ImageProc2_getBufferSizeForResizeImage(0, 7), 2048);
  EXPECT_EQ(ImageProc2_getBufferSizeForResizeImage(-1000, 7), 1024);
  EXPECT_EQ(ImageProc2_getBufferSizeForRender(-1, 10), -1);
  // 8 bytes for each of 4 * 10^8 pixels make 3.2 * 10^9, more than an int32_t holds.
  EXPECT_EQ(ImageProc2_getBufferSizeForGaussBlur(20000, 20000), -1);
  // Alone, the negative width gives -1; within a mask it counts as nothing and the basic 1024
  // remain. A size that overflows is different, since it turns the whole into -1.
  EXPECT_EQ(ImageProc2_getBufferSize(-1, 10, RAV_IMAGEPROC2_RENDER), 1024);

  // A bound of 2 GiB or more makes the whole so: the pyramid blur's, 16 bytes a pixel and 1088,
  // reaches it at 2^27 pixels, where the others are far below it.
  constexpr uint32_t kEngineMask = 0x74;
  // 16 * 16384 * 8191 is 2^31 - 262144, which leaves room for the two constants. One more row
  // makes the product 2^31.
  EXPECT_EQ(ImageProc2_getBufferSize(16384, 8191, kEngineMask), 16 * 16384 * 8191 + 1088 + 1024);
  EXPECT_EQ(ImageProc2_getBufferSize(16384, 8192, kEngineMask), -1);
  EXPECT_EQ(ImageProc2_getBufferSize(8192, 16384, RAV_IMAGEPROC2_PGAUSS_BLUR), -1);
  EXPECT_EQ(ImageProc2_getBufferSize(INT32_MAX, INT32_MAX, 0x5F), -1);
}

}  // namespace
}  // namespace qf::test
