// The images of MvecDetect's pyramids.
#include <numeric>

#include "foundation/memory/allocate.h"
#include "image/image_util.h"
#include "motion/detect/detector.h"
#include "motion/tracker/contrast.h"
#include "quietframe/foundation/raw_double.h"
#include "quietframe/motion/tracker_util.h"

using namespace qf;

namespace {

/// The mean of the rows' means of `term(sample)`, each one truncated.
template <class Term>
int32_t meanByRows(detect::GreyPlane image, Term term) {
  // Rows with means of 10.9 and 11.9 add 10 and 11, and the result is 21 / 2 = 10. The truncation
  // is part of the result, so summing all samples at once would change it.
  uint64_t sum = 0;
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* const row = image.row(y);
    sum +=
        std::transform_reduce(row, row + image.width, uint64_t{0}, std::plus{}, term) / image.width;
  }
  return static_cast<int32_t>(sum / image.height);
}

}  // namespace

RavStatus ImageUint8_normForMvecDetect(Image* dst, const Image* src) {
  if (!dst || !src || src->format != RAV_FORMAT_UINT8 || isEmpty(*src) || !src->plane[0]) {
    return RAV_INVALID_ARGUMENT;
  }
  // With the same image for both, the work is done in place and the image must not be initialized
  // again.
  if (dst != src) RETURN_IF_FAILED(Image_init(dst, src->width, src->height, nullptr, src->format));
  ScopedBuffer<int32_t> table(src->env);
  RETURN_IF_FAILED(table.allocate(kToneTableSize));

  const auto samples = planeOf<const uint8_t>(*src);
  const int32_t mean = meanByRows(samples, [](int v) -> uint64_t { return v; });
  // Taken about the truncated mean.
  const int32_t variance =
      meanByRows(samples, [=](int v) -> uint64_t { return (v - mean) * (v - mean); });
  // A flat image has a deviation of 0, which is raised to 1. The table is finished before any
  // sample is overwritten.
  makeToneTable(ToneTable(table.span()), {mean, std::max(isqrt(variance), 1)});
  applyToneTable(planeOf<uint8_t>(*dst), samples, table.data());
  return RAV_OK;
}

RavStatus ImageUint8_shrink2ForMvecDetect(Image* dst, const Image* src) {
  return TrackerUtil_shrink2ForMvecDetect(dst, src, nullptr);
}
