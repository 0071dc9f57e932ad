// The setters and getters. Ranges are written so that NaN falls outside them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/api/context.h"
#include "foundation/math/arm_semantics.h"
#include "kernels/bands.h"

using namespace qf;

namespace {

using Context = Quietframe5Context;

/// The checks of every accessor, in their order: the arguments, the handle, the state.
template <class Action>
Status access(Quietframe5Handle* handle, bool argumentsValid, When when, Action action) {
  // A bad argument wins over a wrong state: a negative coefficient given after start yields
  // RAV_INVALID_ARGUMENT, not RAV_INVALID_STATE. The condition is worked out before the handle is
  // checked, so it must not touch the context; limits that depend on the instance are tested
  // inside the action.
  if (!argumentsValid) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(checkCall(handle, when));
  // Some actions return a status and others return nothing; statusOf makes a Status of either.
  return statusOf([&] { return action(**handle); });
}

// The input and output formats differ only in the field they are stored in, so the caller passes a
// pointer to that member. A null name counts as an invalid argument.
Status setFormat(Quietframe5Handle* handle, const char* name, ImageFormat Context::*field) {
  return access(handle, name, kBeforeStart, [&](Context& context) {
    const ImageFormat format = Image_getImageFormat(name);
    // An unknown name leaves the format that was set before.
    if (format == RAV_FORMAT_NONE) return RAV_UNSUPPORTED;
    context.*field = format;
    return RAV_OK;
  });
}

// Writes at most size characters, the terminator included: with a size of 8, a longer name is cut
// to its first 7 characters and a null.
Status getFormat(Quietframe5Handle* handle, char* name, int32_t size, ImageFormat Context::*field) {
  return access(handle, name && size >= 0, kAnyTime, [&](Context& context) {
    // With a size of 0 there is no room even for the terminator. Going on would turn size - 1 into
    // the largest size_t, and the whole name would be written.
    if (size == 0) return;
    const char* const text = Image_getImageFormatStr(context.*field);
    *std::copy_n(text, std::min<size_t>(std::strlen(text), size - 1), name) = '\0';
  });
}

/// Entry k belongs to k frames, so a table has one entry more than its count.
template <class Entry>
Status copyTable(const Context& context, Entry* to, const Entry* from, int32_t count) {
  // maxImages is at most RAV_MAX_IMAGES, so count + 1 entries fit the context's tables. The
  // caller's table must have that many as well: a count of 4 moves entries 0 to 4, and a count of
  // 0 moves entry 0 alone. When a table is set, entries above the count keep their earlier values.
  if (count < 0 || count > context.maxImages) return RAV_INVALID_ARGUMENT;
  std::copy_n(from, count + 1, to);
  return RAV_OK;
}

// The setters cap the value at 1000, which a float holds exactly; 250 becomes 2.5.
float fromHundredths(uint32_t hundredths) { return static_cast<float>(hundredths) / 100; }

// The added half makes up for a product that falls just short of a whole number, so that a getter
// gives back the hundredths that were set: 2.5 becomes 250.5 and then 250.
int32_t toHundredths(float value) { return toInt32(value * 100 + 0.5f); }

}  // namespace

/// A parameter of the engine that is stored as it is given. `accepts` is a condition on `value`.
#define ENGINE_PARAMETER(Name, Type, field, accepts, readable)                    \
  RavStatus ravlen_Quietframe5_set##Name(Quietframe5Handle* handle, Type value) { \
    return access(handle, (accepts), kBeforeStart,                                \
                  [=](Context& context) { context.field = value; });              \
  }                                                                               \
  GETTER(Name, Type, readable, context.field)

/// A parameter of a finishing filter, which setting it switches on.
#define FILTER_SETTER(Name, Type, field, stored, accepts, enabled)                \
  RavStatus ravlen_Quietframe5_set##Name(Quietframe5Handle* handle, Type value) { \
    return access(handle, (accepts), kAnyTime, [=](Context& context) {            \
      context.filterSettings.field = (stored);                                    \
      context.filterSettings.enabled = 1;                                         \
    });                                                                           \
  }

// For fields that are stored and read back unchanged. Gain and Gamma convert both ways, so they
// pair FILTER_SETTER with a GETTER of their own. GETTER may be defined further down, because a
// macro is expanded where it is used.
#define FILTER_PARAMETER(Name, Type, field, accepts, enabled) \
  FILTER_SETTER(Name, Type, field, value, accepts, enabled)   \
  GETTER(Name, Type, kAnyTime, context.filterSettings.field)

// The result is an expression on the lambda's context, so it can be a plain field or a conversion.
// The readable argument sets when the value may be asked for: with kBeforeStart the getter fails
// once the instance has started. A null pointer is refused before the handle is looked at.
#define GETTER(Name, Type, readable, result)                                              \
  RavStatus ravlen_Quietframe5_get##Name(Quietframe5Handle* handle,                       \
                                         std::add_pointer_t<Type> value) {                \
    return access(handle, value, readable, [=](Context& context) { *value = (result); }); \
  }

// clang-format off
ENGINE_PARAMETER(AutoSorting, int32_t, param.autoSorting, true, kAnyTime)
ENGINE_PARAMETER(AutoScaling, int32_t, param.autoScaling, true, kAnyTime)
ENGINE_PARAMETER(SharpnessEvaluationMethod, int32_t, param.sharpnessEvaluationMethod, true, kAnyTime)
// Any ratio but NaN: the merge order compares sharpness with the ratio times the best, as a whole
// number, and NaN has none.
ENGINE_PARAMETER(MinimumSharpnessRatio, double, param.minimumSharpnessRatio, !std::isnan(value),
                 kAnyTime)
ENGINE_PARAMETER(ObjBlurDetectionLevel, double, param.objBlurDetectionLevel, value >= 0, kAnyTime)
ENGINE_PARAMETER(TexturePreservationLevel, int32_t, param.texturePreservationLevel, value >= 0,
                 kBeforeStart)
ENGINE_PARAMETER(LumaNoiseReductionCoeff, float, lumaNrCoeff, value >= 0, kBeforeStart)
ENGINE_PARAMETER(ChromaNoiseReductionCoeff, float, chromaNrCoeff, value >= 0, kBeforeStart)
ENGINE_PARAMETER(ChromaNoiseReductionIteration, int32_t, param.chromaNoiseReductionIteration,
                 value >= 0, kBeforeStart)
ENGINE_PARAMETER(SaturationLevel, uint32_t, param.saturationLevel, value <= 4096, kAnyTime)
ENGINE_PARAMETER(SharpnessEnhanceLevel, uint32_t, param.sharpnessEnhanceLevel, value <= 10000,
                 kAnyTime)
ENGINE_PARAMETER(SharpnessEnhanceThreshold, double, param.sharpnessEnhanceThreshold,
                 value >= 0 && value <= 255, kAnyTime)

FILTER_SETTER(Gain, uint32_t, gain, fromHundredths(value), value <= 1000, gammaEnabled)
GETTER(Gain, int32_t, kAnyTime, toHundredths(context.filterSettings.gain))
FILTER_SETTER(Gamma, uint32_t, gamma, fromHundredths(value), value <= 1000, gammaEnabled)
GETTER(Gamma, int32_t, kAnyTime, toHundredths(context.filterSettings.gamma))
FILTER_PARAMETER(Offset, int32_t, offset, value >= -1023 && value <= 1023, gammaEnabled)

FILTER_PARAMETER(ContrastStrength, uint32_t, contrastStrength, value <= 1024, contrastEnabled)
FILTER_PARAMETER(ContrastSize, int32_t, contrastSize, value >= 0, contrastEnabled)
FILTER_PARAMETER(ContrastSuppression, uint32_t, contrastSuppression, value >= 1 && value <= 255,
                 contrastEnabled)

FILTER_PARAMETER(WeakUvNrIteration, int32_t, weakUvNr.iteration, value >= 0, weakUvNr.enabled)
FILTER_PARAMETER(WeakUvNrScale, int32_t, weakUvNr.scale, value >= 1, weakUvNr.enabled)
FILTER_PARAMETER(WeakUvNrBlurSize, int32_t, weakUvNr.blurSize, value >= 1, weakUvNr.enabled)
FILTER_PARAMETER(WeakUvNrStrength, float, weakUvNr.strength, value >= 0, weakUvNr.enabled)

GETTER(NumberOfMergeImages, int32_t, kAnyTime, context.numberOfMergeImages)
// clang-format on

RavStatus ravlen_Quietframe5_setNumberOfMergeImages(Quietframe5Handle* handle, int32_t count) {
  return access(handle, true, kBeforeStart, [=](Context& context) {
    // The upper limit belongs to the instance, so it can be tested only here, after the handle has
    // been checked. The initial -1, which stands for all images, is below 1 and cannot be set
    // through this call.
    if (count < 1 || count > context.maxImages) return RAV_INVALID_ARGUMENT;
    context.numberOfMergeImages = count;
    return RAV_OK;
  });
}

RavStatus ravlen_Quietframe5_setInputImageFormat(Quietframe5Handle* handle, const char* name) {
  return setFormat(handle, name, &Context::inputFormat);
}

RavStatus ravlen_Quietframe5_getInputImageFormat(Quietframe5Handle* handle, char* name,
                                                 int32_t size) {
  return getFormat(handle, name, size, &Context::inputFormat);
}

RavStatus ravlen_Quietframe5_setOutputImageFormat(Quietframe5Handle* handle, const char* name) {
  return setFormat(handle, name, &Context::outputFormat);
}

RavStatus ravlen_Quietframe5_getOutputImageFormat(Quietframe5Handle* handle, char* name,
                                                  int32_t size) {
  return getFormat(handle, name, size, &Context::outputFormat);
}

RavStatus ravlen_Quietframe5_setCoreSetting(Quietframe5Handle* handle, int32_t numberOfThreads,
                                            uint32_t processorMask) {
  // Both values are stored as given, without a range check, and always together, so a caller who
  // wants to change one must pass the other again.
  return access(handle, true, kBeforeStart, [=](Context& context) {
    context.numberOfThreads = numberOfThreads;
    context.affinityMask = processorMask;
  });
}

RavStatus ravlen_Quietframe5_getCoreSetting(Quietframe5Handle* handle, int32_t* numberOfThreads,
                                            uint32_t* processorMask) {
  return access(handle, numberOfThreads && processorMask, kAnyTime, [=](Context& context) {
    *numberOfThreads = context.numberOfThreads;
    *processorMask = context.affinityMask;
  });
}

RavStatus ravlen_Quietframe5_setFaceRects(Quietframe5Handle* handle, const FaceRect* rects,
                                          uint32_t count) {
  // The count is unsigned, so a negative number passed by a host arrives as a huge one and is
  // refused by the upper limit. The pointer must be valid even for a count of 0, which drops the
  // rectangles set earlier.
  return access(handle, rects && count <= RAV_MAX_FACE_RECTS, kBeforeStart, [=](Context& context) {
    std::copy_n(rects, count, context.faceRects);
    context.faceCount = static_cast<int32_t>(count);
  });
}

RavStatus ravlen_Quietframe5_getFaceRects(Quietframe5Handle* handle, FaceRect* rects,
                                          uint32_t* count) {
  // Either pointer may be null. A host can ask for the count alone, provide an array of that
  // length, and call again for the rectangles; the count is only written, never read as the
  // array's capacity.
  return access(handle, true, kAnyTime, [=](Context& context) {
    if (rects) std::copy_n(context.faceRects, context.faceCount, rects);
    if (count) *count = context.faceCount;
  });
}

RavStatus ravlen_Quietframe5_setLumaNoiseReductionTable(Quietframe5Handle* handle,
                                                        const float* table, int32_t count) {
  // Only the pointer is tested up front. The count is tested in copyTable against the instance's
  // maxImages, so after start even a bad count yields RAV_INVALID_STATE. The host's table needs
  // count + 1 entries.
  return access(handle, table, kBeforeStart, [=](Context& context) {
    return copyTable(context, context.lumaNrTable, table, count);
  });
}

RavStatus ravlen_Quietframe5_getLumaNoiseReductionTable(Quietframe5Handle* handle, float* table,
                                                        int32_t count) {
  // The same copy runs the other way, and the host's array must have room for count + 1 entries.
  return access(handle, table, kAnyTime, [=](Context& context) {
    return copyTable(context, table, context.lumaNrTable, count);
  });
}

RavStatus ravlen_Quietframe5_setChromaNoiseReductionTable(Quietframe5Handle* handle,
                                                          const int32_t* table, int32_t count) {
  return access(handle, table, kBeforeStart, [=](Context& context) {
    return copyTable(context, context.chromaNrTable, table, count);
  });
}

RavStatus ravlen_Quietframe5_getChromaNoiseReductionTable(Quietframe5Handle* handle, int32_t* table,
                                                          int32_t count) {
  return access(handle, table, kAnyTime, [=](Context& context) {
    return copyTable(context, table, context.chromaNrTable, count);
  });
}

RavStatus ravlen_Quietframe5_setSharpnessEnhanceScales(Quietframe5Handle* handle, double low,
                                                       double high) {
  // The two scales are set in one call because each is valid only in relation to the other: 1 and
  // 2 pass, 1 and 1 do not. A NaN in either place makes a comparison false and is refused.
  return access(handle, low > 0 && high > low, kBeforeStart, [=](Context& context) {
    context.param.sharpnessEnhanceScaleLow = low;
    context.param.sharpnessEnhanceScaleHigh = high;
  });
}

RavStatus ravlen_Quietframe5_getSharpnessEnhanceScales(Quietframe5Handle* handle, double* low,
                                                       double* high) {
  return access(handle, low && high, kAnyTime, [=](Context& context) {
    *low = context.param.sharpnessEnhanceScaleLow;
    *high = context.param.sharpnessEnhanceScaleHigh;
  });
}

RavStatus ravlen_Quietframe5_setWeakUvNrRefWeights(Quietframe5Handle* handle,
                                                   const float weights[3]) {
  // The parameter is really a pointer, so null has to be ruled out before the three weights are
  // read. Comparing with >= also turns NaN away.
  const bool valid =
      weights && std::all_of(weights, weights + 3, [](float weight) { return weight >= 0; });
  // Like the other finishing settings, the weights can be changed after start, and setting them
  // switches the filter on.
  return access(handle, valid, kAnyTime, [=](Context& context) {
    std::copy_n(weights, 3, context.filterSettings.weakUvNr.refWeights);
    context.filterSettings.weakUvNr.enabled = 1;
  });
}

RavStatus ravlen_Quietframe5_getWeakUvNrRefWeights(Quietframe5Handle* handle, float weights[3]) {
  // Reading leaves the enabled flag alone, so the defaults can be looked at without switching the
  // filter on.
  return access(handle, weights, kAnyTime, [=](Context& context) {
    std::ranges::copy(context.filterSettings.weakUvNr.refWeights, weights);
  });
}
