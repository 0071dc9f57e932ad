/*
 * Chooses, for luma and chroma separately, which of up to four images (the base frame, one other
 * frame, the output or the spare) holds each stage's result, and builds the stage images as views
 * of that memory. Planning comes first, because the plans tell whether the spare image needs
 * memory, and the views can only take their pointers once it has it. The base image comes last,
 * since the test for it reads the finished merge stage and the spare image.
 */
#include "engine/stage_images.h"

#include <algorithm>
#include <array>
#include <utility>

#include "image/image_util.h"
#include "quietframe/engine/placement.h"

namespace qf {
namespace {

/// By RAV_MEMORY_ value. A burst of one frame has no other frame.
using Memories = std::array<const Image*, 4>;

// The values index the plane and pitch arrays of an image, so their order matters.
enum PlaneIndex { kLuma, kChroma };

/// The plan knows one frame besides the base. That must be the one in the output's memory, if any
/// is.
const Image* otherFrame(const Qframe5& engine, const Image* frames, int base) {
  for (int i = 0; i < engine.numberOfImages; ++i) {
    if (i != base && frames[i].plane[kLuma] == engine.output->plane[kLuma]) return &frames[i];
  }
  // With the output in no other frame, any frame but the base will do: base 0 gives frame 1, base
  // 2 gives frame 0.
  return engine.numberOfImages > 1 ? &frames[base == 0 ? 1 : 0] : nullptr;
}

Status planPlane(const Qframe5& engine, const Memories& memories, PlaneIndex plane,
                 Qframe5Plan& plan) {
  const Qframe5Param& param = engine.param;
  const Image* const other = memories[RAV_MEMORY_OTHER_FRAME];
  const auto isOutput = [&](const Image* frame) {
    return frame && frame->plane[plane] == engine.output->plane[plane];
  };
  // Negative counts become 0. Three chroma iterations count as 0 in the luma plan and 3 in the
  // chroma plan, and sharpening the other way round.
  Qframe5PlanInput input{
      .allowOutputOverInput = param.allowOutputOverInput && other,
      .baseIsOutput = isOutput(memories[RAV_MEMORY_BASE_FRAME]),
      .otherIsOutput = isOutput(other),
      // Such a plan starts in the base frame, and the chroma passes may write back into it.
      .singleMerge = param.allowOutputOverInput &&
                     std::min(engine.mergeCount, engine.numberOfImagesToMerge) == 1,
      .chromaPlane = plane == kChroma,
      .autoScaling = param.autoScaling,
      .chromaPasses = plane == kChroma ? std::max(param.chromaNoiseReductionIteration, 0) : 0,
      .sharpnessLevel = plane == kLuma ? std::max(param.sharpnessEnhanceLevel, 0) : 0,
      .hasPostMerge = engine.callbacks.postMerge != nullptr,
      .hasPostLumaDenoise = engine.callbacks.postLumaDenoise != nullptr,
      .hasPostChromaDenoise = engine.callbacks.postChromaDenoise != nullptr,
      .hasPostSharpen = engine.callbacks.postSharpen != nullptr,
  };
  const Status status = Qframe5Util_assignImagePointers(&plan, &input);
  // Only RAV_FAILED on a single merge earns a second try; any other status goes straight to the
  // caller.
  if (status != RAV_FAILED || !input.singleMerge) return status;
  // No later step would move this plane to the output, so the merge has to.
  input.singleMerge = 0;
  return Qframe5Util_assignImagePointers(&plan, &input);
}

}  // namespace

bool baseFrameServesAsIs(const Qframe5& engine, const Image* frames,
                         std::span<const int32_t> order) {
  const Rect& crop = engine.cropRect;
  const Image& result = engine.stageImage0;
  // The crop's ends are exclusive: x0 = 16 and x1 = 1936 make a width of 1920.
  if (engine.callbacks.frameFilter || crop.x1 - crop.x0 != result.width ||
      crop.y1 - crop.y0 != result.height) {
    return false;
  }
  if (engine.spareImage.plane[kLuma] && shareBytes(result, engine.spareImage)) return false;
  return std::ranges::none_of(order,
                              [&](int32_t index) { return shareBytes(result, frames[index]); });
}

Status placeStageImages(Qframe5& engine, const Image* frames, std::span<const int32_t> order) {
  // The order must hold at least one frame.
  const int base = order[0];
  const Image& output = *engine.output;
  // These are addresses, so the spare image can be listed before it has memory.
  const Memories memories{&frames[base], otherFrame(engine, frames, base), &output,
                          &engine.spareImage};
  Qframe5Plan luma;
  Qframe5Plan chroma;
  // If either plan fails, the engine is still unchanged.
  RETURN_IF_FAILED(planPlane(engine, memories, kLuma, luma));
  RETURN_IF_FAILED(planPlane(engine, memories, kChroma, chroma));
  engine.needsFrameCopy = luma.needsFrameCopy | chroma.needsFrameCopy;

  if (engine.callbacks.frameFilter || luma.needsSpareImage || chroma.needsSpareImage) {
    RETURN_IF_FAILED(
        Image_init(&engine.spareImage, output.width, output.height, nullptr, output.format));
  }
  const std::pair<int, Image*> stages[] = {
      {RAV_SLOT_MERGE, &engine.stageImage0},
      {RAV_SLOT_POST_MERGE, &engine.stageImage6},
      {RAV_SLOT_LUMA_DENOISE, &engine.stageImage1},
      {RAV_SLOT_POST_LUMA_DENOISE, &engine.stageImage7},
      {RAV_SLOT_CHROMA_FIRST_PASS, &engine.stageImage2},
      {RAV_SLOT_POST_CHROMA_DENOISE, &engine.stageImage8},
      {RAV_SLOT_SHARPEN, &engine.stageImage4},
      {RAV_SLOT_POST_SHARPEN, &engine.stageImage9},
  };
  for (const auto& [slot, stage] : stages) {
    // The planes of one stage may come from different images, such as luma from the output and
    // chroma from the spare, so each brings its own pitch.
    const Image& y = *memories[luma.source[slot]];
    const Image& uv = *memories[chroma.source[slot]];
    const ImagePlanes2 planes{{y.plane[kLuma], uv.plane[kChroma]},
                              {y.pitch[kLuma], uv.pitch[kChroma]}};
    RETURN_IF_FAILED(
        Image_initWithPitch(stage, output.width, output.height, &planes, output.format));
  }
  // This points at a whole image instead of a view. The pointer outlives the local array, but the
  // frames must outlive its use.
  engine.stageImage3 = memories[luma.source[RAV_SLOT_CHROMA_LAST_PASS]];
  // Such a base image becomes a view of the base frame when the merge comes to it.
  if (baseFrameServesAsIs(engine, frames, order)) {
    return Image_init(&engine.baseImage, 0, 0, nullptr, RAV_FORMAT_NONE);
  }
  return Image_init(&engine.baseImage, output.width, output.height, nullptr, output.format);
}

}  // namespace qf
