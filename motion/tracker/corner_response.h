// The corner responses from which the tracker picks its points.
#pragma once

#include "foundation/status.h"
#include "quietframe/motion/feature_points.h"

namespace qf {

/// calcFeatImage, on an executor or without one.
Status computeResponses(Image* responses, const Image* image, int step, int window, int method,
                        ParallelExecutor* executor);

}  // namespace qf
