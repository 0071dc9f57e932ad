#pragma once

#include "foundation/status.h"
#include "quietframe/engine/image_func.h"

namespace qf {

/// Qframe5ImageFunc_renderAccum with the luma blended onto that of `base` rather than onto what
/// `dst` holds: `dst` ends as if the luma of `base` had been copied into it first, without that
/// copy. Its chroma is blended in place, as ever. `dst` must share no byte with `base` or `src`. On
/// failure `dst` may be partly written.
Status renderAccumOntoBaseLuma(ImageProc2* imageProc, Image* dst, const Image* src,
                               const Image* base, const Image* blendFactorMap,
                               const double matrix[9], int32_t texturePreservationLevel);

}  // namespace qf
