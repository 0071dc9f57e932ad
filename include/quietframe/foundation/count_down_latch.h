/** A counter that threads count down, and that others wait on until it reaches 0. A null pointer
 *  gives RAV_INVALID_ARGUMENT. */
#ifndef QUIETFRAME_FOUNDATION_COUNT_DOWN_LATCH_H
#define QUIETFRAME_FOUNDATION_COUNT_DOWN_LATCH_H

#include "quietframe/foundation/threads.h"

RAV_BEGIN_DECLS

/** The fields are private, and the record must not be moved once it is initialised. */
typedef struct CountDownLatch {
  Env* env;
  int32_t count;
  Lock lock;
  Condition condition;
} CountDownLatch;

int32_t CountDownLatch_getBufferSize(void) RAV_EXPORT(CountDownLatch_getBufferSize);
RavStatus construct_CountDownLatch(CountDownLatch* latch, Env* env)
    RAV_EXPORT(construct_CountDownLatch);
/** RAV_INVALID_ARGUMENT for a negative count, RAV_OUT_OF_MEMORY. */
RavStatus CountDownLatch_init(CountDownLatch* latch, int32_t count) RAV_EXPORT(CountDownLatch_init);
/** As for init and destruct, every other call must have returned, the last countDown included: a
 *  waiter can be released before that. */
RavStatus CountDownLatch_recycle(CountDownLatch* latch) RAV_EXPORT(CountDownLatch_recycle);
RavStatus destruct_CountDownLatch(CountDownLatch* latch) RAV_EXPORT(destruct_CountDownLatch);

/** Returns once the count is 0. */
RavStatus CountDownLatch_await(CountDownLatch* latch) RAV_EXPORT(CountDownLatch_await);
/** The same, or RAV_TIMED_OUT once that many milliseconds have passed since the call while the
 *  count is above 0, counted on the monotonic clock, which setting the time of day does not move.
 *  A negative time counts as 0. */
RavStatus CountDownLatch_awaitMillis(CountDownLatch* latch, int32_t milliseconds)
    RAV_EXPORT(CountDownLatch_awaitMillis);
/** Lowers the count unless it is 0, and wakes every waiter when it gets there. */
RavStatus CountDownLatch_countDown(CountDownLatch* latch) RAV_EXPORT(CountDownLatch_countDown);
RavStatus CountDownLatch_getCount(const CountDownLatch* latch, int32_t* count)
    RAV_EXPORT(CountDownLatch_getCount);

RAV_END_DECLS

#endif
