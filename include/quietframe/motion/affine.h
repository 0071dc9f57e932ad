/** Affine motions in fixed point. */
#ifndef QUIETFRAME_MOTION_AFFINE_H
#define QUIETFRAME_MOTION_AFFINE_H

#include "quietframe/foundation/env.h"

RAV_BEGIN_DECLS

/** Maps (x, y) to (m0 x + m1 y + m2, m3 x + m4 y + m5). All six are Q15. */
typedef struct Mvec6F32 {
  int32_t m[6];
} Mvec6F32;

RAV_END_DECLS

#endif
