// What all ImageProc operations share: the check of their images, and their usual bands.
#pragma once

#include "foundation/status.h"
#include "image/image_util.h"
#include "kernels/band_neighbourhood.h"
#include "kernels/plane.h"
#include "quietframe/imageproc/object.h"

namespace qf {

/// RAV_INVALID_ARGUMENT unless plane `index` of every image holds `rows` rows of `rowBytes` bytes.
template <class... Images>
Status checkPlane(int index, int64_t rowBytes, int rows, const Images&... images) {
  return (planeHolds(images, index, rowBytes, rows) && ...) ? RAV_OK : RAV_INVALID_ARGUMENT;
}

/// The same for plane 0 and the size of `area`, in pixels of `kChannels` samples.
template <class Sample, int kChannels = 1, class... Images>
Status checkSamples(const Image& area, const Images&... images) {
  return checkPlane(0, int64_t{sizeof(Sample)} * kChannels * area.width, area.height, images...);
}

/// The same for all planes that an image of `format` and the size of `area` has. The images may be
/// of other formats.
template <class... Images>
Status checkLayout(ImageFormat format, const Image& area, const Images&... images) {
  if (isEmpty(area)) return RAV_OK;
  for (int index = 0; index < kMaxPlanes; ++index) {
    const PlaneLayout plane = layoutOf(format).planes[index];
    RETURN_IF_FAILED(
        checkPlane(index, plane.rowBytes(area.width), plane.rows(area.height), images...));
  }
  return RAV_OK;
}

/// How many tasks the executor holds at once: 1 without one, 0 when it was not initialised.
inline int taskCount(const ImageProc& proc) {
  return ParallelExecutor_getTaskCapacity(proc.executor);
}

// These bands start on multiples of four rows, so no 4:2:0 chroma row belongs to two of them. Their
// counts are part of what the operations promise: quad-aligned bands are one for each task that the
// executor holds, none when it holds none; eighth and quarter bands are cut whatever the executor.

constexpr Neighbourhood kQuadAligned{.rule = quadAlignedSplit, .fixedCuts = true};
constexpr Neighbourhood kEqualBands{.rule = equalHeightSplit<4>, .fixedCuts = true};

inline Bands quadAlignedBands(const ImageProc& proc, int height) {
  return kQuadAligned.bands(height, taskCount(proc));
}

inline Bands eighthBands(int height) { return kEqualBands.bands(height, 8); }

inline Bands quarterBands(int height) { return kEqualBands.bands(height, 4); }

}  // namespace qf
