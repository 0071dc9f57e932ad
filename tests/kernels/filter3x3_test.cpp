// The six 3x3 filters of ImageProc and ImageProc2, which share one kernel.
#include "quietframe/imageproc/filter3x3.h"

#include <gtest/gtest.h>

#include "quietframe/imageproc2.h"
#include "tests/kernels/filter3x3_model.h"
#include "tests/support/executors.h"

namespace qf::test {
namespace {

/// Both libraries' objects on one arena.
struct Objects {
  // The default of four tasks and no Pel workers suits tests that are not about banding. The
  // arena, executor and Pel are declared before the two library objects because members are built
  // in that order and the objects are given them.
  explicit Objects(TestExecutor::Kind kind = TestExecutor::kNone, int capacity = 4, int workers = 0)
      : executor(kind, capacity), pel(workers) {}

  TestArena arena{1 << 20};
  TestExecutor executor;
  TestPel pel;
  ImageProc proc{arena, executor};
  ImageProc2 proc2{arena, pel};
};

// One filter under test together with its model. An entry sets either `onExecutor` or `onPel`, and
// the call operator goes by whether `onPel` is set.
struct Filter {
  const char* name;
  Pick pick;
  decltype(&ImageProc_filterMin3x3) onExecutor;
  decltype(&ImageProc2_filterMin3x3) onPel = nullptr;

  // A null `objects` becomes a null library object, which lets the null tests use the same call.
  RavStatus operator()(Objects* objects, Image* dst, const Image* src) const {
    if (onPel) return onPel(objects ? &objects->proc2 : nullptr, dst, src);
    return onExecutor(objects ? &objects->proc : nullptr, dst, src);
  }
};

constexpr Filter kMin{"min", Pick::kLeast, ImageProc_filterMin3x3};
constexpr Filter kMax{"max", Pick::kGreatest, ImageProc_filterMax3x3};
constexpr Filter kMedian{"median", Pick::kMedian, ImageProc_filterMedian3x3};
constexpr Filter kCross{"cross", Pick::kCrossMedian, ImageProc_filterMedianCross};
constexpr Filter kMinOnPel{"min on a Pel", Pick::kLeast, nullptr, ImageProc2_filterMin3x3};
constexpr Filter kMaxOnPel{"max on a Pel", Pick::kGreatest, nullptr, ImageProc2_filterMax3x3};
constexpr Filter kFilters[] = {kMin, kMax, kMedian, kCross, kMinOnPel, kMaxOnPel};

constexpr ImageFormat kBytes = RAV_FORMAT_UINT8;
constexpr ImageFormat kFloats = RAV_FORMAT_FLOAT;

// By their numbers, so that this list has nothing in common with the library's.
constexpr ImageFormat kServed[] = {2,  17, 18, 21, 22, 25, 26, 27, 28, 29, 30,
                                   31, 32, 33, 34, 35, 36, 37, 74, 75, 78, 80};

// The target format of a call that is not in place. Formats in the YUV range yield their luma as a
// plain byte image, and the rest keep their format. The test relies on the numeric order of the
// format constants.
ImageFormat separateFormatOf(ImageFormat format) {
  return format >= RAV_FORMAT_YUV422_YUYV && format <= RAV_FORMAT_YUV444_PLANAR ? kBytes : format;
}

/// Holds a filter against the model, in place and into an image of another pitch.
void expectModel(const Filter& filter, Objects& objects, const TestImage& src) {
  SCOPED_TRACE(testing::Message() << filter.name << " of " << Image_getImageFormatStr(src.format));
  const auto expectInto = [&](TestImage dst, bool inPlace) {
    // The expectation starts as a copy of the target, so samples that the model does not write,
    // such as chroma in place, must come out of the filter unchanged.
    TestImage expected = dst;
    // The model reads `src`, which stays untouched even when the filter overwrites `dst` in place.
    model3x3(filter.pick, expected, src);
    EXPECT_EQ(filter(&objects, &dst, inPlace ? &dst : &src), RAV_OK);
    EXPECT_TRUE(sameImages(dst, expected)) << (inPlace ? "in place" : "out of place");
  };
  expectInto(src, true);
  expectInto(TestImage(src.width, src.height, separateFormatOf(src.format), 20), false);
}

TEST(Filter3x3, EveryFormatEqualsAClampedWindow) {
  Objects objects;
  Random random;
  for (const ImageFormat format : kServed) {
    for (const auto& [width, height] :
         {std::pair{1, 1}, {1, 4}, {2, 2}, {3, 1}, {17, 7}, {18, 3}, {66, 2}, {135, 4}}) {
      const TestImage src = TestImage::random(width, height, format, random);
      for (const Filter& filter : kFilters) expectModel(filter, objects, src);
    }
  }
}

TEST(Filter3x3, WidePackedRowsShowNoSeamsBetweenStrips) {
  Objects objects;
  Random random;
  for (const ImageFormat format : {RAV_FORMAT_YUV422_UYVY, RAV_FORMAT_YUV444_UVY}) {
    // The widths lie on both sides of 512 and of 1023, with one more beyond them.
    for (const int width : {511, 512, 513, 1022, 1023, 1100}) {
      expectModel(kMedian, objects, TestImage::random(width, 3, format, random));
    }
  }
}

TEST(Filter3x3, SpecialFloatsFollowTheRuleOfTheirColumn) {
  // Zero, subnormals, the least normal, one, infinity, and then a signalling and a quiet NaN.
  constexpr uint32_t kValues[] = {0,          1,          0x007FFFFF, 0x00800000,
                                  0x3F800000, 0x7F800000, 0x7F800001, 0x7FC12345};
  Objects objects;
  Random random;
  // Widths 1, 2 and 5 have no grouped column. Width 6 is the first with a group, columns 1 to 4,
  // and width 10 the first with two, columns 1 to 8.
  for (const int width : {1, 2, 5, 6, 9, 10, 17, 18, 21, 43}) {
    // Each limit lets in more of kValues: only zeros, then subnormals and the least normal, then
    // infinity, then the signalling NaN and at last the quiet one. Without the early limits, NaNs
    // would hide most other results.
    for (const int lastValue : {0, 3, 5, 6, 7}) {
      TestImage src(width, 9, kFloats);
      // The shift leaves one random bit in the sign place, so each value occurs with either sign.
      src.generate<uint32_t>(
          [&](int, int) { return kValues[random.between(0, lastValue)] | random.next() << 31; });
      for (const Filter& filter : kFilters) expectModel(filter, objects, src);
    }
  }
}

// Pins literal bits, so that a mistake shared by the model and the filter would still show. The
// images have one row, which clamping repeats three times in the window. Rows of three samples are
// compared throughout, and in rows of six, columns 1 to 4 are grouped. That is why the min case
// keeps the subnormal 5 in column 0 but gives 0 in columns 1 and 2, and why a NaN keeps its bits
// in column 0 but becomes kQuiet in a group.
TEST(Filter3x3, KnownFloatRowsGiveKnownBits) {
  constexpr uint32_t kOne = 0x3F800000, kTwo = 0x40000000, kNan = 0xFF812345, kQuiet = 0x7FC00000;
  constexpr uint32_t kMinus = 0x80000000, kLow = kMinus | kOne;
  const struct {
    Filter filter;
    std::vector<uint32_t> in, out;
  } cases[] = {
      {kMax, {kOne, kNan, kTwo}, {kNan, kTwo, kTwo}},
      {kMax, {kOne, kTwo, kNan}, {kTwo, kNan, kNan}},
      {kMax, {0, 0, kNan, 0, 0, 0}, {0, kQuiet, kQuiet, kQuiet, 0, 0}},
      {kMax, {kMinus, 0, kMinus}, {kMinus, kMinus, 0}},
      {kMax, {kMinus, kMinus, 0, kMinus, kMinus, kMinus}, {kMinus, 0, 0, 0, kMinus, kMinus}},
      {kMaxOnPel, {1, kLow, kLow, kLow, 1, kLow, kLow, kLow, 1}, {1, 0, kLow, 0, 0, 1, kLow, 1, 1}},
      {kMin, {kOne, 5, kOne, kOne, kOne, kOne}, {5, 0, 0, kOne, kOne, kOne}},
      {kMedian, {kOne, kNan, kOne, kOne, kOne, kOne}, {kNan, kQuiet, kQuiet, kOne, kOne, kOne}},
      {kCross, {7, 7, 7, 7, 7, 7}, {7, 0, 0, 0, 0, 7}},
  };
  Objects objects;
  for (const auto& c : cases) {
    TestImage row(static_cast<int>(c.in.size()), 1, kFloats);
    uint32_t* const bits = &row.at<uint32_t>(0, 0);
    std::copy(c.in.begin(), c.in.end(), bits);
    EXPECT_EQ(c.filter(&objects, &row, &row), RAV_OK);
    // Compares bits rather than floats, because NaN is unequal to itself and -0 equals +0.
    EXPECT_EQ(std::vector(bits, bits + row.width), c.out) << "case " << &c - cases;
  }
}

TEST(Filter3x3, TheResultDoesNotDependOnTheBands) {
  Random random;
  for (const auto kind : {TestExecutor::kThreads, TestExecutor::kOnPel}) {
    // The capacities go from far fewer tasks than rows to more than either image has rows.
    for (const int capacity : {3, 200, 600}) {
      Objects objects(kind, capacity);
      expectModel(kMedian, objects, TestImage::random(5, 256, RAV_FORMAT_UINT16, random));
      expectModel(kCross, objects, TestImage::random(7, 301, RAV_FORMAT_YUV422_YUYV, random));
    }
  }
  for (const int workers : {1, 2, 4}) {
    Objects objects(TestExecutor::kNone, 0, workers);
    // The lowest heights leave bands of very few rows, whose windows reach into neighbouring bands
    // or past the image.
    for (const int height : {1, 2, 3, 5, 10, 41}) {
      expectModel(kMinOnPel, objects, TestImage::random(19, height, RAV_FORMAT_RGB888, random));
    }
  }
}

TEST(Filter3x3, OnlyAPelLimitsTheBandsToItsEvents) {
  // In place each band takes scratch of its own, so the arena shows how many bands there were.
  Random random;
  const TestImage src = TestImage::random(8, 600, kBytes, random);
  // Builds new objects for each run, so that a peak belongs to one capacity alone.
  const auto peakWith = [&](TestExecutor::Kind kind, int capacity) {
    Objects objects(kind, capacity);
    expectModel(kMin, objects, src);
    return objects.arena.peak();
  };
  EXPECT_GT(peakWith(TestExecutor::kThreads, 600), peakWith(TestExecutor::kThreads, 300));
  // If the Pel did not limit the bands, 600 tasks would need more scratch than 300, as they do on
  // threads.
  EXPECT_EQ(peakWith(TestExecutor::kOnPel, 600), peakWith(TestExecutor::kOnPel, 300));
}

TEST(Filter3x3, OnlyTheListedPairsOfFormatsAreServed) {
  Objects objects;
  // Aligned for the four-byte formats, since every format is laid over these same bytes.
  alignas(4) uint8_t first[16] = {}, second[16] = {};
  // The loops include RAV_FORMAT_COUNT itself, a value just past the last format.
  for (ImageFormat from = 0; from <= RAV_FORMAT_COUNT; ++from) {
    const bool served = std::count(std::begin(kServed), std::end(kServed), from) > 0;
    const Image src{1, 1, from, 1, {first}, {16}, nullptr};
    for (ImageFormat to = 0; to <= RAV_FORMAT_COUNT; ++to) {
      for (const bool inPlace : {true, false}) {
        Image dst{1, 1, to, 1, {inPlace ? first : second}, {16}, nullptr};
        // A packed format is accepted onto itself only in place; into other memory it must go to
        // UINT8. A format that separateFormatOf leaves as it is must match in both cases.
        const bool accepted = served && to == (inPlace ? from : separateFormatOf(from));
        ASSERT_EQ(kMin(&objects, &dst, &src), accepted ? RAV_OK : RAV_UNSUPPORTED)
            << to << " from " << from << (inPlace ? " in place" : "");
      }
    }
  }
}

TEST(Filter3x3, NullsAreRefusedBeforeSizes) {
  Objects objects;
  TestImage image(4, 4, kBytes), taller(4, 5, kBytes), wider(5, 4, kBytes);
  Image flat = image, narrow = image;
  flat.height = 0;
  narrow.width = -1;
  for (const Filter& filter : kFilters) {
    SCOPED_TRACE(filter.name);
    // Each of these three calls has a null, and in the first and third the sizes are wrong as
    // well. RAV_INVALID_ARGUMENT there, instead of RAV_UNSUPPORTED, shows which check comes first.
    EXPECT_EQ(filter(nullptr, &image, &taller), RAV_INVALID_ARGUMENT);
    EXPECT_EQ(filter(&objects, nullptr, &image), RAV_INVALID_ARGUMENT);
    EXPECT_EQ(filter(&objects, &flat, nullptr), RAV_INVALID_ARGUMENT);
    EXPECT_EQ(filter(&objects, &image, &taller), RAV_UNSUPPORTED);
    EXPECT_EQ(filter(&objects, &image, &wider), RAV_UNSUPPORTED);
    EXPECT_EQ(filter(&objects, &flat, &flat), RAV_UNSUPPORTED);
    EXPECT_EQ(filter(&objects, &narrow, &narrow), RAV_UNSUPPORTED);
  }
}

TEST(Filter3x3, OnlyInPlaceCallsTakeScratchAndWithoutItNothingChanges) {
  Random random;
  const TestImage src = TestImage::random(300, 8, RAV_FORMAT_INT32, random);
  for (const Filter& filter : kFilters) {
    Objects objects;
    TestImage image = src, other = src;
    // The order of the next calls matters. The call into another image succeeds with the failure
    // still pending, so it took nothing from the arena. The first call in place then meets the
    // failure and must leave the image as it was, and the second succeeds because the failure is
    // used up.
    objects.arena.watch().failAfter(0);
    EXPECT_EQ(filter(&objects, &other, &image), RAV_OK);
    EXPECT_EQ(filter(&objects, &image, &image), RAV_OUT_OF_MEMORY);
    EXPECT_TRUE(sameImages(image, src));
    EXPECT_EQ(filter(&objects, &image, &image), RAV_OK);
    // The size function is told only the width and height, so its answer has to cover the
    // four-byte samples used here.
    EXPECT_LE(objects.arena.peak(), ImageProc2_getBufferSizeForFilter3x3(300, 8));
  }
}

TEST(Filter3x3, ExecutorsThatWereNeverInitialisedLeaveTheWorkToTheCaller) {
  Random random;
  Objects objects(TestExecutor::kNotInitialised, 0, TestPel::kNotInitialised);
  const TestImage src = TestImage::random(6, 256, kBytes, random);
  expectModel(kMax, objects, src);

  // A Pel does so in place only.
  TestImage dst = src, expected = src;
  // Success is reported although no row is written: `dst` began as a copy of `src` and still
  // equals it. In place, the same filter does the work.
  EXPECT_EQ(kMaxOnPel(&objects, &dst, &src), RAV_OK);
  EXPECT_TRUE(sameImages(dst, src));
  model3x3(Pick::kGreatest, expected, src);
  EXPECT_EQ(kMaxOnPel(&objects, &dst, &dst), RAV_OK);
  EXPECT_TRUE(sameImages(dst, expected));
}

TEST(Filter3x3, BandsThatDidNotRunAreReportedAndNotCopiedBack) {
  Random random;
  Objects stopped(TestExecutor::kOnStoppedPel);
  // 256 rows is the least height at which these filters turn to the executor, as the call with 255
  // rows at the end shows.
  const TestImage src = TestImage::random(6, 256, kBytes, random);
  for (const Filter& filter : {kMin, kMax, kMedian, kCross}) {
    TestImage image = src, other = src;
    EXPECT_EQ(filter(&stopped, &image, &image), RAV_INVALID_STATE) << filter.name;
    // The filter works in scratch and copies back afterwards, so a failed run in place leaves the
    // source intact.
    EXPECT_TRUE(sameImages(image, src));
    EXPECT_EQ(filter(&stopped, &other, &src), RAV_INVALID_STATE) << filter.name;
  }
  // One row fewer, and the executor is not asked.
  expectModel(kMedian, stopped, TestImage::random(6, 255, kBytes, random));
}

TEST(Filter3x3, AfterAFailedForkOnlyTheCrossMedianDropsTheStatusOfTheJoin) {
  TestImage image(6, 256, kBytes);
  for (const Filter& filter : {kMedian, kCross}) {
    // New objects for each filter, so that the first filter's failure cannot reach the second.
    Objects objects(TestExecutor::kOnPel);
    // Another task takes the place of the last band, and fails.
    const ParallelTaskFunction fail = [](void*) -> RavStatus { return RAV_UNSUPPORTED; };
    int unused = 0;
    // The fork itself succeeds; the failure of its task comes out only at the join inside the
    // filter.
    ASSERT_EQ(ParallelExecutor_fork(objects.executor, fail, &unused, sizeof unused), RAV_OK);
    const RavStatus ofJoin = filter.pick == Pick::kCrossMedian ? RAV_OK : RAV_UNSUPPORTED;
    // Statuses are combined by OR and RAV_OK adds nothing, so the cross median reports the failed
    // fork alone, while the median reports both failures.
    EXPECT_EQ(filter(&objects, &image, &image), RAV_INVALID_STATE | ofJoin);
  }
}

}  // namespace
}  // namespace qf::test
