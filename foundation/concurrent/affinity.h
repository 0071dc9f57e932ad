// The processors that a thread may run on, kept whole: the kernel's set may name processors beyond
// the 32 that the masks of the interface reach.
#pragma once

#include <sched.h>

#include <cstdint>

namespace qf {

/// The calling thread's processors, as the kernel gives them.
class ThreadAffinity {
 public:
  /// Reads them; false, and the set stays empty, where the kernel's set is wider than the record.
  bool read();
  /// Gives the calling thread the set that was read.
  void apply() const;
  /// Processors 0 to 31 of the set, bit n for processor n.
  uint32_t lowMask() const;

 private:
  cpu_set_t set_{};
};

/// A helping caller's own processors: read before a wait first pins it, and given back after each
/// stretch of helping, so that the processors a host chose for its thread stand. A restore mask
/// that the owner set (not 0) is given instead, and all processors where the set could not be read.
class CallersAffinity {
 public:
  /// `pins`: whether helping may pin the caller at all.
  CallersAffinity(bool pins, uint32_t restoreMask) : pins_(pins), restoreMask_(restoreMask) {}
  ~CallersAffinity() { restore(); }
  CallersAffinity(const CallersAffinity&) = delete;
  CallersAffinity& operator=(const CallersAffinity&) = delete;

  void beforeHelping();
  void restore();

 private:
  enum class Known : uint8_t { kNotYet, kRead, kUnreadable };

  const bool pins_;
  const uint32_t restoreMask_;
  bool moved_ = false;
  Known known_ = Known::kNotYet;
  ThreadAffinity own_;
};

/// The processors 0 to 31 that the calling thread may run on; all 32 where that cannot be told.
uint32_t allowedProcessorMask();

/// The processors that workers started by the calling thread take: those of `given` that it may
/// run on, or all that it may run on where they share none (or `given` is 0).
uint32_t withinAllowed(uint32_t given, uint32_t allowed);

}  // namespace qf
