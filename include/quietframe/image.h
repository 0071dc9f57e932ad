/** The image model: the Image record, its 86 pixel formats, and the conversions between them. */
#ifndef QUIETFRAME_IMAGE_H
#define QUIETFRAME_IMAGE_H

#include "quietframe/image/channels.h"
#include "quietframe/image/clear.h"
#include "quietframe/image/convert.h"
#include "quietframe/image/depth.h"
#include "quietframe/image/format.h"
#include "quietframe/image/record.h"
#include "quietframe/image/shrink.h"

#endif
