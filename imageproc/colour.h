// The colour distance between two semi-planar images.
#pragma once

#include "imageproc/operation.h"

namespace qf {

/// The largest difference in R, G or B between two semi-planar images, as 8-bit samples. Both are
/// read in the chroma order of `first`.
Status colourDistance(const ImageProc& proc, const Image& dst, const Image& first,
                      const Image& second);

}  // namespace qf
