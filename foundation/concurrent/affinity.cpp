/*
 * Keeps and gives back the processor set of a thread that helps, and turns such sets into masks of
 * 32 bits.
 */
#include "foundation/concurrent/affinity.h"

#include <utility>

#include "quietframe/foundation/threads.h"

namespace qf {

bool ThreadAffinity::read() {
  constexpr pid_t kCallingThread = 0;
  if (sched_getaffinity(kCallingThread, sizeof set_, &set_) == 0) return true;
  CPU_ZERO(&set_);
  return false;
}

void ThreadAffinity::apply() const {
  constexpr pid_t kCallingThread = 0;
  sched_setaffinity(kCallingThread, sizeof set_, &set_);
}

// Processors 0, 2 and 40 give 5: bits 0 and 2, with 40 left out.
uint32_t ThreadAffinity::lowMask() const {
  uint32_t mask = 0;
  for (int processor = 0; processor < 32; ++processor) {
    if (CPU_ISSET(processor, &set_)) mask |= 1u << processor;
  }
  return mask;
}

void CallersAffinity::beforeHelping() {
  if (!pins_ || moved_) return;
  moved_ = true;
  // Read once, before the first pin; a later reading could return the pinned set.
  if (restoreMask_ == 0 && known_ == Known::kNotYet) {
    known_ = own_.read() ? Known::kRead : Known::kUnreadable;
  }
}

void CallersAffinity::restore() {
  // Clears the flag, so a second call in a row changes nothing.
  if (!std::exchange(moved_, false)) return;
  if (restoreMask_ == 0 && known_ == Known::kRead) return own_.apply();
  Syscall_setThreadAffinityMask(nullptr, restoreMask_ != 0 ? restoreMask_ : UINT32_MAX);
}

uint32_t allowedProcessorMask() {
  ThreadAffinity affinity;
  return affinity.read() ? affinity.lowMask() : UINT32_MAX;
}

// Given 12 and allowed 6 share 4; given 8 shares none and yields 6.
uint32_t withinAllowed(uint32_t given, uint32_t allowed) {
  const uint32_t shared = given & allowed;
  return shared != 0 ? shared : allowed;
}

}  // namespace qf
