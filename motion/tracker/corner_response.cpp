/*
 * Computes a Harris corner response for every `step`-th pixel in both directions and stores them
 * as a smaller 32-bit image. computeResponses checks its input, sizes and clears the output, and
 * then shares out the rows that keep clear of the border, so samples near the border stay zero.
 * Each response comes from the gradients of a 4x4 block around its pixel. calcFeatImage does the
 * same work without an executor.
 */
#include "motion/tracker/corner_response.h"

#include "image/image_util.h"
#include "kernels/plane.h"
#include "motion/tracker/dot_product.h"
#include "motion/tracker/slices.h"

namespace qf {
namespace {

// A sample's block spans the pixels -1 to 2, and its gradients one more on each side.
constexpr int kReachBefore = 2;
constexpr int kReachAfter = 3;

/// Four pixels of this row and four of the next.
HWY_INLINE BlockVector loadTwoRows(const uint8_t* from, ptrdiff_t pitch) {
  const hn::Full32<uint8_t> four;
  const auto both =
      hn::Combine(hn::Full64<uint8_t>(), hn::LoadU(four, from + pitch), hn::LoadU(four, from));
  return hn::PromoteTo(BlockLanes(), both);
}

/// The Harris measure, modulo 2^32.
HWY_INLINE int32_t responseAt(const uint8_t* pixel, ptrdiff_t pitch) {
  DotProduct xx, yy, xy;
  // Each pass covers two rows, so -1 and 1 together cover the rows -1 to 2.
  for (const int row : {-1, 1}) {
    const uint8_t* const half = pixel + row * pitch - 1;
    const auto gx = hn::Sub(loadTwoRows(half + 1, pitch), loadTwoRows(half - 1, pitch));
    const auto gy = hn::Sub(loadTwoRows(half + pitch, pitch), loadTwoRows(half - pitch, pitch));
    xx.add(gx, gx);
    yy.add(gy, gy);
    xy.add(gx, gy);
  }
  // The gradients are differences across two pixels, so their products are four times too large;
  // the shift takes that back.
  const uint32_t p = xx.total() >> 2, q = yy.total() >> 2, r = xy.total() >> 2;
  // The trace term weighs 1/16: p = q = 100 with r = 0 gives 10000 - 2500 = 7500, while an edge
  // with p = 100 and q = r = 0 gives -625 and ends as 0. Unsigned arithmetic makes the wrap well
  // defined, and squares a negative r correctly.
  return std::max(static_cast<int32_t>(p * q - r * r - ((p + q) * (p + q) >> 4)), 0);
}

/// The samples along one side that keep clear of its ends.
Range innerSamples(int side, int step, int window) {
  if (side <= kReachBefore + kReachAfter) return {};
  const int margin = window >> 1;
  // The first bound is rounded up and the second is exclusive. Side 100, step 4 and window 16 give
  // the samples 2 to 22, which are the pixels 8 to 88.
  return {(std::max(margin, kReachBefore) - 1) / step + 1,
          std::min((side - margin) / step, (side - 1 - kReachAfter) / step + 1)};
}

}  // namespace

Status computeResponses(Image* responses, const Image* image, int step, int window, int method,
                        ParallelExecutor* executor) {
  if (!responses || !image || responses == image || method != RAV_FEATURE_HARRIS || window < 2 ||
      step < 1 || image->format != RAV_FORMAT_UINT8 ||
      !planeHolds(*image, 0, image->width, image->height)) {
    return RAV_INVALID_ARGUMENT;
  }
  RETURN_IF_FAILED(Image_init(responses, (image->width - 1) / step + 1,
                              (image->height - 1) / step + 1, nullptr, RAV_FORMAT_INT32));
  const auto to = planeOf<int32_t>(*responses);
  // The loops below skip the border samples, so they must be cleared here.
  for (int j = 0; j < to.height; ++j) std::fill_n(to.row(j), to.width, 0);

  const auto from = planeOf<const uint8_t>(*image);
  const Rows rows = innerSamples(from.height, step, window);
  const Columns columns = innerSamples(from.width, step, window);
  if (rows.empty()) return RAV_OK;
  return forEachSlice(executor, rows.size(), [=](Rows slice) {
    // Slices count from 0, so the first inner row is added back. No two slices write the same row.
    for (int j : Rows{rows.first + slice.first, rows.first + slice.last}) {
      const uint8_t* const pixels = from.row(j * step);
      int32_t* const samples = to.row(j);
      for (int i : columns) samples[i] = responseAt(pixels + i * step, from.pitch);
    }
  });
}

}  // namespace qf

RavStatus calcFeatImage(Image* responses, const Image* image, int32_t step, int32_t window,
                        int32_t method) {
  return qf::computeResponses(responses, image, step, window, method, nullptr);
}
