// A resize followed by a Gaussian blur, in one pass where it can be.
#pragma once

#include "foundation/status.h"
#include "quietframe/imageproc2.h"

namespace qf {

/// ImageProc2_resizeImage from `src` into `dst`, then ImageProc2_pgaussBlur of `dst` in place, with
/// the same result. Where the blur of a plane is the 7x7 filter, its resized rows go straight into
/// the filter, and the plane is written once.
Status resizeThenBlur(ImageProc2& proc, Image& dst, const Image& src, double sigma);

}  // namespace qf
