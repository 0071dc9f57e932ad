/*
 * Keeps an ImageProc's heap and executor pointers, and computes buffer sizes and scaled image
 * sizes. Construction starts without an executor, and destruction goes through the setter to drop
 * the pointer. The size functions use nothing from an object. Those that scale write through their
 * out parameters, and leave them untouched when a zero input makes them fail.
 */
#include "quietframe/imageproc/object.h"

#include <algorithm>

#include "foundation/math/integer.h"
#include "foundation/status.h"

namespace qf {
namespace {

constexpr int32_t kRankFilterOverhead = 44;

// kFit keeps the result within both target sides, kCover makes it reach both.
enum class Aspect { kFit, kCover };

Status scaleToTarget(Aspect aspect, int32_t& outWidth, int32_t& outHeight, int32_t width,
                     int32_t height, int32_t targetWidth, int32_t targetHeight) {
  if (width == 0 || height == 0 || targetWidth == 0 || targetHeight == 0) return RAV_FAILED;
  // Comparing the cross products compares targetWidth / width with targetHeight / height without a
  // division. For 1920x1080 into 1280x1280 they are 1382400 and 2457600: kFit keeps the width and
  // gives 1280x720, kCover keeps the height and gives 2275x1280. This holds while both products
  // fit 32 bits.
  const int32_t byWidth = wrappingMul(targetWidth, height);
  const int32_t byHeight = wrappingMul(targetHeight, width);
  const bool widthDecides = aspect == Aspect::kFit ? byHeight >= byWidth : byHeight <= byWidth;
  outWidth = widthDecides ? targetWidth : wrappingDiv(byHeight, height);
  outHeight = widthDecides ? wrappingDiv(byWidth, width) : targetHeight;
  return RAV_OK;
}

/// `scale` is Q15.
int32_t scaleRoundingUp(int32_t side, int64_t scale) {
  // Adding one less than a whole pixel before the shift rounds up: side 3 at half scale gives 2.
  // The 64-bit scale keeps the product from overflowing.
  return static_cast<int32_t>((scale * side + kQ15One - 1) >> 15);
}

}  // namespace
}  // namespace qf

using namespace qf;

RavStatus construct_ImageProc(ImageProc* proc, Env* heap) {
  *proc = {heap, nullptr};
  return RAV_OK;
}

RavStatus destruct_ImageProc(ImageProc* proc) {
  return ImageProc_setParallelExecutor(proc, nullptr);
}

RavStatus ImageProc_init(ImageProc* /*proc*/) { return RAV_OK; }

// Only the pointer is stored, so the executor stays the caller's and must outlive its use here.
RavStatus ImageProc_setParallelExecutor(ImageProc* proc, ParallelExecutor* executor) {
  proc->executor = executor;
  return RAV_OK;
}

void ImageProc_debugDumpImage(ImageProc* /*proc*/) {}

uint32_t ImageProc_getBufferSize(int32_t width, int32_t height, ImageFormat format) {
  constexpr uint32_t kReserve = 0x101E00;
  // The rank size wraps at 32 bits and can come out negative. It then counts as 0 instead of
  // turning into a huge unsigned number.
  const uint32_t rank = std::max(ImageProc_filterRank_getBufferSize(width, height, format), 0);
  const uint32_t paddedWords = (static_cast<uint32_t>(width) + 10) * height * 4;
  // Up to 2880x2160 this half-size part stays at 1440 * 1080 = 1555200 bytes.
  const uint32_t halfWidth = std::max(width >> 1, 1440);
  const uint32_t halfHeight = std::max(height >> 1, 1080);
  return std::max(rank, paddedWords) + halfWidth * halfHeight + kReserve;
}

int32_t ImageProc_filterRank_getBufferSize(int32_t width, int32_t height, ImageFormat format) {
  return wrappingAdd(Image_getSize(width, height, format, RAV_SIZE_TOTAL), kRankFilterOverhead);
}

RavStatus ImageProc_getSizeFit(int32_t* outWidth, int32_t* outHeight, int32_t width, int32_t height,
                               int32_t targetWidth, int32_t targetHeight) {
  return scaleToTarget(Aspect::kFit, *outWidth, *outHeight, width, height, targetWidth,
                       targetHeight);
}

RavStatus ImageProc_getSizeMax(int32_t* outWidth, int32_t* outHeight, int32_t width, int32_t height,
                               int32_t targetWidth, int32_t targetHeight) {
  return scaleToTarget(Aspect::kCover, *outWidth, *outHeight, width, height, targetWidth,
                       targetHeight);
}

// Searches for the Q15 scale by bisection, up to 32 times the size. For 100x50 and area 1250 the
// sixth probe, at half scale, gives 50x25 and stops.
RavStatus ImageProc_getSizeArea(int32_t* outWidth, int32_t* outHeight, int32_t width,
                                int32_t height, int32_t area) {
  if (width == 0 || height == 0 || area == 0) return RAV_FAILED;
  constexpr int kProbes = 30;
  int low = 0;
  int high = 32 * kQ15One;
  for (int probe = 0; probe < kProbes; ++probe) {
    // Rounding the midpoint up makes the search settle on `high`. Without an exact match the
    // result is thus the smallest scale that exceeds the area, unless the limit of 32 is too low.
    // The range of 2^20 closes within 20 probes, and the rest repeat the last one.
    const int scale = (low + high + 1) >> 1;
    *outWidth = scaleRoundingUp(width, scale);
    *outHeight = scaleRoundingUp(height, scale);
    const int64_t pixels = int64_t{*outWidth} * *outHeight;
    if (pixels == area) break;
    (pixels < area ? low : high) = scale;
  }
  return RAV_OK;
}
