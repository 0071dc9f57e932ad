// What the engine's pixel operations share: the two depths of a frame, and its samples in lanes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "image/image_util.h"
#include "image/sample_depth.h"
#include "kernels/plane.h"
#include "kernels/sample_type.h"
#include "kernels/simd.h"

namespace qf {

/// Positions in a frame are Q15 numbers in 32 bits.
constexpr int kMaxFrameSide = 65535;

/// Whether writing the output could change a frame: a byte of its planes lies in theirs.
inline bool liesOverFrames(const Image& output, std::span<const Image> frames) {
  return std::ranges::any_of(frames, [&](const Image& frame) { return shareBytes(output, frame); });
}

/// Whether a byte of the image's planes lies in `bytes`: in the instance's buffer, say, where
/// writing or reading it would break the instance's own records.
inline bool liesIn(const Image& image, std::span<const uint8_t> bytes) {
  const uint64_t begin = reinterpret_cast<uintptr_t>(bytes.data());
  return spansAnyOf(image, {begin, begin + bytes.size()});
}

/// Calls `operation` with a value of the sample type of a frame of this format.
template <class Operation>
Status withFrameSample(ImageFormat format, const Operation& operation) {
  if (!isSemiplanar8(format) && !isSemiplanar10(format)) return RAV_UNSUPPORTED;
  return withSampleOf<uint8_t, uint16_t>(format, operation);
}

/// Whether plane 0 has the samples of an area of this size.
template <class Sample>
bool holdsLuma(const Image& image, int64_t width, int height) {
  return planeHolds(image, 0, width * int{sizeof(Sample)}, height);
}

/// Whether plane 1 has this many chroma pairs.
template <class Sample>
bool holdsPairs(const Image& image, int64_t pairs, int rows) {
  return planeHolds(image, 1, 2 * pairs * int{sizeof(Sample)}, rows);
}

template <class Sample>
bool holdsFrame(const Image& image, int width, int height) {
  return holdsLuma<Sample>(image, width, height) &&
         holdsPairs<Sample>(image, (int64_t{width} + 1) / 2, height - height / 2);
}

/// Both depths are worked on in signed 16-bit lanes.
using Words = Full<int16_t>;
using WordVector = hn::Vec<Words>;

/// Samples as such lanes. A word above 1023 counts as 1023, so that no lane overflows further on.
template <class D, class V>
HWY_INLINE hn::Vec<D> toWords(D d, V samples) {
  if constexpr (sizeof(hn::TFromV<V>) == 1) {
    return hn::PromoteTo(d, samples);
  } else {
    return hn::BitCast(d, hn::Min(samples, hn::Set(hn::DFromV<V>(), kMaxSample<uint16_t>)));
  }
}

template <class Step, class Sample>
HWY_INLINE WordVector loadWords(Step step, const Sample* from) {
  return toWords(Words(), step.load(hn::Rebind<Sample, Words>(), from));
}

/// Stores lanes of any value as the nearest samples.
template <class Step, class Sample>
HWY_INLINE void storeClamped(Step step, WordVector v, Sample* to) {
  if constexpr (sizeof(Sample) > 1) {
    v = hn::Clamp(v, hn::Zero(Words()), hn::Set(Words(), kMaxSample<Sample>));
  }
  step.storeNarrowed(v, to);
}

}  // namespace qf
