// The type of a format's samples, and the dispatch from a format to code written for that type. It
// stands in kernels/, which includes nothing from image/, so that the kernels can use it as well as
// the image libraries and the engine; image/formats.h checks it against the format table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "foundation/status.h"
#include "quietframe/image/format.h"

namespace qf {

enum class SampleType : uint8_t { kNone, kUint8, kUint16, kInt32, kFloat };

/// The type of every sample in the planes of `format`, for planes of one or two channels and for
/// planar and semi-planar YUV. kNone for formats that pack their samples in other ways.
constexpr SampleType sampleTypeOf(ImageFormat format) {
  switch (format) {
    case RAV_FORMAT_UINT8:
    case RAV_FORMAT_UINT88:
    case RAV_FORMAT_YUV420_PLANAR:
    case RAV_FORMAT_YUV420_SEMIPLANAR:
    case RAV_FORMAT_YVU420_SEMIPLANAR:
    case RAV_FORMAT_YUV422_PLANAR:
    case RAV_FORMAT_YUV422_SEMIPLANAR:
    case RAV_FORMAT_YVU422_SEMIPLANAR:
    case RAV_FORMAT_YUV444_PLANAR:
    case RAV_FORMAT_YUV9_44_UV:
    case RAV_FORMAT_YUV9_44_VU:
      return SampleType::kUint8;
    case RAV_FORMAT_UINT16:
    case RAV_FORMAT_UINT1616:
    case RAV_FORMAT_YUV10B422_PLANAR:
    case RAV_FORMAT_YUV10B420_SEMIPLANAR:
    case RAV_FORMAT_YVU10B420_SEMIPLANAR:
    case RAV_FORMAT_YUV16B422_PLANAR:
    case RAV_FORMAT_YUV16B444_PLANAR:
    case RAV_FORMAT_YUV16B420_SEMIPLANAR:
    case RAV_FORMAT_YVU16B420_SEMIPLANAR:
      return SampleType::kUint16;
    case RAV_FORMAT_INT32:
      return SampleType::kInt32;
    case RAV_FORMAT_FLOAT:
      return SampleType::kFloat;
    default:
      return SampleType::kNone;
  }
}

/// 0 for kNone.
constexpr int sampleBytes(SampleType type) {
  constexpr int kBytes[] = {0, 1, 2, 4, 4};
  return kBytes[static_cast<int>(type)];
}

template <class Sample>
constexpr SampleType kSampleType = std::is_same_v<Sample, uint8_t>    ? SampleType::kUint8
                                   : std::is_same_v<Sample, uint16_t> ? SampleType::kUint16
                                   : std::is_same_v<Sample, int32_t>  ? SampleType::kInt32
                                   : std::is_same_v<Sample, float>    ? SampleType::kFloat
                                                                      : SampleType::kNone;

/// The C++ type of each SampleType, in their order; void for kNone.
using SampleTypes = std::tuple<void, uint8_t, uint16_t, int32_t, float>;

/// The C++ type of a format's samples.
template <ImageFormat kFormat>
using SampleOf = std::tuple_element_t<static_cast<size_t>(sampleTypeOf(kFormat)), SampleTypes>;

/// Calls `operation(Sample{})` with the type of the samples of `format`, which is one of `Samples`:
/// only those are compiled. RAV_UNSUPPORTED for other formats.
template <class... Samples, class Operation>
Status withSampleOf(ImageFormat format, const Operation& operation) {
  Status status = RAV_UNSUPPORTED;
  const auto callWith = [&]<class Sample>(Sample sample) {
    if (sampleTypeOf(format) != kSampleType<Sample>) return false;
    status = operation(sample);
    return true;
  };
  static_cast<void>((callWith(Samples{}) || ...));
  return status;
}

}  // namespace qf
