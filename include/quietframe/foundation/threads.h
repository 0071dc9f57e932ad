/** Locks, conditions and threads over POSIX threads.
 *
 *  A null record gives RAV_INVALID_ARGUMENT, one that was never initialised RAV_INVALID_STATE, and
 *  a failed platform call RAV_SYSTEM_ERROR. Only the owner constructs, initialises, recycles and
 *  destructs a record, while no other thread uses it. */
#ifndef QUIETFRAME_FOUNDATION_THREADS_H
#define QUIETFRAME_FOUNDATION_THREADS_H

#include <pthread.h>

#include "quietframe/foundation/env.h"

RAV_BEGIN_DECLS

/* Lock */

enum {
  RAV_LOCK_REENTRANT = 0, /**< A recursive mutex. */
  RAV_LOCK_SPIN = 1       /**< A spin lock: not recursive, never yields, allocates nothing. */
};

typedef struct Lock Lock;
struct Lock {
  Env* env;
  union {
    pthread_mutex_t* mutex;
    uint32_t spin;
  } handle;
  RavStatus (*tryLock)(Lock* lock, int32_t* taken);
  RavStatus (*lock)(Lock* lock);
  RavStatus (*unlock)(Lock* lock);
  RavStatus (*destroy)(Lock* lock);
};

/** The size of the platform's mutex, 0 for a spin lock, -1 for any other type. */
int32_t Lock_getBufferSize(int32_t type) RAV_EXPORT(Lock_getBufferSize);
RavStatus construct_Lock(Lock* lock, Env* env) RAV_EXPORT(construct_Lock);
/** RAV_UNSUPPORTED for an unknown type, RAV_OUT_OF_MEMORY. */
RavStatus Lock_init(Lock* lock, int32_t type) RAV_EXPORT(Lock_init);
/** Sets `*taken` to 1 when the lock was taken and to 0 when it was busy; both are RAV_OK. */
RavStatus Lock_tryLock(Lock* lock, int32_t* taken) RAV_EXPORT(Lock_tryLock);
RavStatus Lock_lock(Lock* lock) RAV_EXPORT(Lock_lock);
RavStatus Lock_unlock(Lock* lock) RAV_EXPORT(Lock_unlock);
/** Releases the mutex. A spin lock has nothing to release and stays usable. */
RavStatus Lock_recycle(Lock* lock) RAV_EXPORT(Lock_recycle);
/** A mutex that cannot be destroyed (it is held) leaves the record as it was. */
RavStatus destruct_Lock(Lock* lock) RAV_EXPORT(destruct_Lock);

/** The two implementations behind Lock_getBufferSize and Lock_init. */
int32_t ReentrantLockImpl_getBufferSize(void) RAV_EXPORT(ReentrantLockImpl_getBufferSize);
RavStatus ReentrantLockImpl_init(Lock* lock) RAV_EXPORT(ReentrantLockImpl_init);
int32_t SpinLockImpl_getBufferSize(void) RAV_EXPORT(SpinLockImpl_getBufferSize);
RavStatus SpinLockImpl_init(Lock* lock) RAV_EXPORT(SpinLockImpl_init);

/* Condition */

typedef struct Condition Condition;
struct Condition {
  Env* env;
  pthread_cond_t* handle;
  Lock* lock;
  RavStatus (*await)(Condition* condition);
  RavStatus (*awaitMillis)(Condition* condition, uint32_t milliseconds);
  RavStatus (*signal)(Condition* condition);
  RavStatus (*signalAll)(Condition* condition);
  RavStatus (*destroy)(Condition* condition);
};

/** The size of the platform's condition variable. */
int32_t Condition_getBufferSize(void) RAV_EXPORT(Condition_getBufferSize);
RavStatus construct_Condition(Condition* condition, Env* env) RAV_EXPORT(construct_Condition);
/** Binds the condition to a RAV_LOCK_REENTRANT lock, which must outlive it. Its timed waits count
 *  on the monotonic clock, which setting the time of day does not move. */
RavStatus Condition_init(Condition* condition, Lock* lock) RAV_EXPORT(Condition_init);
/** Sleeps until signalled, or spuriously. The caller holds the bound lock, once. */
RavStatus Condition_await(Condition* condition) RAV_EXPORT(Condition_await);
/** The same, or RAV_TIMED_OUT once that many milliseconds have passed on the monotonic clock:
 *  setting the time of day back or forward changes no wait. That clock stands still while the
 *  system is suspended, so a wait lasts as much longer. A negative time counts as 0. */
RavStatus Condition_awaitMillis(Condition* condition, int32_t milliseconds)
    RAV_EXPORT(Condition_awaitMillis);
RavStatus Condition_signal(Condition* condition) RAV_EXPORT(Condition_signal);
/** RAV_OK also before Condition_init: there is nobody to wake. */
RavStatus Condition_signalAll(Condition* condition) RAV_EXPORT(Condition_signalAll);
RavStatus Condition_recycle(Condition* condition) RAV_EXPORT(Condition_recycle);
RavStatus destruct_Condition(Condition* condition) RAV_EXPORT(destruct_Condition);

/** The implementation behind Condition_getBufferSize and Condition_init. */
int32_t ConditionImpl_getBufferSize(void) RAV_EXPORT(ConditionImpl_getBufferSize);
RavStatus ConditionImpl_init(Condition* condition, Lock* lock) RAV_EXPORT(ConditionImpl_init);

/* Thread */

typedef uint32_t (*ThreadFunction)(void* argument);

typedef struct Thread Thread;
struct Thread {
  Env* env;
  RavStatus (*join)(Thread* thread, uint32_t* result); /**< Set from the start to the join. */
  pthread_t thread;
  uint32_t result;
  ThreadFunction function;
  void* argument;
};

/** 0: a thread takes nothing from the arena. */
int32_t Thread_getBufferSize(void) RAV_EXPORT(Thread_getBufferSize);
RavStatus construct_Thread(Thread* thread, Env* env) RAV_EXPORT(construct_Thread);
/** Runs `function(argument)` on a new thread. RAV_INVALID_STATE until an earlier one is joined. */
RavStatus Thread_start(Thread* thread, ThreadFunction function, void* argument)
    RAV_EXPORT(Thread_start);
/** Waits for the thread and returns the status ORed with the function's result. RAV_OK when
 *  nothing was started. */
RavStatus Thread_join(Thread* thread) RAV_EXPORT(Thread_join);
/** The same, but the function's result goes to `result` unless that is NULL. */
RavStatus Thread_join2(Thread* thread, uint32_t* result) RAV_EXPORT(Thread_join2);
/** Joins first. What Thread_join reports is returned, and the record is then kept. */
RavStatus destruct_Thread(Thread* thread) RAV_EXPORT(destruct_Thread);
/** The calling thread's identity. */
uintptr_t Thread_getId(void) RAV_EXPORT(Thread_getId);

/** The implementation behind Thread_getBufferSize, Thread_start and Thread_getId. */
int32_t ThreadImpl_getBufferSize(void) RAV_EXPORT(ThreadImpl_getBufferSize);
RavStatus ThreadImpl_start(Thread* thread, ThreadFunction function, void* argument)
    RAV_EXPORT(ThreadImpl_start);
uintptr_t ThreadImpl_getId(void) RAV_EXPORT(ThreadImpl_getId);

/* Processors. Neither call uses `env`. */

/** The number of configured processors, at least 1. */
int32_t Syscall_getNumberOfProcessors(Env* env) RAV_EXPORT(Syscall_getNumberOfProcessors);
/** Restricts the calling thread to the processors whose bits are set. */
RavStatus Syscall_setThreadAffinityMask(Env* env, uint32_t mask)
    RAV_EXPORT(Syscall_setThreadAffinityMask);

/* Workloads for trying out an executor. */

/** Returns `value`. */
int32_t concurrent_test_stub(int32_t value) RAV_EXPORT(concurrent_test_stub);
/** Fibonacci by naive recursion, so the time grows exponentially: 1 for n <= 1, 89 for 10. */
uint64_t concurrent_test_fib(int32_t n) RAV_EXPORT(concurrent_test_fib);
/** 1 when `value` is not 0, else 0. */
int32_t concurrent_test_getTestCancelled(int32_t value)
    RAV_EXPORT(concurrent_test_getTestCancelled);

RAV_END_DECLS

#endif
