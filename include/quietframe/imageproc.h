/** ImageProc: general image operations on a ParallelExecutor. imageproc/object.h has the rules that
 *  all of them follow. */
#ifndef QUIETFRAME_IMAGEPROC_H
#define QUIETFRAME_IMAGEPROC_H

#include "quietframe/imageproc/arithmetic.h"
#include "quietframe/imageproc/blend.h"
#include "quietframe/imageproc/clear.h"
#include "quietframe/imageproc/convert.h"
#include "quietframe/imageproc/enhance.h"
#include "quietframe/imageproc/object.h"
#include "quietframe/imageproc/render.h"
#include "quietframe/imageproc/resize.h"

#endif
