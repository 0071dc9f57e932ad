// The two stages of the filter that work at full size. Samples are uint8_t or uint16_t.
#pragma once

#include "guidedfilter/coefficient_kernels.h"

namespace qf {

/// At shrink level 0 the squares of the samples, of twice their size, and `sums` is not used. Above
/// it the UINT16 sums and INT32 sums of squares of each block; the last column and row are
/// repeated.
template <class Sample>
Status prepareGuide(Pel* pel, const Image& sums, const Image& squares, Plane<const Sample> src,
                    int shrink);

/// dst = b + a * src / 128, with a and b enlarged by 2^shrink. `dst` may be `src`.
template <class Sample>
Status applyCoefficients(Pel* pel, Plane<Sample> dst, Plane<const Sample> src,
                         const Coefficients<Sample>& coefficients, int shrink);

}  // namespace qf
