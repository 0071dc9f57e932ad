/** A bounded first-in first-out queue of non-null pointers, for any number of threads. */
#ifndef QUIETFRAME_FOUNDATION_BLOCKING_QUEUE_H
#define QUIETFRAME_FOUNDATION_BLOCKING_QUEUE_H

#include "quietframe/foundation/threads.h"

RAV_BEGIN_DECLS

typedef struct LinkedBlockingQueueNode {
  void* element;
  struct LinkedBlockingQueueNode* next;
} LinkedBlockingQueueNode;

/** The fields are private. Each end has its own lock, and putting and taking allocate nothing. */
typedef struct LinkedBlockingQueue {
  Env* env;
  int32_t capacity;
  LinkedBlockingQueueNode* nodes;
  LinkedBlockingQueueNode* head;
  LinkedBlockingQueueNode* tail;
  int32_t count;
  uint32_t ringIndex;
  Lock putLock;
  Lock takeLock;
  Condition notFull;
  Condition notEmpty;
} LinkedBlockingQueue;

int32_t LinkedBlockingQueue_getBufferSize(int32_t capacity)
    RAV_EXPORT(LinkedBlockingQueue_getBufferSize);
RavStatus construct_LinkedBlockingQueue(LinkedBlockingQueue* queue, Env* env)
    RAV_EXPORT(construct_LinkedBlockingQueue);
/** RAV_INVALID_ARGUMENT for a capacity below 1, RAV_OUT_OF_MEMORY. */
RavStatus LinkedBlockingQueue_init(LinkedBlockingQueue* queue, int32_t capacity)
    RAV_EXPORT(LinkedBlockingQueue_init);
/** Like init and destruct, refuses a queue that is not empty with RAV_INVALID_STATE. */
RavStatus LinkedBlockingQueue_recycle(LinkedBlockingQueue* queue)
    RAV_EXPORT(LinkedBlockingQueue_recycle);
RavStatus destruct_LinkedBlockingQueue(LinkedBlockingQueue* queue)
    RAV_EXPORT(destruct_LinkedBlockingQueue);

/** 0 before init, -1 for NULL. */
int32_t LinkedBlockingQueue_getCapacity(const LinkedBlockingQueue* queue)
    RAV_EXPORT(LinkedBlockingQueue_getCapacity);
/** The number of elements, -1 for NULL. */
int32_t LinkedBlockingQueue_size(const LinkedBlockingQueue* queue)
    RAV_EXPORT(LinkedBlockingQueue_size);

/** Adds an element and returns 1, or returns 0. On a full queue `put` waits, `offer` gives up, and
 *  `offerMillis` gives up once that many milliseconds have passed since the call (a negative time
 *  counts as 0), counted on the monotonic clock, so that setting the time of day neither stretches
 *  nor cuts the wait. Every waiter is woken when room is made, and those that find none wait only
 *  for what is left of their time, so that the time holds however many callers wait. */
int32_t LinkedBlockingQueue_put(LinkedBlockingQueue* queue, void* element)
    RAV_EXPORT(LinkedBlockingQueue_put);
int32_t LinkedBlockingQueue_offer(LinkedBlockingQueue* queue, void* element)
    RAV_EXPORT(LinkedBlockingQueue_offer);
int32_t LinkedBlockingQueue_offerMillis(LinkedBlockingQueue* queue, void* element,
                                        int32_t milliseconds)
    RAV_EXPORT(LinkedBlockingQueue_offerMillis);

/** Removes and returns the oldest element, or returns NULL. On an empty queue `take` waits, `poll`
 *  gives up, and `pollMillis` gives up once that many milliseconds have passed since the call, in
 *  the same way. */
void* LinkedBlockingQueue_take(LinkedBlockingQueue* queue) RAV_EXPORT(LinkedBlockingQueue_take);
void* LinkedBlockingQueue_poll(LinkedBlockingQueue* queue) RAV_EXPORT(LinkedBlockingQueue_poll);
void* LinkedBlockingQueue_pollMillis(LinkedBlockingQueue* queue, int32_t milliseconds)
    RAV_EXPORT(LinkedBlockingQueue_pollMillis);

RAV_END_DECLS

#endif
