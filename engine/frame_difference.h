// The per-pixel difference of two frames, doubled: how far apart they are at each pixel, on the
// 8-bit scale, so that faint motion still counts.
#pragma once

#include "foundation/function_ref.h"
#include "foundation/status.h"
#include "imageproc2/resized_rows.h"
#include "quietframe/image/record.h"

namespace qf {

/// Writes the doubled difference into `dst`, UINT8, whose size governs; the frames are at least as
/// large, in the same 4:2:0 semi-planar layout of 8 or 10 bits.
Status writeDoubledDifference(Pel* pel, const Image& dst, const Image& first, const Image& second);

/// Calls `body` with the rows of the doubled difference of `width` by `height`, as they are asked
/// for, after the checks of writeDoubledDifference.
Status withDoubledDifferenceRows(const Image& first, const Image& second, int width, int height,
                                 FunctionRef<Status(const RowSource<uint8_t>& rows)> body);

}  // namespace qf
