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

#include <sched.h>

#include <algorithm>
#include <optional>
#include <span>

#include "foundation/concurrent/atomic.h"
#include "foundation/concurrent/platform.h"
#include "foundation/status.h"
#include "quietframe/foundation/pel.h"

namespace qf::pel {

/// Ends the lists, which link by index.
constexpr uint16_t kNone = UINT16_MAX;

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
/// microseconds, and in a sequence of kernels the next one usually comes sooner than the spin ends.
/// After kYieldAfterNanos a worker lets the other threads of its processor run between its looks.
/// A look that comes kLateNanos after the one before shows that the processor is shared, and the
/// spin ends: a sleeper is woken sooner than a spinner that has used its time gets its turn back.
constexpr int64_t kSpinNanos = 500'000;
constexpr int64_t kYieldAfterNanos = 20'000;
constexpr int64_t kLateNanos = 100'000;

enum class Spin { kKeepProcessor, kYield };

struct SpinEnd {
  bool done;
  int64_t lateBy;  ///< The gap between the last two looks, when it ended the spin; else 0.
};

/// Spins for kSpinNanos at most, until `done()` holds, and says whether it does.
template <class Done>
SpinEnd spinBriefly(Spin spin, Done done) {
  constexpr int kChecksPerClockRead = 64;
  const int64_t start = monotonicNanos();
  int64_t last = start;
  int64_t now = start;
  for (; now - start < kSpinNanos && now - last < kLateNanos; last = now, now = monotonicNanos()) {
    for (int i = 0; i < kChecksPerClockRead; ++i) {
      if (done()) return {true, 0};
      relaxProcessor();
    }
    if (spin == Spin::kYield && now - start >= kYieldAfterNanos) sched_yield();
  }
  return {done(), now - last >= kLateNanos ? now - last : 0};
}

// A helping caller is pinned to one processor, and all that it does between kernels holds up the
// run. When a busy thread of some other program shares that processor, the scheduler gives the
// two turns of milliseconds, and each turn that the caller waits out stalls every worker. So a
// caller that has to wait that long for its processor stands aside for a while: it leaves the
// items to the worker threads, keeps off that processor and sleeps instead of spinning. A thread
// that uses little of a processor is let back on at once when it wakes, wherever it wakes. When
// the time is up it helps again and looks anew; if it is crowded out again soon, it stays out
// twice as long, up to kStandAsideAtMostNanos.

/// A wait this long for a processor means that another thread holds it for whole turns.
constexpr int64_t kCrowdedAfterNanos = 1'000'000;
constexpr int64_t kStandAsideNanos = 25'000'000;
constexpr int64_t kStandAsideAtMostNanos = 800'000'000;

/// Notes that `worker`, if it is a pinned caller, waited `waited` nanoseconds for its processor.
void noteCallersWait(const Pel& pel, int worker, Goal goal, int64_t waited);

/// Whether `worker` is a pinned caller that stands aside for now.
bool standsAside(const Pel& pel, int worker, Goal goal);

/// Sleeps on `condition`, whose lock the caller holds, counted among `sleepers`: until woken, or
/// for `millis` at most when that is given. A wait slice below zero waits no time, as one of zero.
inline Status awaitCounted(Condition& condition, PelSleepers& sleepers,
                           std::optional<int32_t> millis = std::nullopt) {
  const uint32_t round = sleepers.wakeUps;
  ++sleepers.count;
  const Status status =
      millis ? Condition_awaitMillis(&condition, *millis) : Condition_await(&condition);
  // A broadcast has counted it off already.
  if (sleepers.wakeUps == round) --sleepers.count;
  return status;
}

/// Sleeps for one wait slice at most; running out of it is no failure.
inline Status sleepOneSlice(const Pel& pel, Condition& condition, PelSleepers& sleepers) {
  const Status status = awaitCounted(condition, sleepers, pel.active.waitSliceMillis);
  return status == RAV_TIMED_OUT ? RAV_OK : status;
}

/// Whether anybody sleeps to be woken, and if so, counts them off for the broadcast that the
/// caller makes. A broadcast that would wake nobody is skipped: while threads that one woke
/// before have not been run by their processors yet, the next blocks until they have.
inline bool takeSleepers(PelSleepers& sleepers) {
  if (sleepers.count == 0) return false;
  sleepers.count = 0;
  ++sleepers.wakeUps;
  return true;
}

/// Wakes whoever sleeps on `condition`, whose lock the caller holds.
inline Status wakeSleepers(Condition& condition, PelSleepers& sleepers) {
  return takeSleepers(sleepers) ? Condition_signalAll(&condition) : RAV_OK;
}

}  // namespace qf::pel
