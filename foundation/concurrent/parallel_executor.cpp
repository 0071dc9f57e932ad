/*
 * Forwards the public ParallelExecutor calls to one of two backends, chosen in
 * `ParallelExecutor_init`: a Pel when the settings name one, otherwise threads fed by two queues.
 * With threads, a task block goes through the task queue to a worker and comes back through the
 * finished queue, while `outstanding` counts it from queueing to collection. The calls that handle
 * task blocks refuse an executor on a Pel. Fork, join and execute also accept a null executor and
 * then do the work on the calling thread. Settings must be in place before init, and they survive
 * a recycle.
 */
#include "quietframe/foundation/parallel_executor.h"

#include <algorithm>

#include "foundation/concurrent/atomic.h"
#include "foundation/concurrent/executor_on_pel.h"
#include "foundation/concurrent/executor_on_threads.h"
#include "foundation/memory/allocate.h"

using namespace qf;

namespace {

bool servesTaskBlocks(const ParallelExecutor* executor) { return executor && !executor->pelTable; }

bool isValidArgument(const void* argument, int32_t size) {
  // Size 0 goes with any pointer, null included; a negative size is refused.
  return size == 0 || (size > 0 && argument);
}

/// Counts the task first: a worker may finish it before `add` returns.
template <class Add>
bool queueTask(ParallelExecutor* executor, ParallelTask* task, Add add) {
  if (!servesTaskBlocks(executor) || !task) return false;
  ++atomically(executor->outstanding);
  if (add(&executor->taskQueue, task)) return true;
  // Until this line a join can see a task that never arrives, which is why `on_threads::join`
  // waits in short slices.
  --atomically(executor->outstanding);
  return false;
}

template <class Remove>
ParallelTask* collectTask(ParallelExecutor* executor, Remove remove) {
  if (!servesTaskBlocks(executor)) return nullptr;
  void* const task = remove(&executor->finishedQueue);
  // From here the block belongs to the caller, who frees it with `ParallelExecutor_deleteTask`.
  if (task) --atomically(executor->outstanding);
  return static_cast<ParallelTask*>(task);
}

}  // namespace

int32_t ParallelExecutor_getBufferSize(int32_t maxThreads, int32_t queueCapacity,
                                       int32_t argumentSize, int32_t numberOfTasks) {
  if (maxThreads < 1 || queueCapacity < 1 || argumentSize < 0 || numberOfTasks < 0) return -1;
  const int64_t queue = LinkedBlockingQueue_getBufferSize(queueCapacity);
  if (queue < 0) return -1;
  // Computed in 64 bits: 100000 tasks with 100000 argument bytes each need over 10^10 bytes, more
  // than an int32_t holds.
  const int64_t task = int64_t{argumentSize} + int{sizeof(ParallelTask)};
  return bufferSizeOrRefusal(numberOfTasks * task + int64_t{maxThreads} * int{sizeof(Thread)} +
                             2 * queue);
}

RavStatus construct_ParallelExecutor(ParallelExecutor* executor, Env* env) {
  if (!executor) return RAV_INVALID_ARGUMENT;
  *executor = {};
  executor->env = env;
  // A negative number lets `topUp` go by the processor count, less one when the calling thread
  // helps.
  executor->settings.numberOfThreads = -1;
  executor->settings.pinning = 1;
  return construct_LinkedBlockingQueue(&executor->taskQueue, env) |
         construct_LinkedBlockingQueue(&executor->finishedQueue, env);
}

RavStatus ParallelExecutor_init(ParallelExecutor* executor, int32_t maxThreads,
                                int32_t queueCapacity) {
  if (!executor || maxThreads < 1 || queueCapacity < 1) return RAV_INVALID_ARGUMENT;
  const ParallelExecutorSettings& settings = executor->settings;
  // With no workers and no helping caller, nothing would ever take an item from the task queue.
  if (settings.numberOfThreads == 0 && !settings.useCallingThread) return RAV_INVALID_ARGUMENT;
  // `settings` refers into the record that this call clears. It stays usable below because recycle
  // puts the settings back.
  RETURN_IF_FAILED(ParallelExecutor_recycle(executor));

  if (settings.pel) {
    // `maxThreads` plays no part here. A `queueCapacity` of 4 gives 8 slots for tasks not yet
    // joined.
    executor->pelTable =
        on_pel::createTable(executor->env, settings.pel, int64_t{2} * queueCapacity);
    return executor->pelTable ? RAV_OK : RAV_OUT_OF_MEMORY;
  }
  const Status status = on_threads::start(*executor, maxThreads, queueCapacity);
  // `start` may fail with some queues or threads already made; recycle takes those down.
  return status == RAV_OK ? RAV_OK : status | ParallelExecutor_recycle(executor);
}

RavStatus ParallelExecutor_shutdown(ParallelExecutor* executor) {
  if (!executor) return RAV_INVALID_ARGUMENT;
  // Set before the queue is emptied, so that an item a worker takes in the meantime is cancelled
  // rather than run. On a Pel the flag only turns away new forks, and tasks already enqueued still
  // run. It stays set until a recycle.
  atomically(executor->shutdown) = 1;
  if (!executor->pelTable) on_threads::cancelWaitingItems(*executor);
  return RAV_OK;
}

RavStatus ParallelExecutor_recycle(ParallelExecutor* executor) {
  if (!executor) return RAV_INVALID_ARGUMENT;
  if (executor->pelTable) {
    // Tasks on the Pel still point into the table, so it may go only after they are joined.
    RETURN_IF_FAILED(ParallelExecutor_join2(executor, nullptr));
    release(executor->env, executor->pelTable);
  }
  // Returns at once on a Pel, where no thread array exists. Otherwise it must come before the
  // queues are recycled, as the workers wait on them.
  Status status = on_threads::stop(*executor);
  status |= LinkedBlockingQueue_recycle(&executor->taskQueue);
  status |= LinkedBlockingQueue_recycle(&executor->finishedQueue);
  RETURN_IF_FAILED(status);

  const ParallelExecutorSettings settings = executor->settings;
  RETURN_IF_FAILED(construct_ParallelExecutor(executor, executor->env));
  executor->settings = settings;
  return RAV_OK;
}

RavStatus destruct_ParallelExecutor(ParallelExecutor* executor) {
  RETURN_IF_FAILED(ParallelExecutor_recycle(executor));
  *executor = {};
  return RAV_OK;
}

RavStatus ParallelExecutor_fork(ParallelExecutor* executor, ParallelTaskFunction function,
                                void* argument, int32_t argumentSize) {
  if (!function || !isValidArgument(argument, argumentSize)) return RAV_INVALID_ARGUMENT;
  // Without an executor the function gets the caller's own argument, not a copy, and its status
  // comes back here instead of from a join.
  if (!executor) return function(argument);
  if (atomicLoad(executor->shutdown)) return RAV_CANCELLED;
  if (executor->pelTable) return on_pel::fork(*executor, function, argument, argumentSize);

  ParallelTask* const task = ParallelExecutor_newTask(executor, function, argument, argumentSize);
  if (!task) return RAV_OUT_OF_MEMORY;
  const Status status = ParallelExecutor_fork_v1(executor, task);
  // A thread that failed to start also gives an error, though the task may well be queued. The
  // block is therefore freed on the refusal code and not on just any error.
  const bool refused = (status & RAV_INVALID_STATE) == RAV_INVALID_STATE;
  if (refused) ParallelExecutor_deleteTask(executor, task);
  return status;
}

RavStatus ParallelExecutor_join2(ParallelExecutor* executor, RavStatus* taskStatus) {
  Status tasks = RAV_OK;
  Status status = RAV_OK;
  if (executor) status = (executor->pelTable ? on_pel::join : on_threads::join)(*executor, tasks);
  if (taskStatus) *taskStatus = tasks;
  return status;
}

RavStatus ParallelExecutor_join(ParallelExecutor* executor) {
  Status tasks = RAV_OK;
  const Status status = ParallelExecutor_join2(executor, &tasks);
  // Mixes failures of the executor with those of the tasks; `ParallelExecutor_join2` keeps them
  // apart.
  return status | tasks;
}

RavStatus ParallelExecutor_execute(ParallelExecutor* executor, ParallelLoopFunction function,
                                   void* argument, int32_t count, RavStatus* loopStatus) {
  if (!function) return RAV_INVALID_ARGUMENT;
  Status results = RAV_OK;
  Status status = RAV_OK;
  if (executor) {
    // A count below 1 is left to the backend: a Pel uses its number of workers, and threads use
    // the running workers plus a helping caller, so 3 workers and a caller make 4 indices.
    status = (executor->pelTable ? on_pel::execute : on_threads::execute)(*executor, function,
                                                                          argument, count, results);
  } else {
    count = std::max(count, 1);
    // A failing index does not end the loop; the statuses are ORed.
    for (int32_t index = 0; index < count; ++index) results |= function(argument, index, count);
  }
  // Also written when the loop was refused, and then it reads RAV_OK, so the returned status has
  // to be checked too.
  if (loopStatus) *loopStatus = results;
  return status;
}

ParallelTask* ParallelExecutor_newTask_v1(ParallelExecutor* executor, ParallelTaskFunction function,
                                          int32_t argumentSize) {
  if (!servesTaskBlocks(executor) || !function || argumentSize < 0) return nullptr;
  // The argument lies directly behind the header, at `task + 1`, where the worker passes it to the
  // function. It starts zeroed, for the caller to fill before queueing.
  void* const block =
      allocateZeroed<uint8_t>(executor->env, int64_t{argumentSize} + int{sizeof(ParallelTask)});
  auto* const task = static_cast<ParallelTask*>(block);
  if (task) task->function = function;
  return task;
}

ParallelTask* ParallelExecutor_newTask(ParallelExecutor* executor, ParallelTaskFunction function,
                                       const void* argument, int32_t argumentSize) {
  if (!isValidArgument(argument, argumentSize)) return nullptr;
  ParallelTask* const task = ParallelExecutor_newTask_v1(executor, function, argumentSize);
  if (task && argumentSize > 0) std::memcpy(task + 1, argument, argumentSize);
  return task;
}

RavStatus ParallelExecutor_deleteTask(ParallelExecutor* executor, ParallelTask* task) {
  if (!executor || !task) return RAV_INVALID_ARGUMENT;
  return executor->pelTable ? RAV_UNSUPPORTED : Heap2_free(executor->env, task);
}

RavStatus ParallelExecutor_fork_v1(ParallelExecutor* executor, ParallelTask* task) {
  if (!executor || !task) return RAV_INVALID_ARGUMENT;
  if (executor->pelTable) return RAV_UNSUPPORTED;
  const Status status = on_threads::topUp(*executor);
  // The task is offered even if no further thread could be started, since the workers already
  // running can take it. On RAV_INVALID_STATE from a refused offer the caller still owns the
  // block.
  return ParallelExecutor_offer(executor, task) ? status : status | RAV_INVALID_STATE;
}

int32_t ParallelExecutor_put(ParallelExecutor* executor, ParallelTask* task) {
  // Starts no threads, unlike `ParallelExecutor_fork_v1`.
  return queueTask(executor, task, LinkedBlockingQueue_put);
}

int32_t ParallelExecutor_offer(ParallelExecutor* executor, ParallelTask* task) {
  return queueTask(executor, task, LinkedBlockingQueue_offer);
}

int32_t ParallelExecutor_offerMillis(ParallelExecutor* executor, ParallelTask* task,
                                     int32_t milliseconds) {
  return queueTask(executor, task, [=](LinkedBlockingQueue* queue, void* item) {
    return LinkedBlockingQueue_offerMillis(queue, item, milliseconds);
  });
}

ParallelTask* ParallelExecutor_take(ParallelExecutor* executor) {
  return collectTask(executor, LinkedBlockingQueue_take);
}

ParallelTask* ParallelExecutor_poll(ParallelExecutor* executor) {
  return collectTask(executor, LinkedBlockingQueue_poll);
}

ParallelTask* ParallelExecutor_pollMillis(ParallelExecutor* executor, int32_t milliseconds) {
  return collectTask(executor, [=](LinkedBlockingQueue* queue) {
    return LinkedBlockingQueue_pollMillis(queue, milliseconds);
  });
}

int32_t ParallelExecutor_getNumberOfTasks(const ParallelExecutor* executor) {
  // Includes tasks that are running: with 5 outstanding, 2 waiting and 1 finished, the other 2 are
  // with a worker or on their way.
  return servesTaskBlocks(executor) ? atomicLoad(executor->outstanding) : -1;
}

int32_t ParallelExecutor_getNumberOfWaitingTasks(const ParallelExecutor* executor) {
  // During `ParallelExecutor_execute` the queue holds one item per index, and these count here but
  // not in `outstanding`.
  return servesTaskBlocks(executor) ? LinkedBlockingQueue_size(&executor->taskQueue) : -1;
}

int32_t ParallelExecutor_getNumberOfFinishedTasks(const ParallelExecutor* executor) {
  return servesTaskBlocks(executor) ? LinkedBlockingQueue_size(&executor->finishedQueue) : -1;
}
