#include <bitset>
#include <optional>
#include <utility>

#include "foundation/concurrent/affinity.h"
#include "foundation/concurrent/lock_guard.h"
#include "foundation/concurrent/pel_internal.h"
#include "foundation/concurrent/pel_kernel.h"

using namespace qf;
using namespace qf::pel;

namespace {

constexpr int kDoesNotHelp = -1;

Status Pel_markerKernel(void* /*argument*/, const PelWorkerContext* /*context*/) { return RAV_OK; }

bool isValid(const PelKernel* kernel) { return kernel && kernel->parallelEntry; }

bool isValidList(int32_t count, const PelEvent* events) {
  return count == 0 || (count > 0 && events);
}

Status runSerially(const PelKernel& kernel, void* argument, int32_t count) {
  const PelWorkerContext context{nullptr, 0, count, 0};
  if (kernel.kind == RAV_KERNEL_ONCE) return kernel.serialEntry.once(argument, &context);
  if (kernel.kind == RAV_KERNEL_RANGE) {
    return kernel.serialEntry.range(argument, 0, count, &context);
  }
  Status status = RAV_OK;
  for (int32_t item = 0; kernel.kind == RAV_KERNEL_PER_ITEM && item < count; ++item) {
    status |= kernel.serialEntry.perItem(argument, item, &context);
  }
  return status;
}

int callersWorkerIndex(const Pel& pel) {
  const uintptr_t self = Thread_getId();
  for (const PelWorker& worker : std::span(pel.workers, pel.numberOfThreads)) {
    if (worker.threadId == self) return worker.index;
  }
  return pel.active.useCallingThread ? 0 : kDoesNotHelp;
}

// All of the following, up to Pel_enqueue, need the event lock held.

bool isUnfinished(Pel& pel, PelEvent event) {
  return isLive(pel, event) && !slotOf(pel, event).complete;
}

bool isReached(Pel& pel, Goal goal) {
  if (goal.kind == Goal::kEverything) return pel.enqueuedCount == pel.completedCount;
  return std::ranges::none_of(goal.events,
                              [&](PelEvent event) { return isUnfinished(pel, event); });
}

/// Whether a slot is free, and a dependency node for each event that has to be waited for.
bool hasRoom(Pel& pel, std::span<const PelEvent> waitList) {
  std::bitset<RAV_PEL_EVENTS> counted;
  uint16_t node = pel.freeDependency;
  for (PelEvent event : waitList) {
    if (!isUnfinished(pel, event) || counted[slotIndex(event)]) continue;
    if (node == kNone) return false;
    counted[slotIndex(event)] = true;
    node = pel.dependencies[node].next;
  }
  return pel.freeEvents > 0;
}

/// A helping caller is pinned while it runs items, and gets its own processors back after a wait.
CallersAffinity callersAffinity(const Pel& pel) {
  const PelParams& params = pel.active;
  const bool pins = params.useCallingThread && pel.workerProcessors != 0 &&
                    (params.pinEachWorker || params.processorMask != 0);
  return {pins, params.restoreMask};
}

/// Helps with the event at the head of the ready list, or else sleeps until one completes.
void awaitProgress(Pel& pel, LockGuard& guard, Status& status) {
  const int worker = callersWorkerIndex(pel);
  const uint16_t head = atomicLoad(pel.readyHead);
  if (worker == kDoesNotHelp || head == kNone || standsAside(pel, worker, {Goal::kEvents})) {
    status |= awaitCounted(pel.eventCondition, pel.onEventCondition, pel.active.waitSliceMillis);
    return;
  }
  const PelEvent event = pel.events[head].id;
  guard.unlockedDo([&] {
    CallersAffinity affinity = callersAffinity(pel);
    affinity.beforeHelping();
    status |= Pel_runWorker(pel, worker, {Goal::kEvents, {&event, 1}});
  });
}

PelEvent nextFreeHandle(Pel& pel) {
  while (slotIndex(slotOf(pel, pel.nextHandle).id) == slotIndex(pel.nextHandle)) ++pel.nextHandle;
  return pel.nextHandle++;
}

void addDependency(Pel& pel, uint16_t waiter, PelEventSlot& awaited) {
  if (awaited.complete) {
    pel.events[waiter].status |= awaited.status;
    return;
  }
  PelDependency* const last =
      awaited.firstDependant == kNone ? nullptr : &pel.dependencies[awaited.lastDependant];
  if (last && last->waiter == waiter) return;  // listed twice

  const uint16_t node = pel.freeDependency;
  pel.freeDependency = pel.dependencies[node].next;
  pel.dependencies[node] = {kNone, waiter};
  (last ? last->next : awaited.firstDependant) = node;
  awaited.lastDependant = node;
  ++pel.events[waiter].pending;
}

struct Work {
  const PelKernel& kernel;
  void* argument;
  int32_t count;  ///< 0 for a task.
  std::span<const PelEvent> waitList = {};
};

PelEvent createEvent(Pel& pel, const Work& work, int references) {
  const PelEvent event = nextFreeHandle(pel);
  PelEventSlot& slot = slotOf(pel, event);
  slot.entry = work.kernel.parallelEntry;
  slot.argument = work.argument;
  slot.count = work.count;
  slot.status = RAV_OK;
  slot.references = references;
  slot.pending = 0;
  slot.firstDependant = kNone;
  slot.complete = 0;
  atomically(slot.takenOff) = 0;
  // Before the handle comes alive, so that the event cannot wait for itself.
  for (PelEvent awaited : work.waitList) {
    if (isLive(pel, awaited)) addDependency(pel, slotIndex(event), slotOf(pel, awaited));
  }
  atomically(slot.id) = event;
  --pel.freeEvents;
  ++atomically(pel.enqueuedCount);
  return event;
}

/// Gives no event when it fails, or when the Pel is stopped meanwhile.
std::optional<PelEvent> Pel_enqueue(Pel& pel, const Work& work, int references, Status& status) {
  PelEvent event = 0;
  {
    LockGuard guard(pel.eventLock, status);
    while (status == RAV_OK && isRunning(&pel) && !hasRoom(pel, work.waitList)) {
      awaitProgress(pel, guard, status);
    }
    if (status != RAV_OK || !isRunning(&pel)) return std::nullopt;
    event = createEvent(pel, work, references);
    if (slotOf(pel, event).pending > 0) return event;
  }
  status |= appendToReadyList(pel, slotIndex(event));
  return event;
}

Status enqueueForCaller(Pel& pel, const Work& work, PelEvent* handle) {
  Status status = RAV_OK;
  const std::optional<PelEvent> event = Pel_enqueue(pel, work, handle ? 1 : 0, status);
  if (event && handle) *handle = *event;
  return status;
}

/// Never gives up for lack of time: the caller frees what the items work on as soon as it returns.
Status Pel_wait(Pel& pel, Goal goal) {
  const int worker = callersWorkerIndex(pel);
  Status status = RAV_OK;
  CallersAffinity affinity = callersAffinity(pel);
  {
    LockGuard guard(pel.eventLock, status);
    const auto isOver = [&] {
      return status != RAV_OK || !isRunning(&pel) || isReached(pel, goal);
    };
    while (!isOver()) {
      if (worker != kDoesNotHelp) {
        guard.unlockedDo([&] {
          affinity.beforeHelping();
          status |= Pel_runWorker(pel, worker, goal);
        });
      }
      if (isOver()) break;
      // The other participants are usually about to finish: spin for them before sleeping, on the
      // caller's own processors, since one that is busy with other work would hold it up. One
      // that stands aside sleeps at once, so that it keeps the little use that lets it back on.
      const uint32_t completed = pel.completedCount;
      const bool standingAside = standsAside(pel, worker, goal);
      guard.unlockedDo([&] {
        affinity.restore();
        if (standingAside) return;
        const SpinEnd end = spinBriefly(
            Spin::kKeepProcessor, [&] { return atomicLoad(pel.completedCount) != completed; });
        noteCallersWait(pel, worker, goal, end.lateBy);
      });
      if (!isOver()) status |= sleepOneSlice(pel, pel.eventCondition, pel.onEventCondition);
    }
  }
  affinity.restore();
  return status;
}

/// Runs `action(slot)` under the event lock, if the handle is not stale.
template <class Action>
Status withEvent(Pel* pel, PelEvent event, Action action) {
  if (!isRunning(pel)) return RAV_OK;
  Status status = RAV_OK;
  const LockGuard guard(pel->eventLock, status);
  return status | (isLive(*pel, event) ? action(slotOf(*pel, event)) : RAV_INVALID_STATE);
}

/// With the event lock held.
Status dropReference(Pel& pel, PelEventSlot& slot) {
  if (slot.references < 1) return RAV_INVALID_STATE;
  if (--slot.references > 0 || !slot.complete) return RAV_OK;
  freeSlot(pel, slot);
  return wakeSleepers(pel.eventCondition, pel.onEventCondition);
}

}  // namespace

RavStatus Pel_execute(Pel* pel, const PelKernel* kernel, void* argument, int32_t count) {
  if (!isValid(kernel) || count < 0) return RAV_INVALID_ARGUMENT;
  if (count == 0) return RAV_OK;
  if (!pel) return runSerially(*kernel, argument, count);
  if (!isRunning(pel)) return RAV_OK;

  Status status = RAV_OK;
  const std::optional<PelEvent> event = Pel_enqueue(*pel, {*kernel, argument, count}, 1, status);
  if (!event) return status;
  status |= Pel_wait(*pel, {Goal::kEvents, {&*event, 1}});
  // The items' statuses and the caller's reference, under one hold of the lock.
  return status | withEvent(pel, *event, [&](PelEventSlot& slot) {
           return (slot.complete ? slot.status : RAV_PENDING) | dropReference(*pel, slot);
         });
}

RavStatus Pel_enqueueKernel(Pel* pel, const PelKernel* kernel, void* argument, int32_t count,
                            int32_t numberOfWaits, const PelEvent* waitList, PelEvent* event) {
  if (!isValid(kernel) || count < 0 || !isValidList(numberOfWaits, waitList)) {
    return RAV_INVALID_ARGUMENT;
  }
  if (!isRunning(pel)) return pel ? RAV_OK : Pel_execute(nullptr, kernel, argument, count);
  if (count == 0) {  // an event that only marks the end of its wait list
    kernel = &kPelKernel<Pel_markerKernel>;
    argument = nullptr;
  }
  return enqueueForCaller(*pel, {*kernel, argument, count, std::span(waitList, numberOfWaits)},
                          event);
}

RavStatus Pel_enqueueTask(Pel* pel, const PelKernel* kernel, void* argument, int32_t numberOfWaits,
                          const PelEvent* waitList, PelEvent* event) {
  if (!isValid(kernel) || !isValidList(numberOfWaits, waitList)) return RAV_INVALID_ARGUMENT;
  if (!isRunning(pel)) return pel ? RAV_OK : runSerially(*kernel, argument, 0);
  return enqueueForCaller(*pel, {*kernel, argument, 0, std::span(waitList, numberOfWaits)}, event);
}

RavStatus Pel_waitForEvents(Pel* pel, int32_t numberOfEvents, const PelEvent* events) {
  if (numberOfEvents < 1 || !events) return RAV_INVALID_ARGUMENT;
  return isRunning(pel) ? Pel_wait(*pel, {Goal::kEvents, std::span(events, numberOfEvents)})
                        : RAV_OK;
}

RavStatus Pel_finish(Pel* pel) {
  return isRunning(pel) ? Pel_wait(*pel, {Goal::kEverything}) : RAV_OK;
}

RavStatus Pel_retainEvent(Pel* pel, PelEvent event) {
  return withEvent(pel, event, [](PelEventSlot& slot) {
    if (slot.references < 1) return RAV_INVALID_STATE;
    ++slot.references;
    return RAV_OK;
  });
}

RavStatus Pel_releaseEvent(Pel* pel, PelEvent event) {
  return withEvent(pel, event, [&](PelEventSlot& slot) { return dropReference(*pel, slot); });
}

RavStatus Pel_getEventInfo(Pel* pel, PelEvent event, uint32_t query, RavStatus* value) {
  if (query != 0 || !value) return RAV_INVALID_ARGUMENT;
  if (!isRunning(pel)) *value = RAV_OK;
  return withEvent(pel, event, [&](const PelEventSlot& slot) {
    *value = slot.complete ? slot.status : RAV_PENDING;
    return RAV_OK;
  });
}

RavStatus Pel_getEventProfilingInfo(Pel* /*pel*/, PelEvent /*event*/, uint32_t query,
                                    uint64_t* value) {
  constexpr uint32_t kLastQuery = 3;
  if (query > kLastQuery || !value) return RAV_INVALID_ARGUMENT;
  *value = 0;
  return RAV_OK;
}
