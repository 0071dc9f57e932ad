/** ImageProc: general image operations on a ParallelExecutor. imageproc/object.h has the rules that
 *  all of them follow. */
#ifndef QUIETFRAME_IMAGEPROC_H
#define QUIETFRAME_IMAGEPROC_H

#include "quietframe/imageproc/arithmetic.h"
#include "quietframe/imageproc/bilateral.h"
#include "quietframe/imageproc/blend.h"
#include "quietframe/imageproc/box.h"
#include "quietframe/imageproc/clear.h"
#include "quietframe/imageproc/convert.h"
#include "quietframe/imageproc/enhance.h"
#include "quietframe/imageproc/filter3x3.h"
#include "quietframe/imageproc/gaussian.h"
#include "quietframe/imageproc/neighbourhood.h"
#include "quietframe/imageproc/object.h"
#include "quietframe/imageproc/render.h"
#include "quietframe/imageproc/resize.h"
#include "quietframe/imageproc/weighted_average.h"

#endif
