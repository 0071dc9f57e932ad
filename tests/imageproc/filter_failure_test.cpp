// What all filters do when their images, their executor or their arena fail them.
#include "tests/imageproc/filter_model.h"

namespace qf::test {
namespace {

// One filter with its parameters already bound, so that the tests can treat functions with
// different argument lists alike. The defaults fit most entries; an entry that needs a later field
// has to spell out the ones before it.
struct Member {
  const char* name;
  Filter filter;
  ImageFormat format = kU8;
  // Says whether the filter needs the executor even for an image of 20x12. If not, it must succeed
  // with an executor that runs nothing.
  bool forks = true;
  RavStatus forSmallDestination = RAV_INVALID_ARGUMENT;
};

// The source serves as all three input images, which brings the call down to one source and one
// destination.
RavStatus averageByOwnMap(ImageProc* proc, Image* dst, const Image* src) {
  return ImageProc_ImageUint8_weightedRefAveraging(proc, dst, src, src, src, 1 << 18, 50);
}

std::vector<Member> allFilters() {
  return {
      {"gaussBlur2, small", with(ImageProc_gaussBlur2, 1.0), kYuv},
      {"gaussBlur2", with(ImageProc_gaussBlur2, 3.0), kYuv},
      {"gaussBlur2, float", with(ImageProc_gaussBlur2, 1.0), kFloat},
      {"pgaussBlur", with(ImageProc_pgaussBlur, 5.0), kYuv},
      {"boxBlur", with(ImageProc_boxBlur, 3), kU8, false},
      {"boxBlur2", with(ImageProc_boxBlur2, 3), kYuv},
      {"boxSum", with(ImageProc_boxSum, 3), kU16},
      {"boxSum2", with(ImageProc_boxSum2, 3, 5), kFloat},
      {"7x7_uint8", with(ImageProc_filterGaussianBlur7x7_uint8, 1.0)},
      {"7x7_uint88", with(ImageProc_filterGaussianBlur7x7_uint88, 1.0), kU88},
      {"7x7_uint16", with(ImageProc_filterGaussianBlur7x7_uint16, 1.0), kU16},
      {"5x5_uint16", with(ImageProc_filterGaussianBlur5x5_uint16, 1.0), kU16, false},
      {"3x3_uint16", with(ImageProc_filterGaussianBlur3x3_uint16, 1.0), kU16, false},
      {"averaging", ImageProc_filterAveraging3x3},
      {"sharpen", with(ImageProc_filterSharpen, 500)},
      {"adaSharp", with(ImageProc_filterAdaSharp7x7_uint8, 1.5, 0.7, 2.0, 1), kU8, true,
       RAV_UNSUPPORTED},
      {"laplacian", ImageProc_filterLaplacian, kU8, false},
      {"laplacian, float", ImageProc_filterLaplacian, kFloat, false},
      {"max3x3", ImageProc_filterRankMax3x3},
      {"min3x3", ImageProc_filterRankMin3x3, kFloat},
      {"max5x5", ImageProc_filterRankMax5x5, kU8, false},
      {"noiseReduction", with(ImageProc_ImageUint8_noiseReduction, 1 << 18, 50)},
      {"weightedAveraging", selfGuided(ImageProc_ImageUint8_weightedAveraging, 1 << 18, 50)},
      {"weightedRefAveraging", averageByOwnMap},
      {"bilateral", selfGuided(ImageProc_CrossBilateral, 3000, 20.0)},
      {"fastBilateral", selfGuided(ImageProc_fastCrossBilateral, 3000, 20.0)},
      {"fastBilateral2", selfGuided(ImageProc_fastCrossBilateral2, 3000, 20.0)},
  };
}

TEST(Filters, RefuseImagesThatLackTheAreaAndAcceptEmptyOnes) {
  Random random;
  TestProc proc;
  for (const Member& member : allFilters()) {
    SCOPED_TRACE(member.name);
    const TestImage src = randomSamples(20, 12, member.format, random);
    // The first size lacks two columns and the second one row. Taking two columns keeps the width
    // even for kYuv.
    for (const Size size : {Size{18, 12}, {20, 11}}) {
      TestImage dst(size.width, size.height, member.format);
      EXPECT_EQ(member.filter(proc, &dst, &src), member.forSmallDestination);
      EXPECT_TRUE(isUntouched(dst));
    }
    TestImage dst(20, 12, member.format);
    // The copy shares the pixels of src and lacks only its first plane, so nothing but the null
    // pointer can cause the refusal.
    Image bare = src;
    bare.plane[0] = nullptr;
    EXPECT_EQ(member.filter(proc, &dst, &bare), RAV_INVALID_ARGUMENT);
    for (const Size size : {Size{0, 12}, {20, 0}}) {
      // An image without area has no planes either, and the same object is both source and
      // destination. A filter has to return before it looks at a plane.
      Image empty{size.width, size.height, member.format, 0, {}, {}, nullptr};
      EXPECT_EQ(member.filter(proc, &empty, &empty), RAV_OK);
    }
  }
}

TEST(Filters, ReportAnExecutorThatRunsNothing) {
  Random random;
  TestProc refusing(TestExecutor::kNotInitialised);
  TestProc stopped(TestExecutor::kOnStoppedPel);
  for (const Member& member : allFilters()) {
    SCOPED_TRACE(member.name);
    const TestImage src = randomSamples(20, 12, member.format, random);
    TestImage dst(20, 12, member.format);
    EXPECT_EQ(member.filter(refusing, &dst, &src), member.forks ? RAV_INVALID_STATE : RAV_OK);
    if (member.forks) {
      EXPECT_EQ(member.filter(stopped, &dst, &src), RAV_INVALID_STATE);
    }
    // This checks both directions: a filter that forks must not have written anything before it
    // failed, and one that does not fork must have done its work.
    EXPECT_EQ(isUntouched(dst), member.forks);
  }
}

// A failing task is left waiting in the executor while three filters run on a small image. A
// filter that joined would meet that failure itself, so success here shows that they keep to the
// calling thread.
TEST(Filters, SmallOnesDoNotJoinAnExecutorOfOneTask) {
  TestProc proc(TestExecutor::kThreads, 1);
  ParallelExecutor* executor = static_cast<ImageProc*>(proc)->executor;
  const auto failingTask = [](void*) -> RavStatus { return RAV_FAILED; };
  int argument = 0;
  ASSERT_EQ(ParallelExecutor_fork(executor, failingTask, &argument, sizeof argument), RAV_OK);
  TestImage image(20, 12, kU8);
  EXPECT_EQ(ImageProc_filterGaussianBlur7x7_uint8(proc, &image, &image, 1.0), RAV_OK);
  EXPECT_EQ(ImageProc_filterAveraging3x3(proc, &image, &image), RAV_OK);
  EXPECT_EQ(ImageProc_filterSharpen(proc, &image, &image, 500), RAV_OK);
  // The failure must still be there to collect, which shows that none of the filters took it.
  EXPECT_EQ(ParallelExecutor_join(executor), RAV_FAILED);
}

TEST(Filters, ReportEachFailedAllocationWithoutLeaking) {
  Random random;
  TestProc proc;
  for (const Member& member : allFilters()) {
    SCOPED_TRACE(member.name);
    // For kYuv this gives a chroma plane of 17 by 17 pairs, while the other formats make do with 6
    // by 6 samples.
    const int side = member.format == kYuv ? 34 : 6;
    TestImage image = randomSamples(side, side, member.format, random);
    // The image is filtered in place, so later attempts start from samples that earlier ones have
    // changed. That does no harm, as the pixels are not compared.
    proc.arena().expectToSurviveEachFailedAllocation(
        [&] { return member.filter(proc, &image, &image); });
  }
}

TEST(Filters, AcceptExactlyTheirPairsOfFormats) {
  const struct {
    Filter filter;
    // Written as destination << 8 | source and in ascending order. The loops below collect pairs
    // in that order and the lists are compared element by element, so a new pair has to go in its
    // sorted place.
    std::vector<uint32_t> pairs;
    // The status that marks a pair as refused. A pair that returns any other status counts as
    // accepted, so a wrong value here would make nearly the whole grid look accepted.
    RavStatus refusal = RAV_INVALID_ARGUMENT;
  } kCases[] = {
      {with(ImageProc_gaussBlur2, 2.0),
       {0x0202, 0x1C1C, 0x1E1E, 0x4A1C, 0x4A1E, 0x4A4A, 0x4E4E, 0x5050, 0x5151}},
      {with(ImageProc_boxBlur2, 3),
       {0x0202, 0x1C1C, 0x1E1E, 0x4A1C, 0x4A1E, 0x4A4A, 0x4B4B, 0x4E4E, 0x5050, 0x5151}},
      {with(ImageProc_boxBlur, 3), {0x1C1C, 0x1E1E, 0x4A4A, 0x4B4B, 0x4E4E, 0x5050}},
      {with(ImageProc_boxSum, 3), {0x4B4B, 0x4E4E, 0x4F02, 0x5050}},
      {with(ImageProc_boxSum2, 3, 3), {0x4B4B, 0x4F02, 0x5050}},
      {ImageProc_filterAveraging3x3, {0x1C1C, 0x1E1E, 0x4A1C, 0x4A1E, 0x4A4A}, RAV_UNSUPPORTED},
      {with(ImageProc_filterSharpen, 9), {0x1B1B, 0x1C1C, 0x1E1E, 0x4A1C, 0x4A1E, 0x4A4A}},
      {ImageProc_filterLaplacian, {0x1E1E, 0x4A1C, 0x4A1E, 0x4A4A, 0x4E4E, 0x5050}},
      {ImageProc_filterRankMax5x5, {0x4A1C, 0x4A1E, 0x4A4A, 0x5050}},
  };
  TestProc proc;
  for (const auto& member : kCases) {
    std::vector<uint32_t> accepted;
    for (ImageFormat to = 0; to < RAV_FORMAT_COUNT; ++to) {
      for (ImageFormat from = 0; from < RAV_FORMAT_COUNT; ++from) {
        // Images without area let the formats be tested without any memory behind them.
        Image dst{0, 0, to, 0, {}, {}, nullptr};
        const Image src{0, 0, from, 0, {}, {}, nullptr};
        if (member.filter(proc, &dst, &src) != member.refusal) accepted.push_back(to << 8 | from);
      }
    }
    EXPECT_EQ(accepted, member.pairs) << &member - kCases;
  }

  TestImage interleaved(8, 8, RAV_FORMAT_YUV422_YUYV);
  // The sharpening filter has no entry in the table above. An interleaved destination is refused
  // for single-channel sources and for a source with another interleaved order.
  for (const ImageFormat format : {kU8, kU16, ImageFormat{RAV_FORMAT_YUV422_UYVY}}) {
    const TestImage src(8, 8, format);
    EXPECT_EQ(ImageProc_filterAdaSharp7x7_uint8(proc, &interleaved, &src, 1, 2, 3, 4),
              RAV_UNSUPPORTED);
  }
}

}  // namespace
}  // namespace qf::test
