// What each colour conversion must give, a pixel at a time, straight from the formulas.
#pragma once

#include "tests/image/pixel_model.h"

namespace qf::test {

/// Converts `area` of `src` to the same place of `dst`, by the rule for their pair of formats.
void convertByModel(const Image& dst, const Image& src, Rect area);

}  // namespace qf::test
