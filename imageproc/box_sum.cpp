/*
 * Sums the samples in a box around each pixel, repeating the edge rows beyond the image. boxSum
 * picks the sum type and the radii from the pair of formats, and sumBoxes runs two sliding passes:
 * along each source row into row sums, then down the columns of those into the destination.
 */
#include "imageproc/filter.h"
#include "kernels/box.h"
#include "quietframe/imageproc/box.h"

namespace qf {
namespace {

/// Each row of the destination is the row above it, plus what enters the window less what leaves.
template <class Sum>
void slideDownColumns(Plane<Sum> dst, Plane<const Sum> rowSums, Columns columns, int radius) {
  Sum* top = dst.row(0);
  using Factor = std::common_type_t<Sum, uint32_t>;
  // Factor is unsigned and 32 bits wide for the integer sums; a product of two uint16_t would be
  // promoted to signed int and could overflow.
  const auto addToTop = [&](int y, Factor times) {
    const Sum* entering = rowSums.clampedRow(y);
    for (const int x : columns) top[x] += entering[x] * times;
  };
  // In the window of row 0, the rows from -radius to 0 all clamp to row 0, hence radius + 1 copies
  // of it.
  for (const int x : columns) top[x] = rowSums.row(0)[x] * static_cast<Factor>(radius + 1);
  const int steps = stepsOfFirstSum<Sum>(rowSums.height, radius);
  for (int y = 1; y <= steps; ++y) addToTop(y, 1);
  // With radius 5 and 2 steps, rows 3 to 5 go in at once, as 3 times the clamped row 5.
  if (steps < radius) addToTop(radius, radius - steps);
  // Each row needs the finished row above it, so the order is fixed and the work is divided by
  // columns.
  for (int y = 1; y < rowSums.height; ++y) {
    const Sum* above = dst.row(y - 1);
    const Sum* entering = rowSums.clampedRow(y + radius);
    const Sum* leaving = rowSums.clampedRow(y - radius - 1);
    Sum* __restrict out = dst.row(y);
    // Wrapping cancels out in unsigned sums: 10 + (5 - 8) passes through a huge value and still
    // gives 7.
    for (const int x : columns) out[x] = above[x] + (entering[x] - leaving[x]);
  }
}

/// Integer sums are unsigned, so that they wrap.
template <class Sum, class Sample = Sum, int kChannels = 1>
Status sumBoxes(const ImageProc& proc, const Image& dst, const Image& src, int radiusX,
                int radiusY) {
  if (radiusX < 0 || radiusY < 0) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(checkEqualSizes(src.format, dst, src));
  const int length = src.width * kChannels;
  const auto across = [&](Sum* out, int y) {
    slideAlongRow<std::common_type_t<Sum, uint32_t>>(
        out, planeOf<const Sample>(src).row(y), src.width, kChannels, radiusX,
        [](auto sum) { return static_cast<Sum>(sum); });
  };
  const auto down = [&](Plane<const Sum> rowSums, Columns columns) {
    slideDownColumns(planeOf<Sum>(dst), rowSums, columns, radiusY);
  };
  return runTwoPasses<Sum>(proc.heap, eighthBandsOn(proc), length, src.height, length, across,
                           down);
}

Status boxSum(const ImageProc& proc, const Image& dst, const Image& src, int sizeX, int sizeY,
              int maxRgbSize) {
  switch (formatPair(dst.format, src.format)) {
    case formatPair(RAV_FORMAT_UINT16, RAV_FORMAT_UINT16):
      // Halving makes an even size act as the next odd one: 4 gives radius 2, a window of 5.
      return sumBoxes<uint16_t>(proc, dst, src, sizeX / 2, sizeY / 2);
    case formatPair(RAV_FORMAT_INT32, RAV_FORMAT_INT32):
      return sumBoxes<uint32_t>(proc, dst, src, sizeX / 2, sizeY / 2);
    case formatPair(RAV_FORMAT_FLOAT, RAV_FORMAT_FLOAT):
      return sumBoxes<float>(proc, dst, src, sizeX / 2, sizeY / 2);
    case formatPair(RAV_FORMAT_RGB161616, RAV_FORMAT_RGB888):
      if (std::min(sizeX, sizeY) < 1 || std::max(sizeX, sizeY) > maxRgbSize) break;
      // Here an even size acts as the odd one below it: 4 gives radius 1, a window of 3. A 15 by
      // 15 window of 8-bit samples sums to at most 57375, which fits 16 bits.
      return sumBoxes<uint16_t, uint8_t, 3>(proc, dst, src, (sizeX - 1) / 2, (sizeY - 1) / 2);
  }
  return RAV_INVALID_ARGUMENT;
}

}  // namespace
}  // namespace qf

using namespace qf;

RavStatus ImageProc_boxSum(ImageProc* proc, Image* dst, const Image* src, int32_t size) {
  return boxSum(*proc, *dst, *src, size, size, /*maxRgbSize=*/15);
}

RavStatus ImageProc_boxSum2(ImageProc* proc, Image* dst, const Image* src, int32_t sizeX,
                            int32_t sizeY) {
  if (src->format == RAV_FORMAT_UINT16) return RAV_INVALID_ARGUMENT;
  return boxSum(*proc, *dst, *src, sizeX, sizeY, /*maxRgbSize=*/25);
}
