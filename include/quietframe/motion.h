/** Motion estimation: motion records, least-squares solvers, trackers and detectors. */
#ifndef QUIETFRAME_MOTION_H
#define QUIETFRAME_MOTION_H

#include "quietframe/motion/homography.h"

#endif
