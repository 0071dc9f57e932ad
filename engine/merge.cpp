// The weighted mean of the frames. All decisions are taken on small maps; each full-size frame is
// touched once, when it is warped into the result.
#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "engine/blend_factors.h"
#include "engine/frame.h"
#include "engine/frame_rows.h"
#include "engine/render_accum.h"
#include "engine/stage_images.h"
#include "foundation/math/arm_semantics.h"
#include "imageproc2/blur.h"
#include "imageproc2/planes.h"
#include "quietframe/engine/image_func.h"
#include "quietframe/image.h"
#include "quietframe/motion/tracker_util.h"

using namespace qf;

namespace {

constexpr int kNoFrame = -1;

Status sizePyramid(const Qframe5& engine, Image* pyramid, ImageFormat format) {
  for (int level = 0; level < engine.numberOfLevels; ++level) {
    const Image& map = engine.ghostLevelsA[level];
    RETURN_IF_FAILED(Image_init(&pyramid[level], map.width, map.height, nullptr, format));
  }
  return RAV_OK;
}

/// Whether the motion maps every point to itself: a multiple of the identity matrix, as the motion
/// of the base frame comes normalised.
bool isIdentityMap(const Mvec8Real& motion) {
  const double* const m = motion.m;
  const double scale = m[0];
  return __builtin_isfinite(scale) && scale != 0 && m[4] == scale && m[8] == scale &&
         std::ranges::all_of(std::array{m[1], m[2], m[3], m[5], m[6], m[7]},
                             [](double entry) { return entry == 0; });
}

/// Whether ImageProc2_render by `motion` takes `image` and gives it back: such a motion puts each
/// sample's position on a whole pixel, which takes no weight from its neighbours. The chroma moves
/// by the motion carried to its grid, as the render carries it. Odd sides are left out, since the
/// render leaves the last chroma column and row of such an image as they were (reduced copies are
/// even).
bool movesNothing(const Mvec8Real& motion, const Image& image) {
  if (!isIdentityMap(motion) || !(isSemiplanar8(image.format) || isSemiplanar10(image.format)) ||
      image.width % 2 != 0 || image.height % 2 != 0) {
    return false;
  }
  for (int index = 1; index < layoutOf(image.format).planeCount(); ++index) {
    Mvec8Real carried{};
    const double scale = static_cast<double>(planeView(image, index).width) / image.width;
    if (TrackerUtil_similarTransform(&carried, &motion, nullptr, scale, 0) != RAV_OK ||
        !isIdentityMap(carried)) {
      return false;
    }
  }
  return true;
}

/// Of the frame's aligned reduced copy, slightly blurred so that noise does not pass for motion. A
/// frame that its motion leaves in place, as the base frame, is taken as it is.
Status buildPyramid(Qframe5& engine, int index, Image* pyramid) {
  ImageProc2* const proc = &engine.imageProc;
  const Image& reduced = engine.reducedImages[index];
  const double scale = static_cast<double>(reduced.width) / engine.width;
  Mvec8Real motion{};
  RETURN_IF_FAILED(
      TrackerUtil_similarTransform(&motion, &engine.matrices[index], nullptr, scale, 0));
  const bool asIs = movesNothing(motion, reduced);
  ScopedImage warped(engine.env);
  if (!asIs) {
    RETURN_IF_FAILED(warped.initLike(reduced));
    RETURN_IF_FAILED(ImageProc2_render(proc, &warped, &reduced, motion.m));
  }
  RETURN_IF_FAILED(resizeThenBlur(*proc, *pyramid, asIs ? reduced : warped,
                                  std::min(pyramid->width, pyramid->height) / 500.0));
  for (int level = 1; level < engine.numberOfLevels; ++level) {
    RETURN_IF_FAILED(ImageProc2_resizeImage(proc, &pyramid[level], &pyramid[level - 1]));
  }
  return RAV_OK;
}

/// Resizing leaves out the last chroma column and row of an odd size.
void repeatChromaEdge(const Image& frame) {
  const int pairBytes = layoutOf(frame.format).planes[1].groupBytes;
  const Plane<uint8_t> chroma = chroma420Of<uint8_t>(frame);
  for (int y = 0; frame.width % 2 != 0 && y < frame.height / 2; ++y) {
    uint8_t* const last = chroma.row(y) + (chroma.width - 1) * pairBytes;
    std::copy_n(last - pairBytes, pairBytes, last);
  }
  if (frame.height % 2 != 0) {
    std::copy_n(chroma.row(chroma.height - 2), chroma.width * pairBytes,
                chroma.row(chroma.height - 1));
  }
}

/// Brings the cropped base frame to the output's size in `baseImage`, through the frame filter.
/// Where `asIs`, the base image is the view of the frame.
Status prepareBaseImage(Qframe5& engine, const Image& frame, bool asIs) {
  const Rect& crop = engine.cropRect;
  const auto viewOfCrop = [&](Image& view) {
    return Image_initSubImage(&view, &frame, crop.x0, crop.y0, crop.x1 - crop.x0,
                              crop.y1 - crop.y0);
  };
  if (asIs) return viewOfCrop(engine.baseImage);
  const Image& output = *engine.output;
  if (!engine.baseImage.plane[0]) {
    RETURN_IF_FAILED(
        Image_init(&engine.baseImage, output.width, output.height, nullptr, output.format));
  }
  ScopedImage view(engine.env);
  RETURN_IF_FAILED(viewOfCrop(view));
  const Qframe5Callback filter = engine.callbacks.frameFilter;
  if (haveSameSize(view, engine.baseImage)) {
    return filter ? filter(&engine.baseImage, &view, engine.callbackUser)
                  : copyFrame(engine.pel, engine.baseImage, view);
  }

  ScopedImage filtered(engine.env);
  if (filter) {
    RETURN_IF_FAILED(filtered.initLike(view));
    RETURN_IF_FAILED(filter(&filtered, &view, engine.callbackUser));
  }
  RETURN_IF_FAILED(
      ImageProc2_resizeImage(&engine.imageProc, &engine.baseImage, filter ? &filtered : &view));
  repeatChromaEdge(engine.baseImage);
  return RAV_OK;
}

/// The planes of the base image that the first further frame blends onto where they lie, instead
/// of onto a copy of them in the result.
constexpr FramePlanes kBlendedOntoBase =
    kBlendsChromaOntoBase ? FramePlanes::kBoth : FramePlanes::kLuma;

/// Copies into the result what the first further frame will not blend onto the base image. The
/// rest waits: the merge copies it only where no further frame blends onto it.
Status addBaseFrame(Qframe5& engine, int index, const Image& frame, double weight, bool asIs) {
  RETURN_IF_FAILED(buildPyramid(engine, index, engine.framePyramidA));
  RETURN_IF_FAILED(
      ImageUint16_clear(&engine.weightSum, static_cast<uint16_t>(toInt32(weight * kQ7One))));
  RETURN_IF_FAILED(prepareBaseImage(engine, frame, asIs));
  if (kBlendedOntoBase == FramePlanes::kBoth) return RAV_OK;
  return copyFrame(engine.pel, engine.stageImage0, engine.baseImage, FramePlanes::kChroma);
}

bool isSpareImageInUse(const Qframe5& engine) {
  return engine.needsFrameCopy || engine.stageImage0.plane[0] == engine.spareImage.plane[0] ||
         engine.stageImage0.plane[1] == engine.spareImage.plane[1];
}

/// `ontoBase` while the result waits for the base image.
Status addFurtherFrame(Qframe5& engine, int index, const Image& frame, double weight,
                       bool ontoBase) {
  RETURN_IF_FAILED(buildPyramid(engine, index, engine.framePyramidB));
  RETURN_IF_FAILED(Qframe5_makeGhostMap(&engine, &engine.ghostMap));
  RETURN_IF_FAILED(updateBlendFactors(engine, weight));

  const Image* source = &frame;
  ScopedImage temporary(engine.env);
  if (engine.callbacks.frameFilter) {
    Image* const filtered = isSpareImageInUse(engine) ? &temporary : &engine.spareImage;
    RETURN_IF_FAILED(Image_init(filtered, frame.width, frame.height, nullptr, frame.format));
    RETURN_IF_FAILED(engine.callbacks.frameFilter(filtered, &frame, engine.callbackUser));
    source = filtered;
  }
  return (ontoBase ? renderAccumOntoBase : Qframe5ImageFunc_renderAccum)(
      &engine.imageProc, &engine.stageImage0, source, &engine.baseImage, &engine.blendFactorMap,
      engine.matrices[index].m, engine.param.texturePreservationLevel);
}

/// 1 for the sharpest frame, falling to 0 at the minimum sharpness.
double softWeight(const Qframe5& engine, std::span<const int32_t> order, int index) {
  constexpr double kNotQuiteZero = 1e-9;
  double best = 0;
  for (int32_t frame : order) best = std::max<double>(best, engine.sharpness[frame]);
  const double ratio = engine.param.minimumSharpnessRatio;
  return (engine.sharpness[index] / best - ratio + kNotQuiteZero) *
         (1 / (1 - ratio + kNotQuiteZero));
}

/// RAV_FRAME_MERGED for a frame that is fit to merge, else why it is not.
int judgeFrame(const Qframe5& engine, int index, int sharpest, double weight) {
  const Qframe5Param& param = engine.param;
  if (!param.softWeighting &&
      param.minimumSharpnessRatio * engine.sharpness[sharpest] > engine.sharpness[index]) {
    return RAV_FRAME_TOO_BLURRED;
  }
  if (weight <= 0) return RAV_FRAME_UNTOUCHED;
  const bool aligned =
      !engine.excluded[index] && Qframe5_getValidRect(&engine, nullptr, &engine.matrices[index]);
  return aligned ? RAV_FRAME_MERGED : RAV_FRAME_NOT_MERGED;
}

/// `inOutput` is the frame whose memory the output shares.
Status mergeFrames(Qframe5& engine, const Image* frames, std::span<const int32_t> order,
                   int inOutput) {
  RETURN_IF_FAILED(sizePyramid(engine, engine.framePyramidA, frames[order[0]].format));
  RETURN_IF_FAILED(sizePyramid(engine, engine.framePyramidB, frames[order[0]].format));
  const int moved = engine.needsFrameCopy ? inOutput : kNoFrame;
  if (moved != kNoFrame) RETURN_IF_FAILED(copyFrame(engine.pel, engine.spareImage, frames[moved]));
  const bool baseAsIs = baseFrameServesAsIs(engine, frames, order);

  // Whether the result still waits for planes of the base image.
  bool basePending = false;
  const auto settleBase = [&] {
    return std::exchange(basePending, false)
               ? copyFrame(engine.pel, engine.stageImage0, engine.baseImage, kBlendedOntoBase)
               : RAV_OK;
  };
  for (const int32_t index : order) {
    const double weight = engine.param.softWeighting ? softWeight(engine, order, index) : 1.0;
    const int verdict = judgeFrame(engine, index, order[0], weight);
    if (verdict == RAV_FRAME_MERGED) {
      const Image& frame = index == moved ? engine.spareImage : frames[index];
      if (engine.numberOfMergedImages == 0) {
        RETURN_IF_FAILED(addBaseFrame(engine, index, frame, weight, baseAsIs));
        basePending = true;
      } else {
        const Status status = addFurtherFrame(engine, index, frame, weight, basePending);
        if (status != RAV_OK) {
          settleBase();  // The frames merged so far stay in the result.
          return status;
        }
        basePending = false;
      }
      ++engine.numberOfMergedImages;
    }
    engine.mergeStatus[index] = verdict;
  }
  RETURN_IF_FAILED(settleBase());
  return engine.numberOfMergedImages > 0 ? RAV_OK : RAV_FAILED;
}

bool fitsOutput(const Image& frame, const Image& output) {
  return haveSameSize(frame, output) && frame.format == output.format && frame.plane[0] &&
         frame.plane[1];
}

}  // namespace

RavStatus Qframe5_merge(Qframe5* engine, const Image* frames, const int32_t* order, int32_t count) {
  if (!engine || !frames || !order || count < 1) return RAV_INVALID_ARGUMENT;
  if (!engine->output || !engine->ghostLevelsB) return RAV_INVALID_STATE;
  const Image& output = *engine->output;
  const std::span<const int32_t> entries(order, count);
  const auto isFrame = [&](int32_t index) {
    return index >= 0 && index < engine->numberOfImages && fitsOutput(frames[index], output);
  };
  if (!std::ranges::all_of(entries, isFrame)) return RAV_INVALID_ARGUMENT;
  if (!isSemiplanar8(output.format) && !isSemiplanar10(output.format)) return RAV_UNSUPPORTED;

  engine->mergeCount = count;
  const auto shared = std::ranges::find_if(
      entries, [&](int32_t index) { return frames[index].plane[0] == output.plane[0]; });
  const int inOutput = shared != entries.end() ? *shared : kNoFrame;
  if (!engine->param.allowOutputOverInput &&
      (inOutput != kNoFrame || liesOverFrames(output, std::span(frames, engine->numberOfImages)))) {
    return RAV_INVALID_ARGUMENT;
  }

  std::fill_n(engine->mergeStatus, engine->numberOfImages, RAV_FRAME_UNTOUCHED);
  RETURN_IF_FAILED(placeStageImages(*engine, frames, entries));
  if (count > 1) return mergeFrames(*engine, frames, entries, inOutput);
  RETURN_IF_FAILED(ImageUint16_clear(&engine->weightSum, kQ7One));
  return copyFrame(engine->pel, engine->stageImage0, frames[order[0]]);
}

RavStatus Qframe5_getMergeStatus(const Qframe5* engine, int32_t* status, int32_t index) {
  if (!engine || !status || index < 0 || index >= engine->numberOfImages) {
    return RAV_INVALID_ARGUMENT;
  }
  *status = engine->mergeStatus[index];
  return RAV_OK;
}
