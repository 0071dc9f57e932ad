// The blend of a warped full-size frame into the result.
#pragma once

#include "foundation/status.h"
#include "kernels/simd.h"
#include "quietframe/engine/image_func.h"

namespace qf {

/// Whether renderAccumOntoBase() takes the chroma from the base too. ARMv7 lacks the registers for
/// it, and copies the chroma first instead.
constexpr bool kBlendsChromaOntoBase = !HWY_ARCH_ARM_V7;

/// Qframe5ImageFunc_renderAccum onto the base rather than onto what `dst` holds: `dst` ends as if
/// `base` had been copied into it first, without that copy. That holds for the luma, and where
/// kBlendsChromaOntoBase, for the chroma too; elsewhere the chroma is blended onto what `dst`
/// holds, which must be the base's chroma already. `dst` must share no byte with `base` or `src`.
/// On failure `dst` may be partly written.
Status renderAccumOntoBase(ImageProc2* imageProc, Image* dst, const Image* src, const Image* base,
                           const Image* blendFactorMap, const double matrix[9],
                           int32_t texturePreservationLevel);

}  // namespace qf
