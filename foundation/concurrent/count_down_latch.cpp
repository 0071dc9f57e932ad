/*
 * Lets threads sleep until a shared count falls to zero. Counting down is a lone atomic step,
 * except that the call which takes the count from 1 to 0 also takes the lock and wakes all
 * waiters. Waiters test the count without the lock first, then under it before each sleep.
 */
#include "quietframe/foundation/count_down_latch.h"

#include <algorithm>

#include "foundation/concurrent/atomic.h"
#include "foundation/concurrent/lock_guard.h"
#include "foundation/concurrent/platform.h"

using namespace qf;

namespace {

// `wait` runs with the lock held. RAV_OK from it means only that the thread woke, so the count is
// tested again; another status, such as a time-out, ends the loop and is returned.
template <class Wait>
Status awaitZero(CountDownLatch* latch, Wait wait) {
  if (!latch) return RAV_INVALID_ARGUMENT;
  if (atomicLoad(latch->count) < 1) return RAV_OK;
  Status status = RAV_OK;
  {
    const LockGuard guard(latch->lock, status);
    while (status == RAV_OK && atomicLoad(latch->count) >= 1) status = wait(&latch->condition);
  }
  return status;
}

}  // namespace

int32_t CountDownLatch_getBufferSize() {
  return Lock_getBufferSize(RAV_LOCK_REENTRANT) + Condition_getBufferSize();
}

RavStatus construct_CountDownLatch(CountDownLatch* latch, Env* env) {
  if (!latch) return RAV_INVALID_ARGUMENT;
  latch->env = env;
  latch->count = 0;
  // `|` does not short-circuit: both parts are constructed even if the first reports a failure.
  return construct_Lock(&latch->lock, env) | construct_Condition(&latch->condition, env);
}

RavStatus CountDownLatch_init(CountDownLatch* latch, int32_t count) {
  if (count < 0) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(CountDownLatch_recycle(latch));
  latch->count = count;
  // The lock comes first because the condition is bound to it; recycling goes the other way round.
  RETURN_IF_FAILED(Lock_init(&latch->lock, RAV_LOCK_REENTRANT));
  return Condition_init(&latch->condition, &latch->lock);
}

RavStatus CountDownLatch_recycle(CountDownLatch* latch) {
  if (!latch) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(Condition_recycle(&latch->condition));
  RETURN_IF_FAILED(Lock_recycle(&latch->lock));
  latch->count = 0;
  return RAV_OK;
}

RavStatus destruct_CountDownLatch(CountDownLatch* latch) {
  RETURN_IF_FAILED(CountDownLatch_recycle(latch));
  *latch = {};
  return RAV_OK;
}

RavStatus CountDownLatch_await(CountDownLatch* latch) { return awaitZero(latch, Condition_await); }

RavStatus CountDownLatch_awaitMillis(CountDownLatch* latch, int32_t milliseconds) {
  // From the call, so that a wake-up before the count reaches 0 does not start the time anew.
  const int64_t deadline = monotonicNanos() + int64_t{std::max(milliseconds, 0)} * 1'000'000;
  return awaitZero(latch, [=](Condition* zero) { return awaitDeadline(*zero, deadline); });
}

RavStatus CountDownLatch_countDown(CountDownLatch* latch) {
  if (!latch) return RAV_INVALID_ARGUMENT;
  // If two threads both read 2, one exchange succeeds and the other thread retries with 1, so just
  // one of them sees 1 and signals. At 0 the loop does not run, and further calls change nothing.
  int32_t before = atomicLoad(latch->count);
  while (before >= 1 && !atomically(latch->count).compare_exchange_weak(before, before - 1)) {
    // Another thread came first; `before` now holds what it left.
  }
  Status status = RAV_OK;
  if (before == 1) {
    // Under the lock, so that the signal cannot fall between a waiter's test and its sleep.
    const LockGuard guard(latch->lock, status);
    status |= Condition_signalAll(&latch->condition);
  }
  return status;
}

// The count is a snapshot: other threads may lower it before the caller looks at it.
RavStatus CountDownLatch_getCount(const CountDownLatch* latch, int32_t* count) {
  if (!latch || !count) return RAV_INVALID_ARGUMENT;
  *count = atomicLoad(latch->count);
  return RAV_OK;
}
