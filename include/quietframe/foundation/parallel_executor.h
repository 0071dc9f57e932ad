/** A thread pool with a bounded task queue: fork and join, or a parallel for.
 *
 *  Wherever an executor is taken, NULL means "run on the calling thread". One that is constructed
 *  but not initialised refuses every fork. Joins and parallel fors belong to one owner thread.
 *  Any thread may fork, except on a Pel, where that too is the owner's. */
#ifndef QUIETFRAME_FOUNDATION_PARALLEL_EXECUTOR_H
#define QUIETFRAME_FOUNDATION_PARALLEL_EXECUTOR_H

#include "quietframe/foundation/blocking_queue.h"
#include "quietframe/foundation/pel.h"

RAV_BEGIN_DECLS

typedef RavStatus (*ParallelTaskFunction)(void* argument);
typedef RavStatus (*ParallelLoopFunction)(void* argument, int32_t index, int32_t count);

/** The head of a task block. The copy of the argument follows it directly. */
typedef struct ParallelTask {
  RavStatus status; /**< Written after the run. */
  ParallelTaskFunction function;
} ParallelTask;

/** Private: a task forked onto a Pel. */
typedef struct ParallelPelTask {
  ParallelTaskFunction function;
  void* argument;
} ParallelPelTask;

/** Private: the tasks forked onto a Pel since the last join. */
typedef struct ParallelPelTable {
  Pel* pel;
  int32_t capacity;
  int32_t count;
  ParallelPelTask* tasks;
  PelEvent* events;
} ParallelPelTable;

/** Written by the owner before ParallelExecutor_init, and kept by init and recycle. */
typedef struct ParallelExecutorSettings {
  /** Negative (the default): one per processor, less one for a helping caller. */
  int32_t numberOfThreads;
  /** Not 0: the thread that joins runs queued tasks too, as worker 0. Off by default. */
  int32_t useCallingThread;
  /** Not 0 (the default): each worker pins itself to one processor. */
  int32_t pinning;
  /** The processors to pin to, from the lowest up, over and over. Only those that the thread
   *  calling init may run on are taken; with 0, or a mask that names none of them, all of those
   *  (of processors 0 to 31), so that worker n takes the n-th of them. */
  uint32_t affinityMask;
  /** Where there is pinning, the affinity that a join leaves the helping caller with; 0 for the
   *  processors that it had when it called, all of them kept. */
  uint32_t restoreMask;
  /** Not NULL: tasks run on this Pel, and the executor starts no threads of its own. */
  Pel* pel;
} ParallelExecutorSettings;

typedef struct ParallelExecutor {
  Env* env;
  ParallelExecutorSettings settings;

  /* Private from here on. */
  int32_t shutdown;
  int32_t maxThreads;
  int32_t running;
  int32_t live;
  int32_t outstanding;
  LinkedBlockingQueue taskQueue;
  LinkedBlockingQueue finishedQueue;
  Thread* threads;
  uint8_t processors[32];
  int32_t processorCount;
  RavStatus loopStatus;
  ParallelLoopFunction loopFunction;
  void* loopArgument;
  int32_t loopNextIndex;
  int32_t loopCount;
  ParallelPelTable* pelTable;
} ParallelExecutor;

/** How many tasks may be forked between two joins: 1 without an executor, 0 before init. */
static inline int32_t ParallelExecutor_getTaskCapacity(const ParallelExecutor* executor) {
  if (!executor) return 1;
  return executor->pelTable ? executor->pelTable->capacity : executor->taskQueue.capacity;
}

int32_t ParallelExecutor_getBufferSize(int32_t maxThreads, int32_t queueCapacity,
                                       int32_t argumentSize, int32_t numberOfTasks)
    RAV_EXPORT(ParallelExecutor_getBufferSize);
RavStatus construct_ParallelExecutor(ParallelExecutor* executor, Env* env)
    RAV_EXPORT(construct_ParallelExecutor);
/** Starts as many threads as the settings, `maxThreads` and `queueCapacity` all allow. On a Pel it
 *  starts none and makes room for 2 * `queueCapacity` tasks. RAV_INVALID_ARGUMENT for a number
 *  below 1, or when nobody would run the tasks. A failure leaves the executor constructed. */
RavStatus ParallelExecutor_init(ParallelExecutor* executor, int32_t maxThreads,
                                int32_t queueCapacity) RAV_EXPORT(ParallelExecutor_init);
/** From now on forks return RAV_CANCELLED, and tasks still queued finish with that status. */
RavStatus ParallelExecutor_shutdown(ParallelExecutor* executor)
    RAV_EXPORT(ParallelExecutor_shutdown);
/** Both shut down, wait for the running tasks and stop the threads. */
RavStatus ParallelExecutor_recycle(ParallelExecutor* executor) RAV_EXPORT(ParallelExecutor_recycle);
RavStatus destruct_ParallelExecutor(ParallelExecutor* executor)
    RAV_EXPORT(destruct_ParallelExecutor);

/** Queues `function` with a copy of the argument, without waiting: RAV_INVALID_STATE when the queue
 *  is full. Join after a failed fork too, since one that only failed to start a thread
 *  (RAV_SYSTEM_ERROR) has queued its task. Without an executor it returns `function(argument)`. */
RavStatus ParallelExecutor_fork(ParallelExecutor* executor, ParallelTaskFunction function,
                                void* argument, int32_t argumentSize)
    RAV_EXPORT(ParallelExecutor_fork);
/** Waits for every forked task and returns its own status ORed with theirs. */
RavStatus ParallelExecutor_join(ParallelExecutor* executor) RAV_EXPORT(ParallelExecutor_join);
/** The same, but the OR of the tasks' statuses goes to `taskStatus`, which may be NULL. */
RavStatus ParallelExecutor_join2(ParallelExecutor* executor, RavStatus* taskStatus)
    RAV_EXPORT(ParallelExecutor_join2);

/** Runs `function` for every index below `count` (below 1: once per worker); the OR of the results
 *  goes to `loopStatus`, which may be NULL. On threads of its own the executor gives
 *  RAV_INVALID_STATE while forked tasks are outstanding, and when its queue cannot take all the
 *  indices; those that it took have then run. */
RavStatus ParallelExecutor_execute(ParallelExecutor* executor, ParallelLoopFunction function,
                                   void* argument, int32_t count, RavStatus* loopStatus)
    RAV_EXPORT(ParallelExecutor_execute);

/* Task blocks, for callers that collect their tasks one by one. On a Pel these calls give NULL, 0,
 * -1 or RAV_UNSUPPORTED. */

/** A block with a copy of the argument, or NULL. It is the caller's until it is queued. */
ParallelTask* ParallelExecutor_newTask(ParallelExecutor* executor, ParallelTaskFunction function,
                                       const void* argument, int32_t argumentSize)
    RAV_EXPORT(ParallelExecutor_newTask);
/** The same with a zeroed argument. */
ParallelTask* ParallelExecutor_newTask_v1(ParallelExecutor* executor, ParallelTaskFunction function,
                                          int32_t argumentSize)
    RAV_EXPORT(ParallelExecutor_newTask_v1);
RavStatus ParallelExecutor_deleteTask(ParallelExecutor* executor, ParallelTask* task)
    RAV_EXPORT(ParallelExecutor_deleteTask);
/** Queues a block as ParallelExecutor_fork does. With RAV_INVALID_STATE it stays the caller's. */
RavStatus ParallelExecutor_fork_v1(ParallelExecutor* executor, ParallelTask* task)
    RAV_EXPORT(ParallelExecutor_fork_v1);

/** Queue a block, waiting like the LinkedBlockingQueue call of the same name (`offerMillis` gives
 *  up once its time has passed since the call); 1 when queued. They start no thread and ignore a
 *  shutdown. */
int32_t ParallelExecutor_put(ParallelExecutor* executor, ParallelTask* task)
    RAV_EXPORT(ParallelExecutor_put);
int32_t ParallelExecutor_offer(ParallelExecutor* executor, ParallelTask* task)
    RAV_EXPORT(ParallelExecutor_offer);
int32_t ParallelExecutor_offerMillis(ParallelExecutor* executor, ParallelTask* task,
                                     int32_t milliseconds) RAV_EXPORT(ParallelExecutor_offerMillis);

/** Collect a finished block, which the caller then deletes, waiting like the LinkedBlockingQueue
 *  call of the same name (`pollMillis` gives up once its time has passed since the call); NULL
 *  when there is none. */
ParallelTask* ParallelExecutor_take(ParallelExecutor* executor) RAV_EXPORT(ParallelExecutor_take);
ParallelTask* ParallelExecutor_poll(ParallelExecutor* executor) RAV_EXPORT(ParallelExecutor_poll);
ParallelTask* ParallelExecutor_pollMillis(ParallelExecutor* executor, int32_t milliseconds)
    RAV_EXPORT(ParallelExecutor_pollMillis);

/** Tasks not yet collected, not yet started, and finished but not collected; -1 for NULL. */
int32_t ParallelExecutor_getNumberOfTasks(const ParallelExecutor* executor)
    RAV_EXPORT(ParallelExecutor_getNumberOfTasks);
int32_t ParallelExecutor_getNumberOfWaitingTasks(const ParallelExecutor* executor)
    RAV_EXPORT(ParallelExecutor_getNumberOfWaitingTasks);
int32_t ParallelExecutor_getNumberOfFinishedTasks(const ParallelExecutor* executor)
    RAV_EXPORT(ParallelExecutor_getNumberOfFinishedTasks);

RAV_END_DECLS

#endif
