// The two depths of a picture, by the type of its samples: bytes, or ten bits in a word.
#pragma once

#include "quietframe/image/format.h"

namespace qf {

template <class Sample>
constexpr int kSampleBits = sizeof(Sample) == 1 ? 8 : 10;

template <class Sample>
constexpr int kMaxSample = (1 << kSampleBits<Sample>)-1;

/// The format of one plane of such samples, or of their 32-bit sums.
template <class Sample>
constexpr ImageFormat kPlaneFormat = sizeof(Sample) == 1   ? RAV_FORMAT_UINT8
                                     : sizeof(Sample) == 2 ? RAV_FORMAT_UINT16
                                                           : RAV_FORMAT_INT32;

}  // namespace qf
