// What the sources of Pel share: pel.cpp has its life cycle, pel_events.cpp the callers' side and
// pel_worker.cpp the workers'.
//
// An event waits for its dependencies, stands on the ready list, is taken off it once all of its
// items are claimed, and completes as soon as its last item has run: a worker that joined late, or
// was held up on a busy processor while it had no item, keeps nobody waiting. Its slot is free
// again when it is complete, nobody holds a reference and its last participant has left.
//
// The event lock guards the slots, the dependencies and completion. The worker lock guards the
// ready list, the range blocks and joining. Where both are held, the event lock comes first. The
// range lock serialises stealing, and is taken alone. No lock is held while an entry runs.
#pragma once

#include <sched.h>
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

// While an event runs, its `pending` word counts the workers that take part in it (they use its
// slot and range block until they leave) and, above them, those that are inside its entry or
// cancelling it. Once every item is claimed and none is inside, one of them closes the event: from
// then on nobody goes in, and that one completes it.
constexpr int32_t kParticipant = 1;
constexpr int32_t kParticipants = (1 << 16) - 1;
constexpr int32_t kInside = 1 << 16;
constexpr int32_t kAnyInside = ((1 << 30) - 1) & ~kParticipants;
constexpr int32_t kClosed = 1 << 30;

inline int32_t participantsOf(const PelEventSlot& slot) {
  return atomicLoad(slot.pending) & kParticipants;
}

/// With the event lock held. A running event's slot is in use until its last participant leaves.
inline bool isDisused(const PelEventSlot& slot) {
  return slot.complete && slot.references == 0 && participantsOf(slot) == 0;
}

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

/// How long an idle worker looks out for the next kernel, after that spin giving its processor to
/// anyone else who wants it between looks, before it sleeps. The kernels of a burst come closer
/// together than this, and a worker that sleeps between them costs more than its own wake-up: the
/// platform's broadcast that wakes sleepers first waits until every thread that the previous one
/// woke has run, and on a busy processor that takes a time slice.
constexpr int64_t kPatienceNanos = 500'000;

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

/// Spins for kSpinNanos at most, and then yields between looks until `patience` is up, until
/// `done()` holds, and says whether it does.
template <class Done>
bool spinBriefly(Done done, int64_t patience = kSpinNanos) {
  constexpr int kChecksPerClockRead = 64;
  const int64_t start = monotonicNanos();
  do {
    for (int i = 0; i < kChecksPerClockRead; ++i) {
      if (done()) return true;
      relaxProcessor();
    }
  } while (monotonicNanos() < start + kSpinNanos);
  while (monotonicNanos() < start + patience) {
    if (done()) return true;
    sched_yield();
  }
  return done();
}

/// Sleeps for one wait slice at most; running out of it is no failure.
inline Status sleepOneSlice(const Pel& pel, Condition& condition) {
  const Status status = Condition_awaitMillis(&condition, pel.active.waitSliceMillis);
  return status == RAV_TIMED_OUT ? RAV_OK : status;
}

}  // namespace qf::pel
