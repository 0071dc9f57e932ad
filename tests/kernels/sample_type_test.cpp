/*
 * Pins down which sample type each image format maps to, and that the dispatch on that type runs
 * its functor only for types on its list. The mapping is checked at run time from a table and at
 * compile time by assertions; the dispatch is checked through a functor whose size variable and
 * returned status show whether it ran.
 */
#include "kernels/sample_type.h"

#include <gtest/gtest.h>

namespace qf::test {
namespace {

TEST(SampleType, PlainSamplesHaveTheirTypeAndPackedOnesNone) {
  const struct {
    ImageFormat format;
    SampleType type;
  } kCases[] = {
      {RAV_FORMAT_UINT8, SampleType::kUint8},
      {RAV_FORMAT_UINT88, SampleType::kUint8},
      {RAV_FORMAT_YVU420_SEMIPLANAR, SampleType::kUint8},
      {RAV_FORMAT_YUV444_PLANAR, SampleType::kUint8},
      {RAV_FORMAT_UINT1616, SampleType::kUint16},
      {RAV_FORMAT_YUV10B420_SEMIPLANAR, SampleType::kUint16},
      {RAV_FORMAT_YUV16B444_PLANAR, SampleType::kUint16},
      {RAV_FORMAT_INT32, SampleType::kInt32},
      {RAV_FORMAT_FLOAT, SampleType::kFloat},
      {RAV_FORMAT_NONE, SampleType::kNone},
      {RAV_FORMAT_RGB565, SampleType::kNone},
      {RAV_FORMAT_YUV422_YUYV, SampleType::kNone},
      {RAV_FORMAT_YUV10B_PACKED_LE_420S, SampleType::kNone},
      {RAV_FORMAT_COUNT, SampleType::kNone},
  };
  for (const auto& [format, type] : kCases) EXPECT_EQ(sampleTypeOf(format), type) << format;
  static_assert(std::is_same_v<SampleOf<RAV_FORMAT_YVU10B420_SEMIPLANAR>, uint16_t>);
  static_assert(std::is_same_v<SampleOf<RAV_FORMAT_FLOAT>, float>);
}

TEST(SampleType, TheDispatchCallsOnlyWithTheTypesThatItIsGiven) {
  int bytes = 0;
  // Fails for float on purpose, so that the functor's own status coming back through the dispatch
  // can be told from a plain RAV_OK.
  const auto sizeOf = [&]<class Sample>(Sample) {
    bytes = sizeof(Sample);
    return std::is_same_v<Sample, float> ? RAV_FAILED : RAV_OK;
  };
  EXPECT_EQ((withSampleOf<uint8_t, uint16_t>(RAV_FORMAT_YUV10B420_SEMIPLANAR, sizeOf)), RAV_OK);
  EXPECT_EQ(bytes, 2);
  EXPECT_EQ((withSampleOf<int32_t, float>(RAV_FORMAT_FLOAT, sizeOf)), RAV_FAILED);
  EXPECT_EQ(bytes, 4);
  // Cleared first, since a call with whatever type would leave a non-zero size behind.
  bytes = 0;
  EXPECT_EQ((withSampleOf<uint8_t, uint16_t>(RAV_FORMAT_INT32, sizeOf)), RAV_UNSUPPORTED);
  EXPECT_EQ((withSampleOf<uint8_t>(RAV_FORMAT_RGB888, sizeOf)), RAV_UNSUPPORTED);
  EXPECT_EQ(bytes, 0);
}

}  // namespace
}  // namespace qf::test
