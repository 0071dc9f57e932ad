#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "foundation/math/integer.h"
#include "foundation/status.h"
#include "quietframe/engine/link_buffer.h"
#include "quietframe/quietframe.h"

using namespace qf;

static_assert(offsetof(LinkParameters, lumaNrTable) == 0x20);
static_assert(offsetof(LinkParameters, chromaNrTable) == 0x4c);
static_assert(offsetof(LinkParameters, gain) == 0xa4);
static_assert(offsetof(LinkParameters, minimumSharpnessRatioPercent) == 0xc4);
static_assert(offsetof(LinkParameters, pitch) == 0xc8);
static_assert(offsetof(LinkParameters, weakUvNrIteration) == 0xe0);

void* buffer = nullptr;

/// `buffer` by a name that binds inside the library. References to the exported name may be bound
/// to a host's own global of that name, which the glue must neither read nor write.
extern "C" void* ownBuffer __attribute__((alias("buffer"), visibility("hidden")));

namespace {

/// Guards `ownBuffer` and `instance`. A burst in one call holds it throughout. A mutex initialized
/// statically, unlike the library's Lock, which is made at run time: no call of the glue comes
/// surely first to make it.
pthread_mutex_t glueLock = PTHREAD_MUTEX_INITIALIZER;

/// The glue's own instance, whose context heads `ownBuffer`; null while none lives.
Quietframe5Handle instance = nullptr;

/// In a child process, the instance that the glue had when the parent forked; else null. Atomic, as
/// the calls that refuse it take no lock.
std::atomic<Quietframe5Handle> parentsInstance = nullptr;

/// In the child of a fork, where only the forking thread goes on: the lock may be held by a thread
/// that is not there, and the instance's workers are not there either. So the child's glue takes a
/// new lock, and forgets the instance and the buffer without ending or freeing them (their threads
/// and memory are the parent's), keeping only the handle's value to refuse it.
void forgetTheParentsGlue() {
  pthread_mutex_init(&glueLock, nullptr);
  if (instance) parentsInstance.store(instance, std::memory_order_relaxed);
  instance = nullptr;
  ownBuffer = nullptr;
}

/// RAV_INVALID_STATE for the parent's instance in a child, whose calls would wait for or join
/// threads that are not there.
Status refuseParentsInstance(const Quietframe5Handle* handle) {
  const Quietframe5Handle parents = parentsInstance.load(std::memory_order_relaxed);
  return handle && parents && *handle == parents ? RAV_INVALID_STATE : RAV_OK;
}

pthread_once_t forkHandlerOnce = PTHREAD_ONCE_INIT;

void registerForkHandler() { pthread_atfork(nullptr, nullptr, forgetTheParentsGlue); }

/// Holds the glue's lock for a scope. The child's handler comes before the glue's first lock; none
/// in the parent would make a fork wait for a burst in one call to end.
class GlueHeld {
 public:
  GlueHeld() {
    pthread_once(&forkHandlerOnce, registerForkHandler);
    pthread_mutex_lock(&glueLock);
  }
  GlueHeld(const GlueHeld&) = delete;
  GlueHeld& operator=(const GlueHeld&) = delete;
  ~GlueHeld() { pthread_mutex_unlock(&glueLock); }
};

constexpr const char* kFormat = "YUV420_SEMIPLANAR";
constexpr int kWorkers = 8;
constexpr uint32_t kProcessorMask = 0xFF;

ImageDataEx describe(void* luma, void* chroma, const LinkParameters& block) {
  return {block.width, block.height, {luma, chroma}, {block.pitch, block.pitch}};
}

/// Refusals are ignored: a started instance takes only the settings of the finishing filters.
void LINK_ravlen_duskmere_setParameters(Quietframe5Handle* handle, const LinkParameters& block) {
  ravlen_Quietframe5_setCoreSetting(handle, kWorkers, kProcessorMask);
  ravlen_Quietframe5_setInputImageFormat(handle, kFormat);
  ravlen_Quietframe5_setOutputImageFormat(handle, kFormat);
  ravlen_Quietframe5_setNumberOfMergeImages(handle, block.numberOfMergeImages);
  ravlen_Quietframe5_setAutoScaling(handle, block.autoScaling);
  ravlen_Quietframe5_setAutoSorting(handle, block.autoSorting);
  ravlen_Quietframe5_setMinimumSharpnessRatio(handle, block.minimumSharpnessRatioPercent / 100.0);
  ravlen_Quietframe5_setObjBlurDetectionLevel(handle, block.objBlurDetectionLevel);
  ravlen_Quietframe5_setLumaNoiseReductionTable(handle, block.lumaNrTable,
                                                block.numberOfMergeImages);
  ravlen_Quietframe5_setChromaNoiseReductionTable(handle, block.chromaNrTable,
                                                  block.numberOfMergeImages);
  ravlen_Quietframe5_setLumaNoiseReductionCoeff(handle, block.lumaNrCoeff);
  ravlen_Quietframe5_setChromaNoiseReductionCoeff(handle, block.chromaNrCoeff);
  ravlen_Quietframe5_setChromaNoiseReductionIteration(handle, block.chromaNrIteration);
  ravlen_Quietframe5_setWeakUvNrIteration(handle, block.weakUvNrIteration);
  ravlen_Quietframe5_setGain(handle, block.gain);
  ravlen_Quietframe5_setGamma(handle, block.gamma);
  ravlen_Quietframe5_setContrastStrength(handle, block.contrastStrength);
  ravlen_Quietframe5_setSaturationLevel(handle, block.saturationLevel);
  ravlen_Quietframe5_setSharpnessEnhanceLevel(handle, block.sharpnessEnhanceLevel);
}

/// Initialize, with the glue's lock held.
Status initializeHeld(Quietframe5Handle* handle, const LinkParameters& parameters) {
  if (instance) return RAV_INVALID_STATE;  // the buffer holds the live one
  std::free(ownBuffer);                    // what a failed initialize left
  const int32_t size = ravlen_Quietframe5_getBufferSize(
      parameters.width, parameters.height, parameters.numberOfImages, kFormat, kFormat);
  ownBuffer = size < 0 ? nullptr : std::malloc(size);
  if (!ownBuffer) return RAV_OUT_OF_MEMORY;
  const Status status = ravlen_Quietframe5_initialize(handle, ownBuffer, size, parameters.width,
                                                      parameters.height, RAV_MAX_IMAGES);
  if (status == RAV_OK) instance = *handle;
  // A child's own instance may lie where its parent's did, and is its own.
  Quietframe5Handle same = instance;
  parentsInstance.compare_exchange_strong(same, nullptr, std::memory_order_relaxed);
  return status;
}

/// Finalize, with the glue's lock held. Another handle, refused by initialize while the glue's
/// instance lives, leaves that one be.
Status finalizeHeld(Quietframe5Handle* handle) {
  const bool ownsBuffer = !instance || (handle && *handle == instance);
  const Status status = ravlen_Quietframe5_finalize(handle);
  if (!ownsBuffer) return status;
  if (handle && static_cast<void*>(*handle) == ownBuffer) *handle = nullptr;
  void* const own = ownBuffer;
  ownBuffer = nullptr;
  instance = nullptr;
  // Forgotten before it is freed, so that a child forked meanwhile does not take memory that its
  // own instance may come to lie in for its parent's instance.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::free(own);
  return status;
}

}  // namespace

const char* LINK_ravlen_duskmere_getVersion() { return ravlen_Quietframe5_getVersion(); }

RavStatus LINK_ravlen_duskmere_initialize(Quietframe5Handle* handle,
                                          const LinkParameters* parameters) {
  if (!parameters) return RAV_INVALID_ARGUMENT;
  const GlueHeld held;
  return initializeHeld(handle, *parameters);
}

RavStatus LINK_ravlen_duskmere_start(Quietframe5Handle* handle, void* outputLuma,
                                     void* outputChroma, const LinkParameters* parameters) {
  if (!parameters) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(refuseParentsInstance(handle));
  const ImageDataEx output = describe(outputLuma, outputChroma, *parameters);
  LINK_ravlen_duskmere_setParameters(handle, *parameters);
  return ravlen_Quietframe5_startEx(handle, &output, parameters->numberOfImages);
}

RavStatus LINK_ravlen_duskmere_addImage(Quietframe5Handle* handle, void* luma, void* chroma,
                                        const LinkParameters* parameters) {
  if (!luma || !chroma || !parameters) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(refuseParentsInstance(handle));
  const ImageDataEx frame = describe(luma, chroma, *parameters);
  return ravlen_Quietframe5_addImageEx(handle, &frame);
}

RavStatus LINK_ravlen_duskmere_getResult(Quietframe5Handle* handle) {
  RETURN_IF_FAILED(refuseParentsInstance(handle));
  return ravlen_Quietframe5_getResult(handle);
}

RavStatus LINK_ravlencorvellan_reset(Quietframe5Handle* handle, const LinkParameters* parameters) {
  if (!parameters) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(refuseParentsInstance(handle));
  LINK_ravlen_duskmere_setParameters(handle, *parameters);
  return ravlen_Quietframe5_reset(handle);
}

RavStatus LINK_ravlen_duskmere_finalize(Quietframe5Handle* handle) {
  RETURN_IF_FAILED(refuseParentsInstance(handle));
  const GlueHeld held;
  return finalizeHeld(handle);
}

RavStatus LINK_ravlen_duskmere_processing(void* const* lumas, void* const* chromas,
                                          void* outputLuma, void* outputChroma,
                                          const LinkParameters* parameters) {
  if (!parameters) return RAV_INVALID_ARGUMENT;
  Status status = RAV_OK;
  const auto report = [&](const char* step, Status stepStatus) {
    status |= stepStatus;
    if (status != RAV_OK) std::printf("LINK_ravlen_duskmere_%s %d\n", step, status);
  };

  const GlueHeld held;
  Quietframe5Handle handle = nullptr;
  report("initialize", initializeHeld(&handle, *parameters));
  report("start", LINK_ravlen_duskmere_start(&handle, outputLuma, outputChroma, parameters));
  for (int i = 0; i < parameters->numberOfImages; ++i) {
    report("addImage", LINK_ravlen_duskmere_addImage(&handle, lumas ? lumas[i] : nullptr,
                                                     chromas ? chromas[i] : nullptr, parameters));
  }
  report("getResult", LINK_ravlen_duskmere_getResult(&handle));
  report("finalize", finalizeHeld(&handle));
  return status;
}

int32_t diff_time_interface(int32_t aSeconds, int32_t aNanoseconds, int32_t bSeconds,
                            int32_t bNanoseconds) {
  int32_t seconds = wrappingSub(aSeconds, bSeconds);
  int32_t nanoseconds = wrappingSub(aNanoseconds, bNanoseconds);
  if (nanoseconds < 0) {
    nanoseconds += 1'000'000'000;
    seconds = wrappingSub(seconds, 1);
  }
  return wrappingAdd(wrappingMul(seconds, 1'000'000), nanoseconds / 1000);
}
