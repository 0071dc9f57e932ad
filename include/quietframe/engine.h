/** The burst engine below the public API, for hosts that drive its steps themselves. */
#ifndef QUIETFRAME_ENGINE_H
#define QUIETFRAME_ENGINE_H

#include "quietframe/engine/descriptors.h"
#include "quietframe/engine/finishing.h"
#include "quietframe/engine/image_func.h"
#include "quietframe/engine/placement.h"
#include "quietframe/engine/qframe5.h"

#endif
