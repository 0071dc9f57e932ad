#pragma once

#include "foundation/status.h"
#include "quietframe/engine/qframe5.h"

namespace qf {

/// Plans both planes, allocates the engine's two full-size images as needed, and lays the stage
/// images over the planned memory. `base` is the first frame of the order.
Status placeStageImages(Qframe5& engine, const Image* frames, int base);

}  // namespace qf
