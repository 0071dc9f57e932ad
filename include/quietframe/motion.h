/** Motion estimation: motion records, least-squares solvers, trackers and detectors. */
#ifndef QUIETFRAME_MOTION_H
#define QUIETFRAME_MOTION_H

#include "quietframe/motion/feature_points.h"
#include "quietframe/motion/homography.h"
#include "quietframe/motion/tracker_util.h"

#endif
