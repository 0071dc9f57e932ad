#include <sched.h>

#include <bit>
#include <cstring>
#include <utility>

#include "foundation/concurrent/affinity.h"
#include "foundation/concurrent/lock_guard.h"
#include "foundation/concurrent/pel_internal.h"

using namespace qf;
using namespace qf::pel;

namespace {

/// Leaves the callbacks as they are.
void setDefaults(PelParams& params) {
  params.numberOfWorkers = 0;
  params.processorMask = 0;
  params.restoreMask = 0;
  params.useCallingThread = 1;
  params.pinEachWorker = 0;
  params.distribution = 0;
  params.waitSliceMillis = 3000;
}

int helpingCallers(const Pel& pel) { return pel.active.useCallingThread ? 1 : 0; }

/// The `count` lowest processors of the mask, or all of them where it has fewer.
uint32_t lowest(uint32_t mask, int count) {
  uint32_t taken = 0;
  for (uint32_t left = mask; left != 0 && count > 0; --count) {
    taken |= left & -left;
    left &= left - 1;
  }
  return taken;
}

/// From the highest processor down, over and over: on a phone those are the fast ones. Only those
/// that the starting thread may run on are taken, so the workers keep to what the process was
/// given: a mask that shares none of them stands for all of them.
void listProcessors(Pel& pel) {
  const uint32_t given = pel.active.processorMask;
  const uint32_t allowed = allowedProcessorMask();
  const uint32_t mask =
      given != 0 ? withinAllowed(given, allowed) : lowest(allowed, pel.active.numberOfWorkers);
  pel.workerProcessors = mask;
  if (mask == 0) return;  // none that a mask can name: nobody is pinned
  uint32_t left = 0;
  for (uint8_t& processor : pel.processors) {
    if (left == 0) left = mask;
    processor = static_cast<uint8_t>(std::bit_width(left) - 1);
    left ^= 1u << processor;
  }
}

void resetTables(Pel& pel) {
  for (uint32_t i = 0; i < RAV_PEL_EVENTS; ++i) pel.events[i].id = i + 1;
  pel.freeEvents = RAV_PEL_EVENTS;
  pel.nextHandle = 0;

  pel.freeDependency = kNone;
  for (uint16_t i = 0; i < RAV_PEL_DEPENDENCIES; ++i) {
    pel.dependencies[i].next = std::exchange(pel.freeDependency, i);
  }

  // A block has one range per worker. While it is free, its first start links to the next block.
  pel.freeRanges = kNone;
  const int workers = pel.active.numberOfWorkers;
  for (int first = 0; first + workers <= RAV_PEL_RANGES; first += workers) {
    pel.ranges[first].start = std::exchange(pel.freeRanges, first);
  }

  pel.readyHead = kNone;
  pel.stopping = 0;
  pel.onWorkerCondition = pel.onEventCondition = {};
  pel.enqueuedCount = pel.takenOffCount = pel.completedCount = 0;
}

Status initLocks(Pel& pel) {
  RETURN_IF_FAILED(Lock_init(&pel.eventLock, RAV_LOCK_REENTRANT));
  RETURN_IF_FAILED(Lock_init(&pel.workerLock, RAV_LOCK_REENTRANT));
  RETURN_IF_FAILED(Lock_init(&pel.rangeLock, RAV_LOCK_REENTRANT));
  RETURN_IF_FAILED(Condition_init(&pel.workerCondition, &pel.workerLock));
  return Condition_init(&pel.eventCondition, &pel.eventLock);
}

Status recycleLocks(Pel& pel) {
  RETURN_IF_FAILED(Condition_recycle(&pel.eventCondition));
  RETURN_IF_FAILED(Condition_recycle(&pel.workerCondition));
  RETURN_IF_FAILED(Lock_recycle(&pel.rangeLock));
  RETURN_IF_FAILED(Lock_recycle(&pel.workerLock));
  return Lock_recycle(&pel.eventLock);
}

uint32_t Pel_workerMain(void* argument) {
  Pel& pel = *static_cast<Pel*>(argument);
  const PelParams& params = pel.active;
  const int index = atomically(pel.nextWorkerIndex)++;
  pel.workers[index - helpingCallers(pel)] = {Thread_getId(), index};
  ++atomically(pel.registeredWorkers);

  if (params.onWorkerStart) params.onWorkerStart(params.callbackArgument);
  const Status status = Pel_runWorker(pel, index, {Goal::kUntilStopped});
  if (params.onWorkerEnd) params.onWorkerEnd(params.callbackArgument);
  return static_cast<uint32_t>(status);
}

Status stopWorkers(Pel& pel) {
  Status status = RAV_OK;
  {
    const LockGuard guard(pel.workerLock, status);
    pel.stopping = 1;
    status |= Condition_signalAll(&pel.workerCondition);
  }
  for (Thread& thread : pel.threads) status |= Thread_join(&thread);
  return status;
}

Status startWorkers(Pel& pel) {
  pel.nextWorkerIndex = helpingCallers(pel);
  pel.registeredWorkers = 0;
  for (Thread& thread : std::span(pel.threads, pel.numberOfThreads)) {
    if (const Status status = Thread_start(&thread, Pel_workerMain, &pel); status != RAV_OK) {
      return status | stopWorkers(pel);
    }
  }
  // Callers look themselves up in the worker table, so it must be complete.
  while (atomicLoad(pel.registeredWorkers) < pel.numberOfThreads) sched_yield();
  return RAV_OK;
}

}  // namespace

int32_t Pel_getBufferSize() {
  constexpr int kLocks = 4;  // one to spare
  return kLocks * Lock_getBufferSize(RAV_LOCK_REENTRANT) + 2 * Condition_getBufferSize() +
         RAV_PEL_MAX_THREADS * Thread_getBufferSize();
}

RavStatus construct_Pel(Pel* pel, Env* env) {
  if (!pel) return RAV_INVALID_ARGUMENT;
  std::memset(pel, 0, sizeof *pel);
  pel->env = env;
  setDefaults(pel->params);
  Status status = RAV_OK;
  for (Lock* lock : {&pel->eventLock, &pel->workerLock, &pel->rangeLock})
    status |= construct_Lock(lock, env);
  for (Thread& thread : pel->threads) status |= construct_Thread(&thread, env);
  return status | construct_Condition(&pel->workerCondition, env) |
         construct_Condition(&pel->eventCondition, env);
}

RavStatus Pel_resetParams(Pel* pel) {
  if (!pel) return RAV_INVALID_ARGUMENT;
  setDefaults(pel->params);
  return RAV_OK;
}

RavStatus Pel_init(Pel* pel) {
  RETURN_IF_FAILED(Pel_recycle(pel));
  pel->active = pel->params;
  int32_t& workers = pel->active.numberOfWorkers;
  const int maxWorkers = RAV_PEL_MAX_THREADS + helpingCallers(*pel);
  if (workers < 1) workers = std::min(Syscall_getNumberOfProcessors(pel->env), maxWorkers);
  if (workers > maxWorkers) return RAV_INVALID_ARGUMENT;
  pel->numberOfThreads = workers - helpingCallers(*pel);

  listProcessors(*pel);
  resetTables(*pel);
  Status status = initLocks(*pel);
  if (status == RAV_OK) status = startWorkers(*pel);
  if (status != RAV_OK) return status | recycleLocks(*pel);
  atomically(pel->initialised) = 1;
  return RAV_OK;
}

RavStatus Pel_recycle(Pel* pel) {
  if (!pel) return RAV_INVALID_ARGUMENT;
  if (!atomically(pel->initialised).exchange(0)) return RAV_OK;
  RETURN_IF_FAILED(stopWorkers(*pel));
  return recycleLocks(*pel);
}

RavStatus destruct_Pel(Pel* pel) {
  RETURN_IF_FAILED(Pel_recycle(pel));
  // What a recycle that failed earlier has left.
  for (Thread& thread : pel->threads) RETURN_IF_FAILED(destruct_Thread(&thread));
  RETURN_IF_FAILED(recycleLocks(*pel));
  std::memset(pel, 0, sizeof *pel);
  return RAV_OK;
}

RavStatus Pel_getParams(const Pel* pel, PelParams* params) {
  if (!params) return RAV_INVALID_ARGUMENT;
  if (isRunning(pel)) {
    *params = pel->active;
  } else {
    setDefaults(*params);
    params->numberOfWorkers = 1;
  }
  return RAV_OK;
}

int32_t Pel_getNumberOfWorkers(const Pel* pel) {
  return isRunning(pel) ? pel->active.numberOfWorkers : 1;
}
