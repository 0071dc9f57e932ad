// The sizes that follow from a frame's size, which both init and the size query need.
#pragma once

#include <cstdint>

#include "kernels/size.h"
#include "quietframe/engine/qframe5.h"

namespace qf {

Qframe5Param defaultParam(Size frame);

/// The frame halved `times` times, and rounded down to even.
Size halved(Size frame, int times = 1);

/// The least size of the frame's shape that has `area` pixels.
Size sizeForArea(Size frame, int64_t area);

/// The size of the maps, for that many pixels: multiples of 4.
Size workSizeForArea(Size frame, int64_t area);

/// The pixels that the tracker works on.
int32_t trackedArea(Size frame, const Qframe5Param& param);

int levelCount(Size work);

/// Whether the engine counts a format as 10-bit.
bool isDeep(ImageFormat format);

}  // namespace qf
