// What the sources of Pel share: pel.cpp has its life cycle, pel_events.cpp the callers' side and
// pel_worker.cpp the workers'.
//
// An event waits for its dependencies, stands on the ready list, is taken off it once all of its
// items are claimed, and completes when its last participant leaves. Its slot is free again when it
// is complete and nobody holds a reference.
//
// The event lock guards the slots, the dependencies and completion. The worker lock guards the
// ready list, the range blocks and running events. Where both are held, the event lock comes first.
// The range lock serialises stealing, and is taken alone. No lock is held while an entry runs.
#pragma once

#include <time.h>

#include <algorithm>
#include <span>

#include "foundation/concurrent/atomic.h"
#include "foundation/status.h"
#include "quietframe/foundation/pel.h"

namespace qf::pel {

/// Ends the lists, which link by index.
constexpr uint16_t kNone = UINT16_MAX;
constexpr uint32_t kAllProcessors = UINT32_MAX;

inline bool isRunning(const Pel* pel) { return pel && atomicLoad(pel->initialised); }

inline uint16_t slotIndex(PelEvent event) { return event % RAV_PEL_EVENTS; }

inline PelEventSlot& slotOf(Pel& pel, PelEvent event) { return pel.events[slotIndex(event)]; }

/// Freeing a slot moves its id on to a handle of the next slot, so no handle matches a free one.
inline bool isLive(Pel& pel, PelEvent event) { return atomicLoad(slotOf(pel, event).id) == event; }

/// With the event lock held.
inline void freeSlot(Pel& pel, PelEventSlot& slot) {
  ++atomically(slot.id);
  ++pel.freeEvents;
}

/// How long a thread takes part in the work.
struct Goal {
  enum Kind { kUntilStopped, kEverything, kEvents } kind;
  std::span<const PelEvent> events = {};
};

/// Takes the worker lock.
Status appendToReadyList(Pel& pel, uint16_t index);

/// Runs items as worker `worker` until the goal's events have left the ready list.
Status Pel_runWorker(Pel& pel, int worker, Goal goal);

/// How long a thread that is about to sleep first spins: a sleep and its wake-up cost tens of
/// microseconds, and in a sequence of kernels the next one often comes sooner than that.
constexpr int64_t kSpinNanos = 20'000;

inline int64_t monotonicNanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

inline void relaxProcessor() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__arm__) || defined(__aarch64__)
  __asm__ volatile("yield");
#endif
}

/// Spins for kSpinNanos at most, until `done()` holds, and says whether it does.
template <class Done>
bool spinBriefly(Done done) {
  constexpr int kChecksPerClockRead = 64;
  const int64_t deadline = monotonicNanos() + kSpinNanos;
  do {
    for (int i = 0; i < kChecksPerClockRead; ++i) {
      if (done()) return true;
      relaxProcessor();
    }
  } while (monotonicNanos() < deadline);
  return done();
}

/// Sleeps for one wait slice at most; running out of it is no failure.
inline Status sleepOneSlice(const Pel& pel, Condition& condition) {
  const Status status = Condition_awaitMillis(&condition, pel.active.waitSliceMillis);
  return status == RAV_TIMED_OUT ? RAV_OK : status;
}

}  // namespace qf::pel
