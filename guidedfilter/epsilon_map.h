// The epsilon map at the size of the coefficients.
#pragma once

#include "foundation/status.h"
#include "quietframe/guidedfilter/filter.h"

namespace qf {

/// Whether shrinkMapDirectly serves this map, source and shrunk size: where stretching the map to
/// the source and resizing the rectangle of that both interpolate, and the full-size map of the
/// filter holds the rows of one band.
bool shrinksMapDirectly(const GuidedFilter& filter, const Image& src, const Image& map,
                        int shrunkWidth, int shrunkHeight);

/// Writes `shrunk`, of the shrunk size, as resizing `map` to the size of `src` and the rectangle
/// of that to the shrunk size would: it makes only the rows of the stretched map that are read,
/// each where it is used, in the memory of the full-size map, which keeps nothing whole.
Status shrinkMapDirectly(const GuidedFilter& filter, const Image& shrunk, const Image& src,
                         const Image& map);

}  // namespace qf
