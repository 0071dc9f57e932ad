/*
 * Derives the default settings and the working sizes of a burst from the frame's size. One
 * reduction level sets the reduced frames, the tracker's area and the scale of the maps together,
 * so by default all three shrink alike. Areas are turned back into sizes by a search that keeps
 * the frame's shape.
 */
#include "engine/burst_sizes.h"

#include "foundation/math/arm_semantics.h"
#include "image/formats.h"

namespace qf {
namespace {

/// Keeps a landscape frame's reduced copy below 1280 x 960.
int defaultReductionLevel(Size frame) {
  // Halving goes on while the next copy would still be at least 640 wide or 480 high. A 4000 x
  // 3000 frame stops at level 2, or 1000 x 750, as level 3 would give 500 x 375.
  constexpr int kMaxLevel = 4;
  int level = 0;
  while (level < kMaxLevel &&
         (frame.width >> (level + 1) >= 640 || frame.height >> (level + 1) >= 480)) {
    ++level;
  }
  return level;
}

}  // namespace

Qframe5Param defaultParam(Size frame) {
  const int level = defaultReductionLevel(frame);
  return {
      .autoSorting = 1,
      .autoScaling = 0,
      .allowOutputOverInput = 0,
      .sharpnessEvaluationMethod = RAV_SHARPNESS_OF_WHOLE_FRAME,
      .reductionLevel = level,
      .sharpnessSigma = 1.0,
      .areaReductionLevel = level,
      .validAreaPercent = 95.0,
      .workScale = 1 << level,
      .objBlurDetectionLevel = 0.7,
      .softWeighting = 0,
      .minimumSharpnessRatio = 0.85,
      .texturePreservationLevel = 128,
      .chromaDenoiseCenterWeight = 3,
      .chromaDenoiseThresholdOffset = 5,
      .chromaNoiseReductionIteration = 0,
      .saturationLevel = 1024,
      .saturationClampRange = 2,
      .sharpnessEnhanceLevel = 900,
      .sharpnessEnhanceScaleLow = 0.2,
      .sharpnessEnhanceScaleHigh = 0.6,
      .sharpnessEnhanceThreshold = 0.0,
  };
}

Size halved(Size frame, int times) {
  // A side can become 0: 3 halves to 1, which rounds down to 0.
  return {shiftRight(frame.width, times) & ~1, shiftRight(frame.height, times) & ~1};
}

Size sizeForArea(Size frame, int64_t area) {
  // A bisection of the scale in Q15. It rounds up, so that in the end it stays on `high`.
  int64_t low = 0;
  // The search covers scales up to 32 per side; a larger area gets the size at that limit.
  int64_t high = 32 * kQ15One;
  Size size;
  // The range of 2^20 steps closes after 20 probes, and later ones repeat `high`. For 3 pixels of
  // a 4 x 3 frame no size is exact: 2 x 1 is too small, so the result is 2 x 2.
  for (int probe = 0; probe < 30; ++probe) {
    const int64_t scale = (low + high + 1) >> 1;
    size = {saturate<int>(divideRoundingUp(scale * frame.width, kQ15One)),
            saturate<int>(divideRoundingUp(scale * frame.height, kQ15One))};
    if (size.area() == area) break;
    (size.area() > area ? high : low) = scale;
  }
  return size;
}

Size workSizeForArea(Size frame, int64_t area) {
  const Size size = sizeForArea(frame, area);
  // Rounding down can leave fewer pixels than asked for, and turns a side below 4 into 0.
  return {size.width & ~3, size.height & ~3};
}

int32_t trackedArea(Size frame, const Qframe5Param& param) {
  // Each level halves both sides and so quarters the area, hence the doubled shift: 12,000,000
  // pixels at level 2 become 750,000. The area must fit 32 signed bits before the shift.
  return shiftRight(static_cast<int32_t>(frame.area()), wrappingMul(2, param.areaReductionLevel));
}

int levelCount(Size work) {
  constexpr int kCoarsestAreaLimit = 512 * 384;
  int count = 1;
  // A 1000 x 748 map is above the limit, and its half, 500 x 374, is below it, which makes two
  // levels.
  for (; work.area() >= kCoarsestAreaLimit; work = halved(work)) ++count;
  return count;
}

bool isDeep(ImageFormat format) {
  return Image_isYuv10b420Semiplanar(format) || Image_isYuv10bPacked420Semiplanar(format);
}

}  // namespace qf
