/** The image model: the Image record, its 86 pixel formats, and the conversions between them. */
#ifndef QUIETFRAME_IMAGE_H
#define QUIETFRAME_IMAGE_H

#include "quietframe/image/bayer.h"
#include "quietframe/image/channels.h"
#include "quietframe/image/clear.h"
#include "quietframe/image/convert.h"
#include "quietframe/image/debug_image.h"
#include "quietframe/image/depth.h"
#include "quietframe/image/format.h"
#include "quietframe/image/record.h"
#include "quietframe/image/repack.h"
#include "quietframe/image/rgb_to_yuv.h"
#include "quietframe/image/shrink.h"
#include "quietframe/image/yuv_to_rgb.h"

#endif
