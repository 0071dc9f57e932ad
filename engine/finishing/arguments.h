// The checks of the images that a finishing filter is given.
#pragma once

#include "engine/frame.h"
#include "quietframe/engine/finishing.h"

namespace qf {

/// Checks the two images of a finishing filter, and calls `filter` with a value of their sample
/// type.
template <class Filter>
Status withFramePair(const Image* dst, const Image* src, const Filter& filter) {
  if (!dst || !src) return RAV_INVALID_ARGUMENT;
  return withFrameSample(src->format, [&]<class Sample>(Sample sample) {
    const bool sameDepth = isSemiplanar8(dst->format) == isSemiplanar8(src->format) &&
                           isSemiplanar10(dst->format) == isSemiplanar10(src->format);
    const bool whole = holdsFrame<Sample>(*dst, src->width, src->height) &&
                       holdsFrame<Sample>(*src, dst->width, dst->height);
    return sameDepth && whole && haveSameSize(*dst, *src) ? filter(sample) : RAV_INVALID_ARGUMENT;
  });
}

/// Mid-grey, and the chroma of grey.
template <class Sample>
constexpr int kMidSample = 1 << (kSampleBits<Sample> - 1);

}  // namespace qf
