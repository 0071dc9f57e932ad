// The 7x7 Gaussian filter, of images and of rows made as it needs them.
#pragma once

#include "foundation/status.h"
#include "imageproc2/resized_rows.h"
#include "quietframe/imageproc2.h"

namespace qf {

/// The scratch that the 7x7 filter keeps within, however many workers there are.
constexpr int kGauss7x7BytesPerColumn = 640;

/// Filters two views of the same size and format, which is one of isUnsignedPlane.
Status gauss7x7(const ImageProc2& proc, const Image& dst, const Image& src, double sigma);

/// Filters rows that are made as the filter needs them, of `channels` samples to the pixel, into
/// `dst` of their size. A band makes the two rows above and below it too.
Status gauss7x7(const ImageProc2& proc, Plane<uint8_t> dst, const RowSource<uint8_t>& src,
                int channels, double sigma);
Status gauss7x7(const ImageProc2& proc, Plane<uint16_t> dst, const RowSource<uint16_t>& src,
                int channels, double sigma);

}  // namespace qf
