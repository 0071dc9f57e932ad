/** Edge-preserving smoothing, and the window sums and box blurs that go with it. */
#ifndef QUIETFRAME_GUIDEDFILTER_H
#define QUIETFRAME_GUIDEDFILTER_H

#include "quietframe/guidedfilter/box_blur.h"
#include "quietframe/guidedfilter/coefficients.h"
#include "quietframe/guidedfilter/filter.h"
#include "quietframe/guidedfilter/window_sums.h"

#endif
