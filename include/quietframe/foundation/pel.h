/** Pel runs parallel kernels on a fixed set of worker threads, and allocates nothing to do so.
 *
 *  Wherever a Pel is taken, NULL means "run on the calling thread". A Pel that is constructed but
 *  not initialised runs nothing and returns RAV_OK. Every caller that is not one of its threads
 *  counts as worker 0, so only one outside thread may use a Pel at a time. */
#ifndef QUIETFRAME_FOUNDATION_PEL_H
#define QUIETFRAME_FOUNDATION_PEL_H

#include "quietframe/foundation/threads.h"

RAV_BEGIN_DECLS

typedef struct Pel Pel;

/** The handle of a queued kernel or task. */
typedef uint32_t PelEvent;

/** What every entry of a kernel is told; valid during that call. */
typedef struct PelWorkerContext {
  Pel* pel;       /**< NULL in a serial run. */
  int32_t index;  /**< Of the worker, below Pel_getNumberOfWorkers: it picks per-worker scratch. */
  int32_t count;  /**< The kernel's item count. */
  PelEvent event; /**< 0 in a serial run. */
} PelWorkerContext;

/** Claims items by atomic increments of `*next`, runs those below `end`, and returns the OR of
 *  their statuses. While `*pinned` is 0 it tries, before each item, to pin its thread to `mask`
 *  (0 needs no pinning), and sets `*pinned` once that has worked. */
typedef RavStatus (*PelParallelEntry)(const PelWorkerContext* context, void* argument,
                                      int32_t* next, int32_t end, uint32_t mask, int32_t* pinned);

/** How the serial entry of a kernel is called. */
enum {
  RAV_KERNEL_ONCE = 0,     /**< Once. */
  RAV_KERNEL_PER_ITEM = 1, /**< For each item in turn; the statuses are ORed. */
  RAV_KERNEL_RANGE = 2     /**< Once, with the items [0, count). */
};

typedef struct PelKernel {
  PelParallelEntry parallelEntry; /**< Run by each worker; required. */
  union {
    RavStatus (*once)(void* argument, const PelWorkerContext* context);
    RavStatus (*perItem)(void* argument, int32_t item, const PelWorkerContext* context);
    RavStatus (*range)(void* argument, int32_t begin, int32_t end, const PelWorkerContext* context);
  } serialEntry; /**< Run without a Pel; `kind` names the member. */
  int32_t kind;
} PelKernel;

/** Written by the owner before Pel_init. */
typedef struct PelParams {
  /** With the calling thread. Below 1 (the default): one per processor, up to the limit. */
  int32_t numberOfWorkers;
  /** The workers' processors, bit n for processor n; 0 (the default) for any. Only those that the
   *  thread calling Pel_init may run on are taken; a mask that names none of them stands for all
   *  of them (of processors 0 to 31), and with none below 32 nobody is pinned. */
  uint32_t processorMask;
  /** Where there is pinning, the affinity that a wait leaves the helping caller with; 0 (the
   *  default) for the processors that it had when it called, all of them kept. */
  uint32_t restoreMask;
  /** Not 0 (the default): the calling thread is worker 0 and runs items while it waits. */
  int32_t useCallingThread;
  /** Not 0: each worker has its own processor of the mask, from the highest down, over and over;
   *  with mask 0 the mask is the lowest processors that the thread calling Pel_init may run on, as
   *  many as there are workers. */
  int32_t pinEachWorker;
  /** 0 (the default): items are split evenly. Else worker 0 has them all and the others steal. */
  int32_t distribution;
  /** The longest single sleep of a caller; 3000 by default. */
  int32_t waitSliceMillis;
  void* callbackArgument;
  void (*onWorkerStart)(void* argument); /**< Called on each worker thread, unless NULL. */
  void (*onWorkerEnd)(void* argument);
} PelParams;

enum {
  RAV_PEL_MAX_THREADS = 16, /**< Besides the calling thread. */
  RAV_PEL_EVENTS = 256,
  RAV_PEL_DEPENDENCIES = 1024,
  RAV_PEL_RANGES = 256
};

/* The private parts of a Pel. They link by 16-bit indices, so that the record stays small with
 * wide pointers too. */

typedef struct PelEventSlot {
  PelParallelEntry entry;
  void* argument;
  PelEvent id;
  RavStatus status;
  int32_t references;
  int32_t pending; /* unfinished events that it waits for; then, workers taking part */
  int32_t count;   /* 0 for a task */
  uint16_t nextReady;
  uint16_t ranges;
  uint16_t firstDependant;
  uint16_t lastDependant;
  uint8_t takenOff;
  uint8_t complete;
} PelEventSlot;

typedef struct PelDependency {
  uint16_t next;
  uint16_t waiter;
} PelDependency;

typedef struct PelRange {
  int32_t start;
  int32_t end;
} PelRange;

typedef struct PelWorker {
  uintptr_t threadId;
  int32_t index;
} PelWorker;

/* The threads asleep on a condition that no broadcast has woken yet, and the broadcasts so far. */
typedef struct PelSleepers {
  int32_t count;
  uint32_t wakeUps;
} PelSleepers;

struct Pel {
  PelParams params;
  Env* env;

  /* Private from here on. */
  uint32_t initialised;
  PelParams active;
  PelEventSlot events[RAV_PEL_EVENTS];
  uint16_t stopping;
  uint16_t readyHead;
  uint16_t readyTail;
  uint16_t freeDependency;
  PelDependency dependencies[RAV_PEL_DEPENDENCIES];
  uint16_t freeRanges;
  PelRange ranges[RAV_PEL_RANGES];
  int32_t numberOfThreads;
  int32_t nextWorkerIndex;
  int32_t freeEvents;
  PelEvent nextHandle;
  uint32_t enqueuedCount;
  uint32_t takenOffCount;
  uint32_t completedCount;
  uint8_t processors[32];
  Lock eventLock;
  Lock workerLock;
  Lock rangeLock;
  Condition workerCondition;
  Condition eventCondition;
  Thread threads[RAV_PEL_MAX_THREADS];
  PelWorker workers[RAV_PEL_MAX_THREADS];
  int32_t registeredWorkers;
  PelSleepers onWorkerCondition;
  PelSleepers onEventCondition;
  uint32_t workerProcessors; /* the workers' processors, taken by Pel_init; 0: nobody is pinned */
};

int32_t Pel_getBufferSize(void) RAV_EXPORT(Pel_getBufferSize);
RavStatus construct_Pel(Pel* pel, Env* env) RAV_EXPORT(construct_Pel);
/** Restores the defaults of `params`, except for the callbacks and their argument. */
RavStatus Pel_resetParams(Pel* pel) RAV_EXPORT(Pel_resetParams);
/** Starts the workers. RAV_INVALID_ARGUMENT when `params` asks for too many threads. */
RavStatus Pel_init(Pel* pel) RAV_EXPORT(Pel_init);
/** Stops the workers; kernels still queued are dropped. `params` is kept. */
RavStatus Pel_recycle(Pel* pel) RAV_EXPORT(Pel_recycle);
RavStatus destruct_Pel(Pel* pel) RAV_EXPORT(destruct_Pel);

/** The parameters in force. Without a running Pel: the defaults with one worker, the callbacks
 *  left as they are in `params`. */
RavStatus Pel_getParams(const Pel* pel, PelParams* params) RAV_EXPORT(Pel_getParams);
/** With the calling thread; 1 without a running Pel. */
int32_t Pel_getNumberOfWorkers(const Pel* pel) RAV_EXPORT(Pel_getNumberOfWorkers);

/** Runs `count` items and returns, when they are done, the OR of their statuses. */
RavStatus Pel_execute(Pel* pel, const PelKernel* kernel, void* argument, int32_t count)
    RAV_EXPORT(Pel_execute);

/** Queues a kernel behind the events of `waitList`. If one of them fails, the kernel does not run
 *  and completes with that failure and RAV_CANCELLED. `event`, unless NULL, receives a handle that
 *  the caller must release. With count 0 the event only marks the end of its wait list.
 *
 *  RAV_TIMED_OUT, with nothing queued, when all events stay in use for a whole wait slice. Without
 *  a Pel the kernel runs at once and `event` is not written. */
RavStatus Pel_enqueueKernel(Pel* pel, const PelKernel* kernel, void* argument, int32_t count,
                            int32_t numberOfWaits, const PelEvent* waitList, PelEvent* event)
    RAV_EXPORT(Pel_enqueueKernel);
/** The same for a task: one item, run by one worker while the others go on with the queue. */
RavStatus Pel_enqueueTask(Pel* pel, const PelKernel* kernel, void* argument, int32_t numberOfWaits,
                          const PelEvent* waitList, PelEvent* event) RAV_EXPORT(Pel_enqueueTask);

/** Waits, however long it takes, for the events. Their statuses come from Pel_getEventInfo. */
RavStatus Pel_waitForEvents(Pel* pel, int32_t numberOfEvents, const PelEvent* events)
    RAV_EXPORT(Pel_waitForEvents);
/** Waits for everything that was queued. */
RavStatus Pel_finish(Pel* pel) RAV_EXPORT(Pel_finish);

/** Add and drop a reference. RAV_INVALID_STATE for a handle that is stale or not held. */
RavStatus Pel_retainEvent(Pel* pel, PelEvent event) RAV_EXPORT(Pel_retainEvent);
RavStatus Pel_releaseEvent(Pel* pel, PelEvent event) RAV_EXPORT(Pel_releaseEvent);

/** Query 0, the only one: the event's status, or RAV_PENDING. RAV_INVALID_STATE for a stale
 *  handle. */
RavStatus Pel_getEventInfo(Pel* pel, PelEvent event, uint32_t query, RavStatus* value)
    RAV_EXPORT(Pel_getEventInfo);
/** Queries 0 to 3 all give 0: no times are recorded. */
RavStatus Pel_getEventProfilingInfo(Pel* pel, PelEvent event, uint32_t query, uint64_t* value)
    RAV_EXPORT(Pel_getEventProfilingInfo);

RAV_END_DECLS

#endif
