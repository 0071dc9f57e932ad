// The 3x3 minimum, maximum and medians of both image libraries, apart from where their bands run.
#pragma once

#include "foundation/function_ref.h"
#include "foundation/status.h"
#include "kernels/band_neighbourhood.h"
#include "quietframe/foundation/env.h"
#include "quietframe/image/record.h"

namespace qf {

enum class Rank3x3 { kMinimum, kMaximum, kMedian, kCrossMedian };

inline bool isInPlace(const Image& dst, const Image& src) { return dst.plane[0] == src.plane[0]; }

/// A row of each result reads the rows on either side, and may overwrite them. The seams of the
/// bands fall on the nearest rows.
constexpr Neighbourhood kFilter3x3InPlace{.reach = {.above = 1, .below = 1, .inPlace = true},
                                          .rule = nearestSplit};

/// Filters plane 0 in `bands`, cut by kFilter3x3InPlace. In place each band takes up to four rows
/// from `env`. RAV_UNSUPPORTED for empty or unequal sizes, and for other pairs of
/// formats than those that quietframe/imageproc/filter3x3.h lists.
Status filter3x3(Rank3x3 rank, Env* env, const Image& dst, const Image& src, Bands bands,
                 TaskRunner run);

}  // namespace qf
