// Unsharp masking of rows that another filter makes one at a time.
#pragma once

#include "guidedfilter/filtered_rows.h"

namespace qf {

/// What Qframe5ImageFunc_unsharp5x5 checks of its images and settings, with its status.
Status checkSharpening(const Image* dst, const Image* src, int32_t level, double threshold);

/// Qframe5ImageFunc_unsharp5x5 from `denoised` into `dst`, where `filtered` makes the rows of
/// `denoised` as the sharpening goes: each is written where it stands and read back while still in
/// the caches. Of the two images and the filter's source, each is one plane with each other one or
/// apart from it. It allocates all that it needs before it makes a row, so that RAV_OUT_OF_MEMORY
/// means that no row was made.
template <class Sample>
Status sharpenFiltered(Pel* pel, Image* dst, Image* denoised, const FilteredRows<Sample>& filtered,
                       double sigmaWide, double sigmaNarrow, int32_t level, double threshold);

}  // namespace qf
