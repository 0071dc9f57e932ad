#include "foundation/concurrent/executor_on_threads.h"

#include <algorithm>

#include "foundation/concurrent/affinity.h"
#include "foundation/concurrent/pel_kernel.h"
#include "foundation/memory/allocate.h"

namespace qf::on_threads {
namespace {

constexpr char kStopMarker = 0;

void* stopMarker() { return const_cast<char*>(&kStopMarker); }

int helpingCallers(const ParallelExecutor& executor) {
  return executor.settings.useCallingThread ? 1 : 0;
}

/// Without a processor that a mask can name, the workers stay unpinned.
void pinWorker(const ParallelExecutor& executor, int index) {
  if (!executor.settings.pinning || executor.processorCount == 0) return;
  pinThread(1u << executor.processors[index % executor.processorCount]);
}

void cancel(ParallelExecutor& executor, void* item) {
  if (item == &executor) {
    atomically(executor.loopStatus) |= RAV_CANCELLED;
  } else {
    static_cast<ParallelTask*>(item)->status = RAV_CANCELLED;
  }
}

void run(ParallelExecutor& executor, void* item) {
  if (atomicLoad(executor.shutdown)) {
    cancel(executor, item);
  } else if (item == &executor) {
    const int32_t index = atomically(executor.loopNextIndex)++;
    atomically(executor.loopStatus) |=
        executor.loopFunction(executor.loopArgument, index, executor.loopCount);
  } else {
    auto* const task = static_cast<ParallelTask*>(item);
    task->status = task->function(task + 1);
  }
}

uint32_t ParallelExecutor_workerMain(void* argument) {
  auto& executor = *static_cast<ParallelExecutor*>(argument);
  const int index = atomically(executor.live)++;
  for (;;) {
    pinWorker(executor, index);  // each time, since a task may have moved the thread
    void* const item = LinkedBlockingQueue_take(&executor.taskQueue);
    if (!item || item == stopMarker()) break;
    run(executor, item);
    LinkedBlockingQueue_put(&executor.finishedQueue, item);
  }
  LinkedBlockingQueue_put(&executor.taskQueue, stopMarker());  // for the next worker
  --atomically(executor.live);
  return 0;
}

/// Frees a task that has run, and returns its status.
Status collect(ParallelExecutor& executor, void* item) {
  const Status status = static_cast<ParallelTask*>(item)->status;
  Heap2_free(executor.env, item);
  --atomically(executor.outstanding);
  return status;
}

/// Runs one waiting item on the calling thread and returns it; null when none is waiting. It does
/// not go through the finished queue, which may be full.
void* help(ParallelExecutor& executor) {
  void* const item =
      helpingCallers(executor) ? LinkedBlockingQueue_poll(&executor.taskQueue) : nullptr;
  if (item) run(executor, item);
  return item;
}

Status endThreads(ParallelExecutor& executor) {
  Status status = RAV_OK;
  LinkedBlockingQueue_put(&executor.taskQueue, stopMarker());
  for (int i = 0; i < executor.maxThreads; ++i) status |= destruct_Thread(&executor.threads[i]);
  executor.running = 0;
  const bool onlyMarkerLeft = LinkedBlockingQueue_poll(&executor.taskQueue) == stopMarker() &&
                              !LinkedBlockingQueue_poll(&executor.taskQueue);
  return onlyMarkerLeft ? status : status | RAV_INVALID_STATE;
}

}  // namespace

Status start(ParallelExecutor& executor, int32_t maxThreads, int32_t queueCapacity) {
  executor.live = helpingCallers(executor);
  // Only processors that the starting thread may run on, so the workers keep to what the process
  // was given.
  const uint32_t mask = withinAllowed(executor.settings.affinityMask, allowedProcessorMask());
  for (uint8_t processor = 0; processor < 32; ++processor) {
    if (mask >> processor & 1) {
      executor.processors[executor.processorCount++] = processor;
    }
  }
  RETURN_IF_FAILED(LinkedBlockingQueue_init(&executor.taskQueue, queueCapacity));
  RETURN_IF_FAILED(LinkedBlockingQueue_init(&executor.finishedQueue, queueCapacity));
  executor.threads = allocate<Thread>(executor.env, maxThreads);
  if (!executor.threads) return RAV_OUT_OF_MEMORY;
  executor.maxThreads = maxThreads;
  for (int i = 0; i < maxThreads; ++i) construct_Thread(&executor.threads[i], executor.env);
  return topUp(executor);
}

Status stop(ParallelExecutor& executor) {
  if (!executor.threads) return RAV_OK;
  Status ignored = RAV_OK;
  Status status = ParallelExecutor_shutdown(&executor);
  status |= join(executor, ignored);
  status |= endThreads(executor);
  release(executor.env, executor.threads);
  executor.maxThreads = 0;
  return status;
}

Status topUp(ParallelExecutor& executor) {
  int limit = std::min(executor.maxThreads, executor.taskQueue.capacity - helpingCallers(executor));
  if (executor.running >= limit) return RAV_OK;
  const int wanted = executor.settings.numberOfThreads;
  limit = std::min(
      limit, wanted >= 0 ? wanted
                         : Syscall_getNumberOfProcessors(executor.env) - helpingCallers(executor));
  for (; executor.running < limit; ++executor.running) {
    RETURN_IF_FAILED(
        Thread_start(&executor.threads[executor.running], ParallelExecutor_workerMain, &executor));
  }
  return RAV_OK;
}

void cancelWaitingItems(ParallelExecutor& executor) {
  // What finds no room stays in the task queue, and whoever takes it from there cancels it. Better
  // not to take it out at all, since a waiting producer may fill its place.
  LinkedBlockingQueue* const finished = &executor.finishedQueue;
  while (LinkedBlockingQueue_size(finished) < finished->capacity) {
    void* const item = LinkedBlockingQueue_poll(&executor.taskQueue);
    if (!item) return;
    cancel(executor, item);
    if (!LinkedBlockingQueue_offer(finished, item)) {
      LinkedBlockingQueue_put(&executor.taskQueue, item);
    }
  }
}

Status join(ParallelExecutor& executor, Status& taskStatus) {
  // Other threads count a task before they queue it. It may yet be refused, or arrive with no
  // worker to run it, and the finished queue would tell of neither: so no wait on it lasts for
  // ever.
  constexpr int kLookAgainMillis = 20;
  const ParallelExecutorSettings& settings = executor.settings;
  CallersAffinity affinity(settings.useCallingThread && settings.pinning, settings.restoreMask);
  if (settings.useCallingThread) {
    affinity.beforeHelping();
    pinWorker(executor, 0);
  }
  while (atomicLoad(executor.outstanding) > 0) {
    void* item = help(executor);
    if (!item) item = LinkedBlockingQueue_pollMillis(&executor.finishedQueue, kLookAgainMillis);
    if (item) taskStatus |= collect(executor, item);
  }
  affinity.restore();
  return RAV_OK;
}

Status execute(ParallelExecutor& executor, ParallelLoopFunction function, void* argument,
               int32_t count, Status& loopStatus) {
  if (atomicLoad(executor.outstanding) > 0) return RAV_INVALID_STATE;
  Status status = topUp(executor);
  executor.loopStatus = RAV_OK;
  executor.loopFunction = function;
  executor.loopArgument = argument;
  executor.loopNextIndex = 0;
  executor.loopCount = count > 0 ? count : executor.running + helpingCallers(executor);

  int queued = 0;
  while (queued < executor.loopCount && LinkedBlockingQueue_offer(&executor.taskQueue, &executor)) {
    ++queued;
  }
  if (queued < executor.loopCount) status |= RAV_INVALID_STATE;

  while (queued > 0) {
    void* item = help(executor);
    if (!item) item = LinkedBlockingQueue_take(&executor.finishedQueue);
    if (!item) return status | RAV_SYSTEM_ERROR;
    if (item == &executor) {
      --queued;
    } else {  // forked meanwhile, which is not allowed
      collect(executor, item);
      status |= RAV_INVALID_STATE;
    }
  }
  loopStatus = executor.loopStatus;
  return status;
}

}  // namespace qf::on_threads
