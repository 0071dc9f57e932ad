/*
 * Wraps a pthread condition in a record whose operations are reached through function slots.
 * Condition_init recycles the record, then has the handle made and the slots filled; the public
 * calls go through those slots by callSlot. Timed waits are absolute on kWaitClock underneath, and
 * awaitDeadline builds on the wait in milliseconds to serve callers that loop. A record must be
 * constructed before it is initialised, because the handle is allocated from its `env`.
 */
#include <time.h>

#include <algorithm>
#include <cerrno>

#include "foundation/concurrent/platform.h"
#include "foundation/memory/allocate.h"
#include "quietframe/foundation/threads.h"

using namespace qf;

namespace {

/// A condition whose timed waits end at a time of `clock`.
Status initOnClock(pthread_cond_t* handle, clockid_t clock) {
  pthread_condattr_t attributes;
  if (pthread_condattr_init(&attributes) != 0) return RAV_SYSTEM_ERROR;
  // Without this attribute, pthread would measure deadlines on the realtime clock, which moves
  // when the time of day is set.
  const bool made = pthread_condattr_setclock(&attributes, clock) == 0 &&
                    pthread_cond_init(handle, &attributes) == 0;
  pthread_condattr_destroy(&attributes);
  return made ? RAV_OK : RAV_SYSTEM_ERROR;
}

// The caller holds the condition's lock; pthread gives it up during the sleep and takes it again
// before returning. A wake-up may be spurious, so callers test their own state again.
Status ConditionImpl_await(Condition* condition) {
  return platformStatus(pthread_cond_wait(condition->handle, condition->lock->handle.mutex));
}

Status ConditionImpl_awaitMillis(Condition* condition, uint32_t milliseconds) {
  constexpr long kNanosPerSecond = 1'000'000'000;
  timespec deadline{};
  RETURN_IF_FAILED(platformStatus(clock_gettime(kWaitClock, &deadline)));
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1'000'000;
  // The carry is taken before the next line drops it. From 5.6 s, a wait of 2700 ms makes
  // 1,300,000,000 ns, so the seconds grow by 1 + 2 to 8 and 300,000,000 ns remain: 8.3 s.
  deadline.tv_sec += deadline.tv_nsec / kNanosPerSecond + static_cast<long>(milliseconds / 1000);
  deadline.tv_nsec %= kNanosPerSecond;
  const int result =
      pthread_cond_timedwait(condition->handle, condition->lock->handle.mutex, &deadline);
  return result == ETIMEDOUT ? RAV_TIMED_OUT : platformStatus(result);
}

Status ConditionImpl_signal(Condition* condition) {
  return platformStatus(pthread_cond_signal(condition->handle));
}

Status ConditionImpl_signalAll(Condition* condition) {
  return platformStatus(pthread_cond_broadcast(condition->handle));
}

Status ConditionImpl_destroy(Condition* condition) {
  if (!condition->handle) return RAV_OK;
  // A failed destroy returns before the release, so the memory of a handle that pthread still
  // holds is not freed.
  RETURN_IF_FAILED(platformStatus(pthread_cond_destroy(condition->handle)));
  release(condition->env, condition->handle);
  return RAV_OK;
}

}  // namespace

int32_t ConditionImpl_getBufferSize() { return sizeof(pthread_cond_t); }

RavStatus ConditionImpl_init(Condition* condition, Lock* lock) {
  auto* handle = allocate<pthread_cond_t>(condition->env, 1);
  if (!handle) return RAV_OUT_OF_MEMORY;
  // The record is filled only once the handle works; on failure its slots stay as they were.
  if (initOnClock(handle, kWaitClock) != RAV_OK) {
    release(condition->env, handle);
    return RAV_SYSTEM_ERROR;
  }
  *condition = {condition->env,
                handle,
                lock,
                ConditionImpl_await,
                ConditionImpl_awaitMillis,
                ConditionImpl_signal,
                ConditionImpl_signalAll,
                ConditionImpl_destroy};
  return RAV_OK;
}

int32_t Condition_getBufferSize() { return ConditionImpl_getBufferSize(); }

RavStatus construct_Condition(Condition* condition, Env* env) {
  if (!condition) return RAV_INVALID_ARGUMENT;
  *condition = {};
  condition->env = env;
  return RAV_OK;
}

RavStatus Condition_init(Condition* condition, Lock* lock) {
  // Refused before recycling, so a call without a lock leaves an existing condition as it was.
  if (!lock) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(Condition_recycle(condition));
  return ConditionImpl_init(condition, lock);
}

RavStatus Condition_await(Condition* condition) { return callSlot(condition, &Condition::await); }

RavStatus Condition_awaitMillis(Condition* condition, int32_t milliseconds) {
  // A negative time becomes 0 before the cast, which would otherwise turn it into a very long
  // wait.
  return callSlot(condition, &Condition::awaitMillis,
                  static_cast<uint32_t>(std::max(milliseconds, 0)));
}

Status qf::awaitDeadline(Condition& condition, int64_t deadline) {
  constexpr int64_t kNanosPerMilli = 1'000'000;
  // With 2,000,001 ns left the wait is 3 ms.
  const int64_t left = deadline - monotonicNanos();
  if (left <= 0) return RAV_TIMED_OUT;
  // Rounded up, and counted on the same clock from a later reading: a wait that runs out ends at
  // the deadline or after it.
  const int64_t millis = (left + kNanosPerMilli - 1) / kNanosPerMilli;
  // INT32_MAX milliseconds are a little under 25 days.
  const bool capped = millis > INT32_MAX;
  const Status status =
      Condition_awaitMillis(&condition, capped ? INT32_MAX : static_cast<int32_t>(millis));
  // A capped wait that ran out has not reached the deadline: the caller waits again.
  return status == RAV_TIMED_OUT && capped ? RAV_OK : status;
}

RavStatus Condition_signal(Condition* condition) { return callSlot(condition, &Condition::signal); }

RavStatus Condition_signalAll(Condition* condition) {
  // A condition that was constructed but not initialised has an empty slot and nobody waiting on
  // it, so waking all succeeds.
  if (condition && !condition->signalAll) return RAV_OK;
  return callSlot(condition, &Condition::signalAll);
}

RavStatus Condition_recycle(Condition* condition) { return recycleRecord(condition); }

RavStatus destruct_Condition(Condition* condition) {
  RETURN_IF_FAILED(Condition_recycle(condition));
  *condition = {};
  return RAV_OK;
}
