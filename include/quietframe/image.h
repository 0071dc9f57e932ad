/** The image model: the Image record, its 86 pixel formats, and the conversions between them. */
#ifndef QUIETFRAME_IMAGE_H
#define QUIETFRAME_IMAGE_H

#include "quietframe/image/format.h"
#include "quietframe/image/record.h"

#endif
