/** Binary heaps with the greatest element on top. RAV_OUT_OF_MEMORY leaves a queue as it was. */
#ifndef QUIETFRAME_FOUNDATION_PRIORITY_QUEUE_H
#define QUIETFRAME_FOUNDATION_PRIORITY_QUEUE_H

#include "quietframe/foundation/array_list.h"

RAV_BEGIN_DECLS

/** Of fixed-size elements; see element.h. `list.size` is their number. */
typedef struct PriorityQueue {
  ArrayList list;
  ElementCompare compare; /**< Only whether its result is negative counts. */
} PriorityQueue;

RavStatus construct_PriorityQueue(PriorityQueue* queue, Env* env, int32_t elementSize)
    RAV_EXPORT(construct_PriorityQueue);
RavStatus destruct_PriorityQueue(PriorityQueue* queue) RAV_EXPORT(destruct_PriorityQueue);
/** These three destruct the elements and free the array; the functions stay. */
RavStatus PriorityQueue_clear(PriorityQueue* queue) RAV_EXPORT(PriorityQueue_clear);
RavStatus PriorityQueue_init(PriorityQueue* queue) RAV_EXPORT(PriorityQueue_init);
RavStatus PriorityQueue_recycle(PriorityQueue* queue) RAV_EXPORT(PriorityQueue_recycle);
RavStatus PriorityQueue_setElementFunc(PriorityQueue* queue, void* context,
                                       ElementConstruct construct, ElementDestruct destruct,
                                       ElementCopy copy, ElementCompare compare)
    RAV_EXPORT(PriorityQueue_setElementFunc);

RavStatus PriorityQueue_add(PriorityQueue* queue, const void* element)
    RAV_EXPORT(PriorityQueue_add);
/** The greatest element of a queue that is not empty, valid until the queue changes. */
void* PriorityQueue_front(const PriorityQueue* queue) RAV_EXPORT(PriorityQueue_front);
/** Removes the greatest element. RAV_INVALID_STATE when there is none. */
RavStatus PriorityQueue_pop(PriorityQueue* queue) RAV_EXPORT(PriorityQueue_pop);

/* Of integers, in two widths:
 * - clear, init and recycle all free the array;
 * - setCapacity makes room for that many values, and never shrinks the array;
 * - add grows a full array by 4096 values;
 * - remove takes out and returns the greatest value, or returns -1 for an empty queue;
 * - removeX takes out one occurrence of a value. RAV_NOT_FOUND when there is none,
 *   RAV_INVALID_ARGUMENT for a null queue. */

typedef struct PriorityQueueInt32 {
  Env* env;
  int32_t* data;
  int32_t size;
  int32_t capacity;
} PriorityQueueInt32;

RavStatus construct_PriorityQueueInt32(PriorityQueueInt32* queue, Env* env)
    RAV_EXPORT(construct_PriorityQueueInt32);
RavStatus destruct_PriorityQueueInt32(PriorityQueueInt32* queue)
    RAV_EXPORT(destruct_PriorityQueueInt32);
RavStatus PriorityQueueInt32_clear(PriorityQueueInt32* queue) RAV_EXPORT(PriorityQueueInt32_clear);
RavStatus PriorityQueueInt32_init(PriorityQueueInt32* queue) RAV_EXPORT(PriorityQueueInt32_init);
RavStatus PriorityQueueInt32_recycle(PriorityQueueInt32* queue)
    RAV_EXPORT(PriorityQueueInt32_recycle);
RavStatus PriorityQueueInt32_setCapacity(PriorityQueueInt32* queue, int32_t capacity)
    RAV_EXPORT(PriorityQueueInt32_setCapacity);
RavStatus PriorityQueueInt32_add(PriorityQueueInt32* queue, int32_t value)
    RAV_EXPORT(PriorityQueueInt32_add);
int32_t PriorityQueueInt32_remove(PriorityQueueInt32* queue) RAV_EXPORT(PriorityQueueInt32_remove);
RavStatus PriorityQueueInt32_removeX(PriorityQueueInt32* queue, int32_t value)
    RAV_EXPORT(PriorityQueueInt32_removeX);

typedef struct PriorityQueueInt64 {
  Env* env;
  int64_t* data;
  int32_t size;
  int32_t capacity;
} PriorityQueueInt64;

RavStatus construct_PriorityQueueInt64(PriorityQueueInt64* queue, Env* env)
    RAV_EXPORT(construct_PriorityQueueInt64);
RavStatus destruct_PriorityQueueInt64(PriorityQueueInt64* queue)
    RAV_EXPORT(destruct_PriorityQueueInt64);
RavStatus PriorityQueueInt64_clear(PriorityQueueInt64* queue) RAV_EXPORT(PriorityQueueInt64_clear);
RavStatus PriorityQueueInt64_init(PriorityQueueInt64* queue) RAV_EXPORT(PriorityQueueInt64_init);
RavStatus PriorityQueueInt64_recycle(PriorityQueueInt64* queue)
    RAV_EXPORT(PriorityQueueInt64_recycle);
RavStatus PriorityQueueInt64_setCapacity(PriorityQueueInt64* queue, int32_t capacity)
    RAV_EXPORT(PriorityQueueInt64_setCapacity);
RavStatus PriorityQueueInt64_add(PriorityQueueInt64* queue, int64_t value)
    RAV_EXPORT(PriorityQueueInt64_add);
int64_t PriorityQueueInt64_remove(PriorityQueueInt64* queue) RAV_EXPORT(PriorityQueueInt64_remove);
RavStatus PriorityQueueInt64_removeX(PriorityQueueInt64* queue, int64_t value)
    RAV_EXPORT(PriorityQueueInt64_removeX);

RAV_END_DECLS

#endif
