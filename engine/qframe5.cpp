// The engine's life cycle and its plain setters.
#include "quietframe/engine/qframe5.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "engine/burst_sizes.h"
#include "engine/frame.h"
#include "engine/restart.h"
#include "engine/tracker_settings.h"
#include "foundation/math/arm_semantics.h"
#include "foundation/memory/allocate.h"

using namespace qf;

namespace {

/// Calls `action` for each image record of the engine's own, apart from the pyramids.
template <class Action>
void forEachImage(Qframe5& engine, Action action) {
  // Construction and recycling both walk this list, so an image record added to the engine has to
  // be added here, or it is neither constructed nor reset.
  for (Image* image :
       {&engine.spareImage, &engine.baseImage, &engine.ghostMap, &engine.blendFactorMap,
        &engine.weightSum, &engine.weightMap, &engine.thresholdMap, &engine.stageImage0,
        &engine.stageImage1, &engine.stageImage2, &engine.stageImage4, &engine.stageImage6,
        &engine.stageImage7, &engine.stageImage8, &engine.stageImage9}) {
    action(*image);
  }
  for (Image& image : engine.reducedImages) action(image);
}

// Relies on numberOfLevels still being the count that the levels were allocated with. Levels that
// were never allocated are null and are skipped.
void releaseLevels(Qframe5& engine, Image*& levels) {
  if (!levels) return;
  for (Image& level : std::span(levels, engine.numberOfLevels)) destruct_Image(&level);
  release(engine.env, levels);
}

// The array is stored in the engine at once, so when a later step of the initialisation fails, the
// next recycle still finds it and releases it.
Status allocateLevels(Qframe5& engine, Image*& levels) {
  levels = allocate<Image>(engine.env, engine.numberOfLevels);
  if (!levels) return RAV_OUT_OF_MEMORY;
  for (Image& level : std::span(levels, engine.numberOfLevels)) construct_Image(&level, engine.env);
  return RAV_OK;
}

/// The frame pyramid gets its planes from the merge, which knows the frames' format.
Status allocatePyramid(Qframe5& engine, Image*& frameLevels, Image*& ghostLevels) {
  RETURN_IF_FAILED(allocateLevels(engine, frameLevels));
  RETURN_IF_FAILED(allocateLevels(engine, ghostLevels));
  Size size{engine.workWidth, engine.workHeight};
  for (Image& level : std::span(ghostLevels, engine.numberOfLevels)) {
    RETURN_IF_FAILED(Image_init(&level, size.width, size.height, nullptr, RAV_FORMAT_UINT8));
    size = halved(size);
  }
  return RAV_OK;
}

// All maps have the working size, not the frame's. The threshold map takes the sample type of the
// frame's planes, because makeThresholdMap() accepts only bytes for 8-bit output and 16-bit
// samples for deep output.
Status allocateMaps(Qframe5& engine, ImageFormat planeFormat) {
  const auto init = [&](Image& map, ImageFormat format) {
    return Image_init(&map, engine.workWidth, engine.workHeight, nullptr, format);
  };
  RETURN_IF_FAILED(init(engine.ghostMap, RAV_FORMAT_UINT8));
  RETURN_IF_FAILED(init(engine.blendFactorMap, RAV_FORMAT_UINT8));
  RETURN_IF_FAILED(init(engine.weightSum, RAV_FORMAT_UINT16));
  RETURN_IF_FAILED(init(engine.weightMap, RAV_FORMAT_UINT8));
  return init(engine.thresholdMap, planeFormat);
}

// Fills in the sizes that the allocations depend on, so it has to run before them. A zero work
// scale is refused before the division.
Status deriveSizes(Qframe5& engine) {
  const Size frame{engine.width, engine.height};
  const int32_t pixelsToTrack = trackedArea(frame, engine.param);
  if (pixelsToTrack == 0 || engine.param.workScale == 0) return RAV_INVALID_ARGUMENT;
  configureTrackerForBursts(engine.tracker, pixelsToTrack);

  const double inverse = engine.inverseWorkScale = 1.0 / engine.param.workScale;
  // The scale applies to each side, so the area takes its inverse twice: with a work scale of 2, a
  // frame of 4000 x 3000 has 12,000,000 pixels and a work area of 3,000,000.
  const int32_t workArea = toInt32(inverse * (inverse * static_cast<double>(frame.area())));
  const Size work = workSizeForArea(frame, workArea);
  if (workArea == 0 || work.area() == 0) return RAV_INVALID_ARGUMENT;
  engine.workWidth = work.width;
  engine.workHeight = work.height;
  engine.numberOfLevels = levelCount(work);
  return RAV_OK;
}

}  // namespace

// Forgets the results of a burst but keeps the frames and face rectangles that were set;
// Qframe5_clean() drops those as well. The crop becomes the whole frame at the engine's present
// size.
void qf::restartBurst(Qframe5& engine) {
  engine.numberOfImagesToMerge = engine.mergeCount = engine.numberOfMergedImages = 0;
  std::ranges::fill(engine.sharpness, 0);
  std::ranges::fill(engine.motionFailed, 0);
  std::ranges::fill(engine.excluded, 0);
  std::ranges::fill(engine.mergeStatus, 0);
  for (Mvec8Real& matrix : engine.matrices) Mvec8Real_setIdentity(&matrix);
  engine.cropRect = {0, 0, engine.width, engine.height};
}

// Has to come before any other call, since even Qframe5_init() starts by recycling what is there.
// Clearing the record first makes the pyramid pointers null, which releaseLevels() relies on. On
// an engine that is in use it would lose the memory held. The environment is kept by pointer and
// must outlive the engine.
RavStatus construct_Qframe5(Qframe5* engine, Env* env) {
  if (!engine || !env) return RAV_INVALID_ARGUMENT;
  std::memset(engine, 0, sizeof *engine);
  engine->env = env;
  forEachImage(*engine, [=](Image& image) { construct_Image(&image, env); });
  RETURN_IF_FAILED(construct_Tracker(&engine->tracker, env));
  RETURN_IF_FAILED(construct_ImageProc2(&engine->imageProc, env));
  return construct_GuidedFilter(&engine->guidedFilter, env);
}

RavStatus Qframe5_init(Qframe5* engine, int32_t width, int32_t height, int32_t numberOfImages,
                       ImageFormat format, const Qframe5Param* param) {
  const Size frame{width, height};
  // Checked before anything is touched, so a bad size or count leaves the engine as it was. A
  // frame of 50,000 x 50,000 is refused, as its 2,500,000,000 pixels exceed the 32-bit limit of
  // 2,147,483,647.
  if (width < 1 || height < 1 || frame.area() > INT32_MAX || numberOfImages < 1 ||
      numberOfImages > RAV_QFRAME5_MAX_IMAGES) {
    return RAV_INVALID_ARGUMENT;
  }
  // Also drops the Pel, the executor and the callbacks, so these have to be set after the
  // initialisation. A failure from here on leaves the old set-up gone.
  RETURN_IF_FAILED(Qframe5_recycle(engine));
  engine->width = width;
  engine->height = height;
  engine->numberOfImages = numberOfImages;
  // The recycling has set the crop from the previous size, so it is set again for the new one.
  engine->cropRect = {0, 0, width, height};
  if (!isSemiplanar8(format) && !isDeep(format)) return RAV_UNSUPPORTED;
  const ImageFormat planeFormat = isDeep(format) ? RAV_FORMAT_UINT16 : RAV_FORMAT_UINT8;

  // One epsilon everywhere, until Qframe5_setEpsilonValues.
  engine->epsilonScale = 16;
  std::ranges::fill(engine->epsilonTable, 32);
  engine->param = param ? *param : defaultParam(frame);

  RETURN_IF_FAILED(deriveSizes(*engine));
  RETURN_IF_FAILED(allocateMaps(*engine, planeFormat));
  RETURN_IF_FAILED(allocatePyramid(*engine, engine->framePyramidA, engine->ghostLevelsA));
  RETURN_IF_FAILED(allocatePyramid(*engine, engine->framePyramidB, engine->ghostLevelsB));
  // The filter works at the full frame size, unlike the maps. Its parameters are the defaults that
  // the recycling has just put in place.
  return GuidedFilter_init(&engine->guidedFilter, width, height, planeFormat,
                           &engine->guidedFilterParam);
}

// Readies the engine for another burst of the same size: buffers, parameters and callbacks stay.
// The frames are only forgotten, not released, as the engine holds just pointers to them.
RavStatus Qframe5_clean(Qframe5* engine) {
  if (!engine) return RAV_INVALID_ARGUMENT;
  restartBurst(*engine);
  engine->numberOfSetImages = engine->numberOfFaceRects = 0;
  std::ranges::fill(engine->images, nullptr);
  std::ranges::fill(engine->imageSet, 0);
  std::ranges::fill(engine->faceRects, FaceRect{});
  return RAV_OK;
}

RavStatus Qframe5_recycle(Qframe5* engine) {
  RETURN_IF_FAILED(Qframe5_clean(engine));
  RETURN_IF_FAILED(destruct_Tracker(&engine->tracker));
  // Constructed again at once, so that a recycled engine can be initialised or recycled once more.
  RETURN_IF_FAILED(construct_Tracker(&engine->tracker, engine->env));
  forEachImage(*engine, [](Image& image) { Image_init(&image, 0, 0, nullptr, RAV_FORMAT_NONE); });
  for (Image** levels : {&engine->framePyramidA, &engine->ghostLevelsA, &engine->framePyramidB,
                         &engine->ghostLevelsB}) {
    releaseLevels(*engine, *levels);
  }
  RETURN_IF_FAILED(GuidedFilter_recycle(&engine->guidedFilter));
  RETURN_IF_FAILED(GuidedFilterParam_setDefault(&engine->guidedFilterParam));

  engine->stageImage3 = nullptr;
  engine->needsFrameCopy = 0;
  std::ranges::fill(engine->epsilonTable, 0);
  engine->epsilonScale = 0;
  engine->parallelExecutor = nullptr;
  engine->callbacks = {};
  // The level count may be zeroed only after the pyramids are released, because releaseLevels()
  // goes by it.
  engine->width = engine->height = engine->workWidth = engine->workHeight = engine->numberOfLevels =
      0;
  return Qframe5_setPel(engine, nullptr);
}

// The environment pointer is wiped too, so the engine has to be constructed again before further
// use. A null engine is turned away by the recycling, before the memory is cleared.
RavStatus destruct_Qframe5(Qframe5* engine) {
  RETURN_IF_FAILED(Qframe5_recycle(engine));
  std::memset(engine, 0, sizeof *engine);
  return RAV_OK;
}

// Only the pointer is kept, so the image must stay alive while the engine uses it. The noise
// reduction reads its format to choose the type of the thresholds.
RavStatus Qframe5_setOutput(Qframe5* engine, Image* output) {
  if (!engine || !output) return RAV_INVALID_ARGUMENT;
  engine->output = output;
  return RAV_OK;
}

// Hands the Pel on to the image processing and the guided filter, so that they and the engine's
// own passes use the same one. Null is accepted, and recycling passes it to detach the old one.
RavStatus Qframe5_setPel(Qframe5* engine, Pel* pel) {
  if (!engine) return RAV_INVALID_ARGUMENT;
  engine->pel = pel;
  RETURN_IF_FAILED(ImageProc2_setPel(&engine->imageProc, pel));
  return GuidedFilter_setPel(&engine->guidedFilter, pel);
}

RavStatus Qframe5_setParallelExecutor(Qframe5* engine, ParallelExecutor* executor) {
  if (!engine) return RAV_INVALID_ARGUMENT;
  engine->parallelExecutor = executor;
  return RAV_OK;
}

// The callbacks are copied, so the caller's record need not last, but the user pointer is passed
// to them as it is. A callback left null is skipped by the noise reduction.
RavStatus Qframe5_setCallabck(Qframe5* engine, const Qframe5Callbacks* callbacks, void* user) {
  if (!engine || !callbacks) return RAV_INVALID_ARGUMENT;
  engine->callbacks = *callbacks;
  engine->callbackUser = user;
  return RAV_OK;
}

// The rectangles are copied. Entries beyond the count keep what an earlier call put there, so
// readers have to go by numberOfFaceRects. A count of 0 clears the list, but the pointer must
// still not be null.
RavStatus Qframe5_setFaceRects(Qframe5* engine, const FaceRect* rects, int32_t count) {
  if (!engine || !rects || count < 0 || count > RAV_MAX_FACE_RECTS) return RAV_INVALID_ARGUMENT;
  std::copy_n(rects, count, engine->faceRects);
  engine->numberOfFaceRects = count;
  return RAV_OK;
}
