// An instance's state, which lies at the head of the host's buffer, and the check that a call
// comes in a state that allows it.
#pragma once

#include <span>

#include "foundation/status.h"
#include "quietframe/engine/finishing.h"
#include "quietframe/quietframe.h"

namespace qf {

/// The flags of an instance's state.
enum StateFlag : uint32_t { kInitialised = 1, kStarted = 2, kImageAdded = 4, kResultReady = 8 };

struct ContextFields {
  Env env;
  int32_t bufferSize;  ///< The host's, which the context begins.
  int32_t numberOfThreads;
  uint32_t affinityMask;
  int32_t maxImages;
  int32_t numberOfImages;
  int32_t numberOfMergeImages;  ///< Negative for all, until start.
  int32_t numberOfAddedImages;
  int32_t width;
  int32_t height;
  ImageFormat workFormat;  ///< The input format, unpacked.
  ImageFormat inputFormat;
  ImageFormat outputFormat;
  Qframe5 engine;
  Qframe5Param param;
  float lumaNrTable[RAV_MAX_IMAGES + 1];
  float lumaNrCoeff;
  int32_t chromaNrTable[RAV_MAX_IMAGES + 1];
  float chromaNrCoeff;
  FaceRect faceRects[RAV_MAX_FACE_RECTS];
  int32_t faceCount;
  Image resultImage;  ///< The host's output, or an owned image when that has another format.
  Image outputImage;
  Image frames[RAV_MAX_IMAGES];  ///< The host's frames, or owned copies of packed ones.
  int32_t mergeOrder[RAV_MAX_IMAGES];
  int32_t sharpness[RAV_MAX_IMAGES];
  ParallelExecutor executor;
  Pel pel;
  Quietframe5FilterSettings filterSettings;
  uint32_t state;
};

}  // namespace qf

/// The head of the host's buffer. The arena starts right behind it, on every target.
struct Quietframe5Context : qf::ContextFields {
  uint8_t reserved[RAV_CONTEXT_SIZE - sizeof(qf::ContextFields)];
};
static_assert(sizeof(Quietframe5Context) == RAV_CONTEXT_SIZE);

namespace qf {

/// The host's buffer: the context and the arena.
inline std::span<const uint8_t> hostBuffer(const Quietframe5Context& context) {
  return {reinterpret_cast<const uint8_t*>(&context), static_cast<size_t>(context.bufferSize)};
}

/// The states in which a call is in order.
struct When {
  uint32_t required;
  uint32_t forbidden = 0;
};

constexpr When kAnyTime{kInitialised};
constexpr When kBeforeStart{kInitialised, kStarted};

inline Status checkCall(const Quietframe5Handle* handle, When when) {
  if (!handle || !*handle) return RAV_INVALID_ARGUMENT;
  const uint32_t state = (*handle)->state;
  return (state & when.required) == when.required && !(state & when.forbidden) ? RAV_OK
                                                                               : RAV_INVALID_STATE;
}

constexpr ImageFormat workFormatOf(ImageFormat input) {
  return input == RAV_FORMAT_YUV10B_PACKED_LE_420S ? ImageFormat{RAV_FORMAT_YUV10B420_SEMIPLANAR}
                                                   : input;
}

}  // namespace qf
