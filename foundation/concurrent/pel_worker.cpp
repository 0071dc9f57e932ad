#include <bit>

#include "foundation/concurrent/lock_guard.h"
#include "foundation/concurrent/pel_internal.h"
#include "foundation/concurrent/pel_kernel.h"

namespace qf::pel {
namespace {

/// Negative once the claims have run past the end.
int64_t remaining(const PelRange& range) {
  const uint32_t start = atomicLoad(range.start);
  return int64_t{atomicLoad(range.end)} - start;
}

/// One worker's part in one event.
class Participant {
 public:
  Participant(Pel& pel, const PelEventSlot& event, int worker, uint32_t mask)
      : pel_(pel),
        event_(event),
        context_{&pel, worker, event.count, atomicLoad(event.id)},
        mask_(mask),
        pinned_(pinThread(mask)) {}

  /// Returns the OR of the statuses of the items that this worker ran.
  Status run() {
    if (event_.ranges == kNone) {
      PelRange everything{0, std::max(event_.count, 1)};
      runRange(everything);
    } else if (pel_.active.distribution == 0) {
      for (int i = 0; i < pel_.active.numberOfWorkers; ++i) {
        if (remaining(rangeAfterOwn(i)) > 0) runRange(rangeAfterOwn(i));
      }
    } else {
      do {
        runRange(rangeAfterOwn(0));
        atomically(rangeAfterOwn(0).start) = event_.count;
      } while (steal());
    }
    return status_;
  }

 private:
  static constexpr int kStealAttempts = 3;

  PelRange& rangeAfterOwn(int distance) const {
    return pel_.ranges[event_.ranges + (context_.index + distance) % pel_.active.numberOfWorkers];
  }

  void runRange(PelRange& range) {
    status_ |= event_.entry(&context_, event_.argument, &range.start, atomicLoad(range.end), mask_,
                            &pinned_);
  }

  PelRange* fullestOtherRange() const {
    PelRange* fullest = nullptr;
    int64_t most = 0;
    for (int i = 1; i < pel_.active.numberOfWorkers; ++i) {
      if (const int64_t items = remaining(rangeAfterOwn(i)); items > most) {
        most = items;
        fullest = &rangeAfterOwn(i);
      }
    }
    return fullest;
  }

  /// Makes the lower half of the fullest range this worker's own. False when all are empty.
  bool steal() {
    while (PelRange* victim = fullestOtherRange()) {
      const LockGuard guard(pel_.rangeLock, status_);
      const int32_t end = atomicLoad(victim->end);
      int32_t start = atomicLoad(victim->start);
      for (int attempt = 0; attempt < kStealAttempts && start >= 0 && start < end; ++attempt) {
        const int32_t middle = end - (end - start) / 2;
        if (!atomically(victim->start).compare_exchange_strong(start, middle)) continue;
        // The end first: until the start is written, the range still looks empty.
        atomically(rangeAfterOwn(0).end) = middle;
        atomically(rangeAfterOwn(0).start) = start;
        return true;
      }
    }
    return false;
  }

  Pel& pel_;
  const PelEventSlot& event_;
  const PelWorkerContext context_;
  const uint32_t mask_;
  int32_t pinned_;
  Status status_ = RAV_OK;
};

uint32_t kernelMask(const Pel& pel, int worker) {
  if (pel.workerProcessors == 0) return 0;
  if (pel.active.pinEachWorker) return 1u << pel.processors[worker];
  return pel.active.processorMask != 0 ? pel.workerProcessors : 0;
}

/// A task runs alone, so it may have any of the workers' processors. Without a mask it leaves the
/// thread where it is: one that nothing pins keeps the processors it started with.
uint32_t taskMask(const Pel& pel) {
  return pel.active.processorMask != 0 ? pel.workerProcessors : 0;
}

void takeOffReadyList(Pel& pel, PelEventSlot& head) {
  atomically(pel.readyHead) = head.nextReady;
  atomically(head.takenOff) = 1;
  ++pel.takenOffCount;
}

/// A task, and a kernel that finds no free range block, is left to its first participant.
void prepare(Pel& pel, PelEventSlot& event) {
  event.ranges = event.count > 0 ? pel.freeRanges : kNone;
  if (event.ranges == kNone) return takeOffReadyList(pel, event);

  PelRange* const ranges = &pel.ranges[event.ranges];
  pel.freeRanges = static_cast<uint16_t>(ranges[0].start);
  const int workers = pel.active.numberOfWorkers;
  int32_t start = 0;
  for (int i = 0; i < workers; ++i) {
    const int64_t evenEnd = int64_t{event.count} * (i + 1) / workers;
    ranges[i] = {start, pel.active.distribution == 0 ? static_cast<int32_t>(evenEnd) : event.count};
    start = ranges[i].end;
  }
}

void returnRanges(Pel& pel, const PelEventSlot& event) {
  if (event.ranges == kNone) return;
  pel.ranges[event.ranges].start = pel.freeRanges;
  pel.freeRanges = event.ranges;
}

/// Lets the event's dependants and waiters go on.
void complete(Pel& pel, PelEventSlot& event, Status& status) {
  const LockGuard guard(pel.eventLock, status);
  while (event.firstDependant != kNone) {
    const uint16_t index = event.firstDependant;
    PelDependency& dependency = pel.dependencies[index];
    PelEventSlot& waiter = pel.events[dependency.waiter];
    waiter.status |= event.status;
    if (--waiter.pending == 0) status |= appendToReadyList(pel, dependency.waiter);
    event.firstDependant = dependency.next;
    dependency.next = pel.freeDependency;
    pel.freeDependency = index;
  }
  event.complete = 1;
  ++atomically(pel.completedCount);
  status |= wakeSleepers(pel.eventCondition, pel.onEventCondition);
  if (event.references == 0) freeSlot(pel, event);
}

/// Whether a kernel that has participants has items that none of them has claimed yet. Claims
/// only ever use items up, and those that a thief moves are its own.
bool hasUnclaimedItems(const Pel& pel, const PelEventSlot& event) {
  if (event.ranges == kNone) return false;
  const PelRange* const ranges = &pel.ranges[event.ranges];
  return std::any_of(ranges, ranges + pel.active.numberOfWorkers,
                     [](const PelRange& range) { return remaining(range) > 0; });
}

/// Works on the head of the ready list. `guard` holds the worker lock.
void takePart(Pel& pel, int worker, LockGuard& guard, Status& status) {
  const uint16_t index = pel.readyHead;
  PelEventSlot& event = pel.events[index];
  // A thread that comes too late to claim an item stays out: the event completes when its last
  // participant leaves, and a thread whose processor is busy may leave long after the work is done.
  if (event.pending > 0 && !hasUnclaimedItems(pel, event)) return takeOffReadyList(pel, event);
  if (event.pending++ == 0) prepare(pel, event);

  Status result = RAV_CANCELLED;
  if (event.status == RAV_OK) {
    const uint32_t mask = event.count > 0 ? kernelMask(pel, worker) : taskMask(pel);
    guard.unlockedDo([&] { result = Participant(pel, event, worker, mask).run(); });
  }
  event.status |= result;

  // A worker only comes back when every item is claimed, so there is nothing left to join.
  if (pel.readyHead == index) takeOffReadyList(pel, event);
  if (--event.pending > 0) return;
  returnRanges(pel, event);
  guard.unlockedDo([&] { complete(pel, event, status); });
}

bool hasLeftReadyList(Pel& pel, Goal goal) {
  if (goal.kind == Goal::kUntilStopped) return false;
  if (goal.kind == Goal::kEverything) return atomicLoad(pel.enqueuedCount) == pel.takenOffCount;
  return std::ranges::all_of(goal.events, [&](PelEvent event) {
    // In this order: should the flag be that of a later event, the handle is stale by then.
    return atomicLoad(slotOf(pel, event).takenOff) || !isLive(pel, event);
  });
}

/// Whether `worker` is a caller that helps pinned to one processor, beside worker threads.
bool isPinnedCaller(const Pel& pel, int worker, Goal goal) {
  return pel.numberOfThreads > 0 && worker == 0 && goal.kind != Goal::kUntilStopped &&
         pel.active.useCallingThread && std::has_single_bit(kernelMask(pel, worker));
}

/// For each processor that the calling thread has found crowded: until when it stands aside there,
/// and for how long it did so last; `everCrowded` has a bit for each that ever was.
struct Crowded {
  int64_t until = 0;
  int64_t period = 0;
};
thread_local Crowded crowded[32];
thread_local uint32_t everCrowded = 0;

void noteWaitForProcessor(uint32_t mask, int64_t waited) {
  if (waited < kCrowdedAfterNanos) return;
  Crowded& processor = crowded[std::countr_zero(mask)];
  const int64_t now = monotonicNanos();
  const bool again = (everCrowded & mask) && now - processor.until < processor.period;
  processor.period =
      again ? std::min(2 * processor.period, kStandAsideAtMostNanos) : kStandAsideNanos;
  processor.until = now + processor.period;
  everCrowded |= mask;
}

bool isCrowded(uint32_t mask) {
  return (everCrowded & mask) && crowded[std::countr_zero(mask)].until - monotonicNanos() > 0;
}

/// Pins a caller, noting how long it took: moving to a processor that another thread holds takes
/// until the scheduler turns to it.
void pinCaller(uint32_t mask) {
  const int64_t start = monotonicNanos();
  pinThread(mask);
  noteWaitForProcessor(mask, monotonicNanos() - start);
}

}  // namespace

void noteCallersWait(const Pel& pel, int worker, Goal goal, int64_t waited) {
  if (isPinnedCaller(pel, worker, goal)) noteWaitForProcessor(kernelMask(pel, worker), waited);
}

bool standsAside(const Pel& pel, int worker, Goal goal) {
  return everCrowded != 0 && isPinnedCaller(pel, worker, goal) &&
         isCrowded(kernelMask(pel, worker));
}

Status appendToReadyList(Pel& pel, uint16_t index) {
  Status status = RAV_OK;
  bool wake = false;
  {
    const LockGuard guard(pel.workerLock, status);
    const bool wasEmpty = pel.readyHead == kNone;
    pel.events[index].nextReady = kNone;
    atomically(wasEmpty ? pel.readyHead : pel.events[pel.readyTail].nextReady) = index;
    pel.readyTail = index;
    wake = wasEmpty && takeSleepers(pel.onWorkerCondition);
  }
  // After the lock is released, or the first thing that a woken worker does is wait for it. The
  // sleepers that were counted off wait for the broadcast meanwhile.
  return wake ? status | Condition_signalAll(&pel.workerCondition) : status;
}

Status Pel_runWorker(Pel& pel, int worker, Goal goal) {
  const uint32_t mask = kernelMask(pel, worker);
  if (!isPinnedCaller(pel, worker, goal)) {
    pinThread(mask);
  } else if (isCrowded(mask)) {
    return RAV_OK;  // it runs nothing, so it has no processor to keep to
  } else {
    // Once there, it helps with this kernel, and stands aside from the next ones if it waited long.
    pinCaller(mask);
  }

  Status status = RAV_OK;
  LockGuard guard(pel.workerLock, status);
  while (status == RAV_OK && !pel.stopping && !hasLeftReadyList(pel, goal)) {
    if (pel.readyHead != kNone) {
      takePart(pel, worker, guard, status);
    } else if (goal.kind == Goal::kUntilStopped) {
      bool ready = false;
      guard.unlockedDo([&] {
        ready = spinBriefly(Spin::kYield, [&] { return atomicLoad(pel.readyHead) != kNone; }).done;
      });
      // A kernel that came while the lock was free has signalled already.
      if (!ready && pel.readyHead == kNone && !pel.stopping) {
        status |= awaitCounted(pel.workerCondition, pel.onWorkerCondition);
      }
    } else {
      status |= sleepOneSlice(pel, pel.workerCondition, pel.onWorkerCondition);
    }
  }
  return status;
}

}  // namespace qf::pel
