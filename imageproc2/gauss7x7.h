#pragma once

#include "foundation/status.h"
#include "quietframe/imageproc2.h"

namespace qf {

/// The scratch that the 7x7 filter keeps within, however many workers there are.
constexpr int kGauss7x7BytesPerColumn = 640;

/// Filters two views of the same size and format, which is one of isUnsignedPlane.
Status gauss7x7(const ImageProc2& proc, const Image& dst, const Image& src, double sigma);

}  // namespace qf
