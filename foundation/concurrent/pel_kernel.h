// Makes a PelKernel of a function. The function's signature gives the kernel's kind.
#pragma once

#include <type_traits>

#include "foundation/concurrent/atomic.h"
#include "foundation/status.h"
#include "quietframe/foundation/pel.h"

namespace qf {

/// Pins the calling thread, and says whether it is where it should be. Mask 0 asks for nothing.
inline bool pinThread(uint32_t mask) {
  return mask == 0 || Syscall_setThreadAffinityMask(nullptr, mask) == RAV_OK;
}

namespace pel_kernel {

template <auto kBody, class... Items>
constexpr bool kTakes =
    std::is_invocable_v<decltype(kBody), void*, Items..., const PelWorkerContext*>;

template <auto kBody>
Status workerLoop(const PelWorkerContext* context, void* argument, int32_t* next, int32_t end,
                  uint32_t mask, int32_t* pinned) {
  Status status = RAV_OK;
  for (;;) {
    const int32_t item = atomically(*next).fetch_add(1, std::memory_order_relaxed);
    // Unsigned, so that a counter that has run past INT32_MAX is still beyond the end.
    if (static_cast<uint32_t>(item) >= static_cast<uint32_t>(end)) return status;
    if (!*pinned) *pinned = pinThread(mask);
    if constexpr (kTakes<kBody>) {
      status |= kBody(argument, context);
    } else if constexpr (kTakes<kBody, int32_t>) {
      status |= kBody(argument, item, context);
    } else {
      status |= kBody(argument, item, item + 1, context);
    }
  }
}

template <auto kBody>
constexpr PelKernel make() {
  if constexpr (kTakes<kBody>) {
    return {workerLoop<kBody>, {.once = kBody}, RAV_KERNEL_ONCE};
  } else if constexpr (kTakes<kBody, int32_t>) {
    return {workerLoop<kBody>, {.perItem = kBody}, RAV_KERNEL_PER_ITEM};
  } else {
    return {workerLoop<kBody>, {.range = kBody}, RAV_KERNEL_RANGE};
  }
}

}  // namespace pel_kernel

/// The kernel whose serial entry is `kBody`, and whose parallel entry runs it on each claimed item.
template <auto kBody>
inline constexpr PelKernel kPelKernel = pel_kernel::make<kBody>();

}  // namespace qf
