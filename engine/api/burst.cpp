// The calls of a burst: start, add, result and reset.
#include <algorithm>

#include "engine/api/context.h"
#include "engine/frame.h"
#include "engine/frame_rows.h"
#include "engine/restart.h"
#include "foundation/math/arm_semantics.h"
#include "quietframe/engine/descriptors.h"
#include "quietframe/image.h"

using namespace qf;

namespace {

// Connects the format that the engine works in with the one that the host wants.
struct Route {
  ImageFormat work;
  ImageFormat output;
  Status (*convert)(Image* dst, const Image* src);  ///< Null when the engine writes the output.
};

// `convert` is null exactly where both formats are equal. takeOutput relies on the same equality
// when it lets the engine write straight into the host's image, so a row that breaks this rule
// would lose the result or convert it onto itself. The order of the chroma is the same on both
// sides of a row.
constexpr Route kRoutes[] = {
    {RAV_FORMAT_YUV420_SEMIPLANAR, RAV_FORMAT_YUV420_SEMIPLANAR, nullptr},
    {RAV_FORMAT_YUV420_SEMIPLANAR, RAV_FORMAT_YUV10B420_SEMIPLANAR,
     Image_conv_toYuv10b420Semiplanar},
    {RAV_FORMAT_YUV420_SEMIPLANAR, RAV_FORMAT_YUV16B420_SEMIPLANAR,
     Image_conv_toYuv16b420Semiplanar},
    {RAV_FORMAT_YVU420_SEMIPLANAR, RAV_FORMAT_YVU420_SEMIPLANAR, nullptr},
    {RAV_FORMAT_YVU420_SEMIPLANAR, RAV_FORMAT_YVU10B420_SEMIPLANAR,
     Image_conv_toYvu10b420Semiplanar},
    {RAV_FORMAT_YVU420_SEMIPLANAR, RAV_FORMAT_YVU16B420_SEMIPLANAR,
     Image_conv_toYvu16b420Semiplanar},
    {RAV_FORMAT_YUV10B420_SEMIPLANAR, RAV_FORMAT_YUV10B420_SEMIPLANAR, nullptr},
    {RAV_FORMAT_YUV10B420_SEMIPLANAR, RAV_FORMAT_YUV420_SEMIPLANAR, Image_conv_toYuv420Semiplanar},
    {RAV_FORMAT_YVU10B420_SEMIPLANAR, RAV_FORMAT_YVU10B420_SEMIPLANAR, nullptr},
    {RAV_FORMAT_YVU10B420_SEMIPLANAR, RAV_FORMAT_YVU420_SEMIPLANAR, Image_conv_toYvu420Semiplanar},
};

/// Null for a pair of formats that is not served.
const Route* routeOf(const Quietframe5Context& context) {
  // Derives the work format from the input instead of reading context.workFormat, since start asks
  // for the route before it sets that.
  const auto* const route = std::ranges::find_if(kRoutes, [&](const Route& candidate) {
    return candidate.work == workFormatOf(context.inputFormat) &&
           candidate.output == context.outputFormat;
  });
  return route != std::end(kRoutes) ? route : nullptr;
}

// Two overloads, so that the templates below can take either kind of descriptor.
Status wrap(Image& image, const ImageData& data, ImageFormat format) {
  return IF_initImage(&image, &data, format);
}

Status wrap(Image& image, const ImageDataEx& data, ImageFormat format) {
  return IF_initImageEx(&image, &data, format);
}

/// Makes `image` a view of the host's planes, provided that every row can be reached and that no
/// byte of them lies in the instance's buffer, where an output would overwrite the instance and
/// the arena a frame.
template <class Descriptor>
Status viewHostImage(const Quietframe5Context& context, Image& image, const Descriptor& data,
                     ImageFormat format) {
  // Reads the descriptor into a view first; the later checks work on its planes and pitches.
  RETURN_IF_FAILED(wrap(image, data, format));
  if (isEmpty(image) || std::max(image.width, image.height) > kMaxFrameSide) {
    return RAV_INVALID_ARGUMENT;
  }
  const ImageFormatLayout& layout = layoutOf(format);
  const unsigned wordBytes = layout.planes[0].groupBytes;
  for (int k = 0; k < layout.planeCount(); ++k) {
    // For a word size that is a power of two, the combined bits are divisible by it only if
    // address and pitch both are: with words of 2 bytes, an odd address or an odd pitch is
    // refused.
    const bool aligned =
        (reinterpret_cast<uintptr_t>(image.plane[k]) | image.pitch[k]) % wordBytes == 0;
    if (!image.plane[k] || !aligned || image.pitch[k] < layout.planes[k].rowBytes(image.width)) {
      return RAV_INVALID_ARGUMENT;
    }
  }
  // Comes last, when the planes are known to be present and their pitches long enough to tell what
  // memory they span.
  return liesIn(image, hostBuffer(context)) ? RAV_INVALID_ARGUMENT : RAV_OK;
}

/// Makes `image`, which keeps its arena, a view of the planes of `view`.
Status adopt(Image& image, const Image& view) {
  // Hands over two planes, as semi-planar formats have, and copies pointers rather than pixels.
  // The host's memory therefore has to stay valid for as long as the image is used.
  const ImagePlanes2 planes{{view.plane[0], view.plane[1]}, {view.pitch[0], view.pitch[1]}};
  return Image_initWithPitch(&image, view.width, view.height, &planes, view.format);
}

Status takeOutput(Quietframe5Context& context, const Image& output) {
  // Later frames are held to this size.
  context.width = output.width;
  context.height = output.height;
  RETURN_IF_FAILED(adopt(context.outputImage, output));
  // With equal formats, outputImage and resultImage are two views of the same memory and the
  // engine writes the final pixels itself. Otherwise the result gets storage of its own in the
  // work format, and finish converts it.
  if (context.workFormat == context.outputFormat) return adopt(context.resultImage, output);
  return Image_init(&context.resultImage, output.width, output.height, nullptr, context.workFormat);
}

Status startWorkers(Quietframe5Context& context) {
  // The settings have to be in place before Pel_init is called.
  PelParams& params = context.pel.params;
  params.numberOfWorkers = context.numberOfThreads;
  params.processorMask = context.affinityMask;
  params.pinEachWorker = 1;
  return Pel_init(&context.pel);
}

Status setStrengths(Quietframe5Context& context) {
  // The tables are used from 1 to `count` inclusive, hence the extra element; entry 0 stays zero.
  // Luma strengths remain fractions, while chroma thresholds become whole numbers after scaling.
  const int count = context.numberOfMergeImages;
  float epsilons[RAV_MAX_IMAGES + 1] = {};
  int32_t thresholds[RAV_MAX_IMAGES + 1] = {};
  for (int k = 1; k <= count; ++k) {
    epsilons[k] = context.lumaNrCoeff * context.lumaNrTable[k];
    thresholds[k] = toInt32(context.chromaNrCoeff * static_cast<float>(context.chromaNrTable[k]));
  }
  RETURN_IF_FAILED(Qframe5_setEpsilonValues(&context.engine, epsilons, count));
  return Qframe5_setUvnrThresholdValues(&context.engine, thresholds, count, context.workFormat);
}

// Filters that are switched off leave their callback null. The settings travel along as the
// callbacks' argument, and so they live in the context rather than on this stack; they carry the
// engine for the callbacks to use. The weak chroma filter is not among them: finish runs it
// afterwards.
Status installFinishingFilters(Quietframe5Context& context) {
  Quietframe5FilterSettings& settings = context.filterSettings;
  Qframe5Callbacks callbacks{};
  if (settings.gammaEnabled) callbacks.postMerge = ravlen_Quietframe5Internal_gamma;
  if (settings.contrastEnabled) callbacks.postLumaDenoise = ravlen_Quietframe5Internal_contrast;
  settings.engine = &context.engine;
  return Qframe5_setCallabck(&context.engine, &callbacks, &settings);
}

Status startEngine(Quietframe5Context& context) {
  Qframe5* const engine = &context.engine;
  // Comes first, as the calls after it configure the engine that it sets up. The result image and
  // the workers have to be ready by now.
  RETURN_IF_FAILED(Qframe5_init(engine, context.width, context.height, context.numberOfImages,
                                context.workFormat, &context.param));
  RETURN_IF_FAILED(Qframe5_setParallelExecutor(engine, &context.executor));
  RETURN_IF_FAILED(Qframe5_setPel(engine, &context.pel));
  RETURN_IF_FAILED(Qframe5_setOutput(engine, &context.resultImage));
  RETURN_IF_FAILED(setStrengths(context));
  RETURN_IF_FAILED(Qframe5_setFaceRects(engine, context.faceRects, context.faceCount));
  return installFinishingFilters(context);
}

template <class Descriptor>
Status start(Quietframe5Handle* handle, const Descriptor* data, int32_t numberOfImages) {
  if (!data) return RAV_INVALID_ARGUMENT;
  // Precedes the dereferencing of the handle.
  RETURN_IF_FAILED(checkCall(handle, kBeforeStart));
  Quietframe5Context& context = **handle;
  // With 4 frames to merge and room for 8, a burst of 3 or 9 is refused and one of 5 accepted. A
  // negative merge count stands for the whole burst and is replaced by its size.
  if (numberOfImages < context.numberOfMergeImages || numberOfImages > context.maxImages) {
    return RAV_INVALID_ARGUMENT;
  }
  context.numberOfImages = numberOfImages;
  if (context.numberOfMergeImages < 0) context.numberOfMergeImages = numberOfImages;
  if (!routeOf(context)) return RAV_UNSUPPORTED;

  Image output{};
  RETURN_IF_FAILED(viewHostImage(context, output, *data, context.outputFormat));
  // Only now, so that a refused output changes nothing in the context but the counts.
  context.workFormat = workFormatOf(context.inputFormat);
  // The order matters: startEngine hands the engine both the result image and the workers, which
  // the two calls before it prepare.
  RETURN_IF_FAILED(takeOutput(context, output));
  RETURN_IF_FAILED(startWorkers(context));
  RETURN_IF_FAILED(startEngine(context));
  // Set after the last step, so a start that failed does not count as one.
  context.state |= kStarted;
  return RAV_OK;
}

/// A slot keeps the block of a packed frame's copy from burst to burst.
Status fillSlot(Quietframe5Context& context, Image& slot, const Image& frame) {
  // A frame that is already in the work format is not copied: the engine reads the host's planes
  // during getResult, so they must stay unchanged until then.
  if (frame.format == context.workFormat) return adopt(slot, frame);
  RETURN_IF_FAILED(Image_init(&slot, frame.width, frame.height, nullptr, context.workFormat));
  // This conversion yields one format only, so an input that needs converting has to have that as
  // its work format.
  return convertInBands(&context.pel, slot, frame, Image_conv_toYuv10b420Semiplanar);
}

template <class Descriptor>
Status addImage(Quietframe5Handle* handle, const Descriptor* data) {
  if (!data) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(checkCall(handle, {kStarted, kResultReady}));
  Quietframe5Context& context = **handle;
  const int index = context.numberOfAddedImages;
  // The next slot is also the frame's index in the engine; once the announced number is reached, a
  // further frame is refused.
  if (index >= context.numberOfImages) return RAV_INVALID_STATE;

  Image frame{};
  RETURN_IF_FAILED(viewHostImage(context, frame, *data, context.inputFormat));
  // Slots, output and engine share the one size that was fixed at the start.
  if (!haveSameSize(frame, context.outputImage)) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(fillSlot(context, context.frames[index], frame));
  RETURN_IF_FAILED(Qframe5_setImage(&context.engine, &context.frames[index], index));
  // Advanced only when the engine has accepted the frame, so a failed call can be repeated and
  // fills the same slot.
  ++context.numberOfAddedImages;
  context.state |= kImageAdded;
  return RAV_OK;
}

// Each step feeds the next: sharpness gives the ranking, its first frame becomes the base that the
// others are aligned to, and the merge takes frames in that ranking before the noise reduction.
Status runEngine(Quietframe5Context& context) {
  Qframe5* const engine = &context.engine;
  restartBurst(*engine);  // an earlier call may have failed half-way
  RETURN_IF_FAILED(Qframe5_evaluateSharpness(engine));
  RETURN_IF_FAILED(Qframe5_getRecommendedOrder(engine, context.mergeOrder, context.sharpness));
  RETURN_IF_FAILED(Qframe5_solve(engine, context.mergeOrder[0]));
  RETURN_IF_FAILED(
      Qframe5_merge(engine, context.frames, context.mergeOrder, context.numberOfMergeImages));
  return Qframe5_noiseReduction(engine);
}

Status finish(Quietframe5Context& context) {
  Image& result = context.resultImage;
  const WeakUvNrSettings& weakUvNr = context.filterSettings.weakUvNr;
  // Works in place and before the conversion, as it expects the work format. Zero iterations leave
  // the result as it is.
  for (int pass = 0; weakUvNr.enabled && pass < weakUvNr.iteration; ++pass) {
    RETURN_IF_FAILED(
        ravlen_Quietframe5Internal_weakUvNr(&context.engine, &result, &result, nullptr, &weakUvNr));
  }
  // start has refused pairs without a route, so one is found here. A null `convert` means that the
  // result already lies in the host's image.
  const auto convert = routeOf(context)->convert;
  return convert ? convertInBands(&context.pel, context.outputImage, result, convert) : RAV_OK;
}

}  // namespace

RavStatus ravlen_Quietframe5_start(Quietframe5Handle* handle, const ImageData* output,
                                   int32_t numberOfImages) {
  return start(handle, output, numberOfImages);
}

RavStatus ravlen_Quietframe5_startEx(Quietframe5Handle* handle, const ImageDataEx* output,
                                     int32_t numberOfImages) {
  return start(handle, output, numberOfImages);
}

RavStatus ravlen_Quietframe5_addImage(Quietframe5Handle* handle, const ImageData* frame) {
  return addImage(handle, frame);
}

RavStatus ravlen_Quietframe5_addImageEx(Quietframe5Handle* handle, const ImageDataEx* frame) {
  return addImage(handle, frame);
}

RavStatus ravlen_Quietframe5_getResult(Quietframe5Handle* handle) {
  RETURN_IF_FAILED(checkCall(handle, {kImageAdded, kResultReady}));
  Quietframe5Context& context = **handle;
  // The whole announced burst is needed, even if fewer frames are to be merged.
  if (context.numberOfAddedImages < context.numberOfImages) return RAV_UNSUPPORTED;
  // The frames are those the engine reads; the buffer of a packed frame is free once it is added.
  if (!context.param.allowOutputOverInput &&
      liesOverFrames(context.outputImage, std::span(context.frames, context.numberOfImages))) {
    return RAV_INVALID_ARGUMENT;
  }
  RETURN_IF_FAILED(runEngine(context));
  RETURN_IF_FAILED(finish(context));
  // Reached only if both steps succeeded. After a failure the call can be made again with the same
  // frames, which runEngine prepares for by restarting the burst.
  context.state |= kResultReady;
  return RAV_OK;
}

RavStatus ravlen_Quietframe5_getMergeStatus(Quietframe5Handle* handle, int32_t* status,
                                            int32_t index) {
  RETURN_IF_FAILED(checkCall(handle, {kResultReady}));
  return Qframe5_getMergeStatus(&(*handle)->engine, status, index);
}

// Goes back to the point just after start: output, formats, workers and strengths stay, and the
// next burst needs the same size and number of frames.
RavStatus ravlen_Quietframe5_reset(Quietframe5Handle* handle) {
  RETURN_IF_FAILED(checkCall(handle, {kStarted}));
  Quietframe5Context& context = **handle;
  context.numberOfAddedImages = 0;
  RETURN_IF_FAILED(Qframe5_clean(&context.engine));
  // An assignment, unlike the other changes of state, so that the marks for added images and a
  // ready result disappear.
  context.state = kInitialised | kStarted;
  return RAV_OK;
}
