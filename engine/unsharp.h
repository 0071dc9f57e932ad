// Unsharp masking of rows that another filter makes one at a time.
#pragma once

#include "guidedfilter/filtered_rows.h"

namespace qf {

/// Qframe5ImageFunc_unsharp5x5 into `dst` of the plane that `filtered` would make, with `src`, the
/// image that would hold that plane, standing for it in the checks. Each filtered row is made once
/// and goes to no plane. `dst` may be the filter's source.
template <class Sample>
Status sharpenFiltered(Pel* pel, Image* dst, const Image* src, const FilteredRows<Sample>& filtered,
                       double sigmaWide, double sigmaNarrow, int32_t level, double threshold);

}  // namespace qf
