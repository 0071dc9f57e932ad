#include <optional>

#include "foundation/concurrent/lock_guard.h"
#include "foundation/concurrent/pel_internal.h"
#include "foundation/concurrent/pel_kernel.h"

namespace qf::pel {
namespace {

/// One worker's part in one event: it runs items while there are any, and says whether it was the
/// one that found the last of them done.
class Participant {
 public:
  Participant(Pel& pel, PelEventSlot& event, int worker, uint32_t mask)
      : pel_(pel),
        event_(event),
        context_{&pel, worker, event.count, atomicLoad(event.id)},
        mask_(mask),
        pinned_(pinThread(mask)) {}

  /// Whether this worker closed the event, and so has to complete it.
  bool run() {
    if (event_.ranges == kNone) {  // alone
      if (!enter()) return false;
      PelRange everything{0, std::max(event_.count, 1)};
      runRange(everything);
      leave();
      return close();
    }
    return pel_.active.distribution == 0 ? runShares() : runAndSteal();
  }

  /// Adds RAV_CANCELLED to the status of an event that is not to run, and says whether this worker
  /// closed it.
  bool cancel() {
    if (!enter()) return false;
    atomically(event_.status).fetch_or(RAV_CANCELLED);
    leave();
    return close();
  }

 private:
  static constexpr int kStealAttempts = 3;

  /// Negative once the claims have run past the end.
  static int64_t remaining(const PelRange& range) {
    const uint32_t start = atomicLoad(range.start);
    return int64_t{atomicLoad(range.end)} - start;
  }

  PelRange& rangeAfterOwn(int distance) const {
    return pel_.ranges[event_.ranges + (context_.index + distance) % pel_.active.numberOfWorkers];
  }

  /// The own share first, then those of the others, going round.
  PelRange* nextWithItems() const {
    for (int i = 0; i < pel_.active.numberOfWorkers; ++i) {
      if (remaining(rangeAfterOwn(i)) > 0) return &rangeAfterOwn(i);
    }
    return nullptr;
  }

  bool runShares() {
    while (PelRange* range = nextWithItems()) {
      if (!enter()) return false;
      runRange(*range);
      leave();
    }
    return close();
  }

  /// The stolen items are in no range until the thief has published its own, so a thief stays
  /// inside from before it steals until its range is run.
  bool runAndSteal() {
    for (bool first = true;; first = false) {
      if (!enter()) return false;
      const bool hasItems = first || steal();
      if (hasItems) {
        runRange(rangeAfterOwn(0));
        atomically(rangeAfterOwn(0).start) = event_.count;
      }
      leave();
      if (!hasItems) return close();
    }
  }

  void runRange(PelRange& range) {
    const Status status = event_.entry(&context_, event_.argument, &range.start,
                                       atomicLoad(range.end), mask_, &pinned_);
    // Inside, so that the status is complete when the event closes.
    if (status != RAV_OK) atomically(event_.status).fetch_or(status);
  }

  /// Fails once the event is closed.
  bool enter() {
    int32_t word = atomicLoad(event_.pending);
    do {
      if (word & kClosed) return false;
    } while (!atomically(event_.pending).compare_exchange_weak(word, word + kInside));
    return true;
  }

  void leave() { atomically(event_.pending).fetch_sub(kInside); }

  /// Closes the event when every item is claimed and nobody is inside. Whoever is inside at the
  /// time closes it later, since it looks again on its way out.
  bool close() {
    if (event_.ranges != kNone) {
      for (int i = 0; i < pel_.active.numberOfWorkers; ++i) {
        if (remaining(rangeAfterOwn(i)) > 0) return false;
      }
    }
    int32_t word = atomicLoad(event_.pending);
    do {
      if (word & (kClosed | kAnyInside)) return false;
    } while (!atomically(event_.pending).compare_exchange_weak(word, word | kClosed));
    return true;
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
    Status status = RAV_OK;
    while (PelRange* victim = fullestOtherRange()) {
      const LockGuard guard(pel_.rangeLock, status);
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
    if (status != RAV_OK) atomically(event_.status).fetch_or(status);
    return false;
  }

  Pel& pel_;
  PelEventSlot& event_;
  const PelWorkerContext context_;
  const uint32_t mask_;
  int32_t pinned_;
};

uint32_t kernelMask(const Pel& pel, int worker) {
  return pel.active.pinEachWorker ? 1u << pel.processors[worker] : pel.active.processorMask;
}

/// A task runs alone, so it may have any of the workers' processors.
uint32_t taskMask(const Pel& pel) {
  if (pel.active.processorMask != 0) return pel.active.processorMask;
  return pel.active.pinEachWorker ? 0 : kAllProcessors;
}

/// With the worker lock held.
void takeOffReadyList(Pel& pel, PelEventSlot& head) {
  atomically(pel.readyHead) = head.nextReady;
  atomically(head.takenOff) = 1;
  ++atomically(pel.takenOffCount);
}

/// A task, an event that is not to run, and a kernel that finds no free range block are left to
/// their first participant.
void prepare(Pel& pel, PelEventSlot& event) {
  const bool alone = event.count == 0 || atomicLoad(event.status) != RAV_OK;
  event.ranges = alone ? kNone : pel.freeRanges;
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

/// With the worker lock held.
void returnRanges(Pel& pel, uint16_t ranges) {
  if (ranges == kNone) return;
  pel.ranges[ranges].start = pel.freeRanges;
  pel.freeRanges = ranges;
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
  status |= Condition_signalAll(&pel.eventCondition);
}

/// A worker's hold on a running event, taken under the worker lock.
struct Joined {
  PelEventSlot& event;
  uint16_t index;
  PelEvent handle;
  uint16_t ranges;
  bool cancelled;
};

/// Takes part in the head of the ready list. With the worker lock held.
Joined join(Pel& pel) {
  const uint16_t index = pel.readyHead;
  PelEventSlot& event = pel.events[index];
  const bool first = (atomically(event.pending).fetch_add(kParticipant) & kParticipants) == 0;
  if (first) prepare(pel, event);
  // Until it runs, an event's status is that of the events it waited for. A failed item of its own
  // cancels nothing: the others are still run.
  const bool cancelled = first && atomicLoad(event.status) != RAV_OK;
  return {event, index, atomicLoad(event.id), event.ranges, cancelled};
}

/// Once the last participant has left, nobody uses the event's range block, and its slot is free
/// unless a reference is still held.
void leave(Pel& pel, const Joined& joined, Status& status) {
  bool last = false;
  if (!atomicLoad(joined.event.takenOff)) {
    // A worker only leaves when every item is claimed, so there is nothing left to join.
    const LockGuard guard(pel.workerLock, status);
    if (pel.readyHead == joined.index) takeOffReadyList(pel, joined.event);
    last = (atomically(joined.event.pending).fetch_sub(kParticipant) & kParticipants) == 1;
    if (last) returnRanges(pel, joined.ranges);
  } else if ((atomically(joined.event.pending).fetch_sub(kParticipant) & kParticipants) == 1) {
    last = true;
    const LockGuard guard(pel.workerLock, status);
    returnRanges(pel, joined.ranges);
  }
  if (!last) return;
  const LockGuard guard(pel.eventLock, status);
  // A caller that has dropped its reference meanwhile may have freed the slot already.
  if (isLive(pel, joined.handle) && isDisused(joined.event)) {
    freeSlot(pel, joined.event);
    status |= Condition_signalAll(&pel.eventCondition);
  }
}

void takePart(Pel& pel, int worker, const Joined& joined, Status& status) {
  PelEventSlot& event = joined.event;
  bool closed = false;
  if (joined.cancelled) {
    closed = Participant(pel, event, worker, 0).cancel();
  } else {
    const uint32_t mask = event.count > 0 ? kernelMask(pel, worker) : taskMask(pel);
    closed = Participant(pel, event, worker, mask).run();
  }
  if (closed) complete(pel, event, status);
  leave(pel, joined, status);
}

bool hasLeftReadyList(Pel& pel, Goal goal) {
  if (goal.kind == Goal::kUntilStopped) return false;
  if (goal.kind == Goal::kEverything) {
    return atomicLoad(pel.enqueuedCount) == atomicLoad(pel.takenOffCount);
  }
  return std::ranges::all_of(goal.events, [&](PelEvent event) {
    // In this order: should the flag be that of a later event, the handle is stale by then.
    return atomicLoad(slotOf(pel, event).takenOff) || !isLive(pel, event);
  });
}

bool hasWork(const Pel& pel) {
  return atomicLoad(pel.readyHead) != kNone || atomicLoad(pel.stopping);
}

}  // namespace

Status appendToReadyList(Pel& pel, uint16_t index) {
  Status status = RAV_OK;
  bool wasEmpty = false;
  {
    const LockGuard guard(pel.workerLock, status);
    wasEmpty = pel.readyHead == kNone;
    pel.events[index].nextReady = kNone;
    atomically(wasEmpty ? pel.readyHead : pel.events[pel.readyTail].nextReady) = index;
    pel.readyTail = index;
  }
  // After the lock is released, or the first thing that a woken worker does is wait for it.
  return wasEmpty ? status | Condition_signalAll(&pel.workerCondition) : status;
}

Status Pel_runWorker(Pel& pel, int worker, Goal goal) {
  pinThread(kernelMask(pel, worker));
  Status status = RAV_OK;
  while (status == RAV_OK && !atomicLoad(pel.stopping) && !hasLeftReadyList(pel, goal)) {
    // A worker looks out for the next kernel a while before it sleeps.
    if (goal.kind == Goal::kUntilStopped && !hasWork(pel)) {
      spinBriefly([&] { return hasWork(pel); }, kPatienceNanos);
    }
    std::optional<Joined> joined;
    {
      const LockGuard guard(pel.workerLock, status);
      if (!guard.held()) break;
      if (!hasWork(pel)) {
        // A kernel that came while the lock was free has signalled already. The goal's events are
        // taken off under this lock, so a helping caller that sleeps here is told when one comes;
        // it looks at its goal again after each slice.
        if (goal.kind != Goal::kUntilStopped) {
          if (!hasLeftReadyList(pel, goal)) status |= sleepOneSlice(pel, pel.workerCondition);
          continue;
        }
        status |= Condition_await(&pel.workerCondition);
      }
      if (status == RAV_OK && pel.readyHead != kNone && !pel.stopping) joined.emplace(join(pel));
    }
    if (joined) takePart(pel, worker, *joined, status);
  }
  return status;
}

}  // namespace qf::pel
