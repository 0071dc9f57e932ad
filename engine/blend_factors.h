// The weights that each merged frame gets from its ghost map.
#pragma once

#include "foundation/status.h"
#include "quietframe/engine/qframe5.h"

namespace qf {

/// Turns the ghost map of the frame in hand into its weights, at most `frameWeight` * 128. They are
/// added to `weightSum`, and `blendFactorMap` becomes the share that the earlier frames keep.
Status updateBlendFactors(Qframe5& engine, double frameWeight);

}  // namespace qf
