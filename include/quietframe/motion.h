/** Motion estimation: motion records, least-squares solvers, trackers and detectors. */
#ifndef QUIETFRAME_MOTION_H
#define QUIETFRAME_MOTION_H

#include "quietframe/motion/affine.h"
#include "quietframe/motion/detect.h"
#include "quietframe/motion/detect_multi.h"
#include "quietframe/motion/feature_points.h"
#include "quietframe/motion/fixed_math.h"
#include "quietframe/motion/homography.h"
#include "quietframe/motion/lsm.h"
#include "quietframe/motion/milsm.h"
#include "quietframe/motion/milsm_homography.h"
#include "quietframe/motion/milsm_rigid.h"
#include "quietframe/motion/milsm_rotation.h"
#include "quietframe/motion/tracker.h"
#include "quietframe/motion/tracker_block.h"
#include "quietframe/motion/tracker_list.h"
#include "quietframe/motion/tracker_util.h"

#endif
