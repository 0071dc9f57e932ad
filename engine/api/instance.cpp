// Sizing, making and ending an instance.
#include <algorithm>
#include <cstring>

#include "engine/api/context.h"
#include "engine/burst_sizes.h"
#include "foundation/memory/allocate.h"

using namespace qf;

namespace {

// The limits go by the longer and the shorter side, so 640 x 480 and 480 x 640 both pass, and 640
// x 479 does not.
constexpr int kMinLongerSide = 640;
constexpr int kMinShorterSide = 480;

// Entry k is for k frames. The 11 entries are copied whole, so the context's table must not be
// shorter.
constexpr float kDefaultLumaNrTable[] = {0, 100, 50, 35, 20, 10, 5, 5, 5, 5, 5};
constexpr int32_t kDefaultChromaNrTable[] = {0, 64, 32, 16, 8, 4, 4, 4, 4, 4, 4};

// The filters start switched off. Setting one parameter switches its filter on with the rest as
// they stand here: a gamma set alone works with gain 1 and offset 0.
constexpr Quietframe5FilterSettings kDefaultFilterSettings{
    .engine = nullptr,
    .gammaEnabled = 0,
    .gamma = 1,
    .gain = 1,
    .offset = 0,
    .contrastEnabled = 0,
    .contrastSize = 30,
    .contrastStrength = 0,
    .contrastSuppression = 4,
    .weakUvNr = {.enabled = 0,
                 .scale = 4,
                 .blurSize = 51,
                 .refWeights = {2, 2, 1},
                 .strength = 1,
                 .iteration = 0},
};

void setDefaults(Quietframe5Context& context, Size frame) {
  context.numberOfThreads = -1;
  context.numberOfMergeImages = -1;
  context.param = defaultParam(frame);
  context.filterSettings = kDefaultFilterSettings;
  std::ranges::copy(kDefaultLumaNrTable, context.lumaNrTable);
  std::ranges::copy(kDefaultChromaNrTable, context.chromaNrTable);
  context.lumaNrCoeff = context.chromaNrCoeff = 1;
}

// Making and ending an instance both walk this list, so an Image added to the context belongs
// here.
template <class Action>
void forEachImage(Quietframe5Context& context, Action action) {
  for (Image& frame : context.frames) action(&frame);
  action(&context.resultImage);
  action(&context.outputImage);
}

}  // namespace

const char* ravlen_Quietframe5_getVersion() {
  return "Ravlen Corvellan Ver.5.0.0 8bit YUV420_SEMIPLANAR android P dravik 32bit Official "
         "2018/10/31";
}

int32_t ravlen_Quietframe5_getBufferSize(int32_t width, int32_t height, int32_t numberOfImages,
                                         const char* inputFormat, const char* outputFormat) {
  if (numberOfImages < 1 || numberOfImages > RAV_MAX_IMAGES || !inputFormat || !outputFormat) {
    return -1;
  }
  const ImageFormat input = Image_getImageFormat(inputFormat);
  const ImageFormat work = workFormatOf(input);
  const int64_t engine = Qframe5_getBufferSize(width, height, numberOfImages, work, nullptr);
  if (engine < 0) return -1;

  // Packed input needs an unpacked copy of each frame, and a differing output format needs one
  // result image. Four packed frames with packed output take 4 + 1 frames in the work format.
  const int unpackedFrames = work != input ? numberOfImages : 0;
  const int results = work != Image_getImageFormat(outputFormat) ? 1 : 0;
  const int64_t frameBytes = Image_getSize(width, height, work, RAV_SIZE_TOTAL);
  // The sum is formed in 64 bits and only then brought down to the 32-bit answer.
  return bufferSizeOrRefusal(RAV_CONTEXT_SIZE + engine + Pel_getBufferSize() +
                             (unpackedFrames + results) * frameBytes);
}

RavStatus ravlen_Quietframe5_initialize(Quietframe5Handle* handle, void* buffer, int32_t bufferSize,
                                        int32_t width, int32_t height, int32_t maxImages) {
  const bool aligned = reinterpret_cast<uintptr_t>(buffer) % alignof(Quietframe5Context) == 0;
  const bool largeEnough =
      std::max(width, height) >= kMinLongerSide && std::min(width, height) >= kMinShorterSide;
  // Arguments refused here leave the host's handle as it was; a later failure leaves it null.
  if (!handle || !buffer || !aligned || bufferSize < 1 || !largeEnough || maxImages < 1 ||
      maxImages > RAV_MAX_IMAGES) {
    return RAV_INVALID_ARGUMENT;
  }
  *handle = nullptr;
  if (bufferSize < RAV_CONTEXT_SIZE) return RAV_SYSTEM_ERROR;

  auto& context = *static_cast<Quietframe5Context*>(std::memset(buffer, 0, RAV_CONTEXT_SIZE));
  Env* const env = &context.env;
  context.bufferSize = bufferSize;
  // The arena is what remains behind the context, and the parts made below are given this
  // environment, so it comes first.
  construct_Env(env, &context + 1, bufferSize - RAV_CONTEXT_SIZE);
  if (Heap2_getFreeSize(env) == 0) return RAV_SYSTEM_ERROR;

  RETURN_IF_FAILED(construct_Qframe5(&context.engine, env));
  RETURN_IF_FAILED(construct_ParallelExecutor(&context.executor, env));
  RETURN_IF_FAILED(construct_Pel(&context.pel, env));
  forEachImage(context, [=](Image* image) { construct_Image(image, env); });
  setDefaults(context, {width, height});
  context.maxImages = maxImages;
  // checkCall requires this flag, so it is set once everything else is in place.
  context.state = kInitialised;
  *handle = &context;
  return RAV_OK;
}

RavStatus ravlen_Quietframe5_finalize(Quietframe5Handle* handle) {
  RETURN_IF_FAILED(checkCall(handle, kAnyTime));
  Quietframe5Context& context = **handle;
  RETURN_IF_FAILED(destruct_Qframe5(&context.engine));
  RETURN_IF_FAILED(destruct_ParallelExecutor(&context.executor));
  RETURN_IF_FAILED(destruct_Pel(&context.pel));
  forEachImage(context, destruct_Image);
  // The environment goes last, as the parts above were constructed with it.
  RETURN_IF_FAILED(destruct_Env(&context.env));
  // Clearing the state makes a call through another copy of the handle fail with
  // RAV_INVALID_STATE, as long as the buffer still exists.
  std::memset(static_cast<void*>(&context), 0, sizeof context);
  *handle = nullptr;
  return RAV_OK;
}
