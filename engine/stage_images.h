// Where the images of the burst's stages lie in memory.
#pragma once

#include <span>

#include "foundation/status.h"
#include "quietframe/engine/qframe5.h"

namespace qf {

/// Plans both planes, allocates the engine's two full-size images as needed, and lays the stage
/// images over the planned memory. `order` lists the frames to merge, the first in front. The base
/// image gets memory of its own only where the base frame cannot serve as it is.
Status placeStageImages(Qframe5& engine, const Image* frames, std::span<const int32_t> order);

/// Whether the base image may be a view of the base frame, whichever frame of the order that turns
/// out to be: nothing changes the base frame on its way into the result, it has the output's size,
/// and the merge writes no byte of its memory, nor of the spare image, which may stand in for it.
bool baseFrameServesAsIs(const Qframe5& engine, const Image* frames,
                         std::span<const int32_t> order);

}  // namespace qf
