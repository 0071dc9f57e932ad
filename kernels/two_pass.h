// A separable filter of any radius: along the rows into a temporary plane, then down its columns.
// Nothing is transposed, since vectors run along a row in both passes. The destination is written
// only by the second pass, so it may be the source.
#pragma once

#include "foundation/memory/allocate.h"
#include "kernels/bands.h"
#include "kernels/plane.h"

namespace qf {

/// Fills a temporary of `width` samples by `height` rows with `firstPass(Temp* row, int y)`, and
/// then calls `secondPass(Plane<const Temp>, Rows)` for bands of `secondCount` items (rows, or
/// strips of columns). `run` runs both passes, and cuts both counts into its bands.
template <class Temp, class FirstPass, class SecondPass>
Status runTwoPasses(Env* env, TaskRunner run, int width, int height, int secondCount,
                    const FirstPass& firstPass, const SecondPass& secondPass) {
  if (width < 1 || height < 1) return RAV_OK;
  ScopedBuffer<Temp> buffer(env);
  RETURN_IF_FAILED(buffer.allocate(int64_t{width} * height));
  const Plane<Temp> temp = packedPlane(buffer.data(), width, height);
  RETURN_IF_FAILED(forEachBand(run, height, [&](Rows rows) {
    for (const int y : rows) firstPass(temp.row(y), y);
  }));
  return forEachBand(run, secondCount,
                     [&](Rows items) { secondPass(Plane<const Temp>(temp), items); });
}

}  // namespace qf
