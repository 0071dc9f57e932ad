/** A queue and a block pool that any number of threads may use at once, without locks. Nothing is
 *  allocated after init. Only the owner constructs, initialises, recycles and destructs a record,
 *  while no other thread uses it; these give RAV_INVALID_ARGUMENT for a null record.
 *
 *  Shared links carry a 12-bit count of their changes. It protects a thread that is held up in the
 *  middle of a call, unless the link changes an exact multiple of 4096 times meanwhile. */
#ifndef QUIETFRAME_FOUNDATION_LOCK_FREE_H
#define QUIETFRAME_FOUNDATION_LOCK_FREE_H

#include "quietframe/foundation/env.h"

RAV_BEGIN_DECLS

/** The most values of a queue, and the most blocks of a pool. */
enum { RAV_LOCK_FREE_MAX_CAPACITY = 262144 };

/** A bounded first-in first-out queue of non-zero 32-bit values. The fields are private. */
typedef struct ConcurrentLinkedQueue {
  Env* env;
  int32_t capacity;
  uint32_t* array;
  uint32_t* values;
  uint32_t* next;
  uint32_t freeHead;
  uint32_t head;
  uint32_t tail;
  int32_t size;
} ConcurrentLinkedQueue;

/** 8 + 8 * capacity, or -1 for a capacity that init refuses. */
int32_t ConcurrentLinkedQueue_getBufferSize(int32_t capacity)
    RAV_EXPORT(ConcurrentLinkedQueue_getBufferSize);
RavStatus construct_ConcurrentLinkedQueue(ConcurrentLinkedQueue* queue, Env* env)
    RAV_EXPORT(construct_ConcurrentLinkedQueue);
/** RAV_INVALID_ARGUMENT outside 1 to RAV_LOCK_FREE_MAX_CAPACITY, RAV_OUT_OF_MEMORY. */
RavStatus ConcurrentLinkedQueue_init(ConcurrentLinkedQueue* queue, int32_t capacity)
    RAV_EXPORT(ConcurrentLinkedQueue_init);
RavStatus ConcurrentLinkedQueue_recycle(ConcurrentLinkedQueue* queue)
    RAV_EXPORT(ConcurrentLinkedQueue_recycle);
RavStatus destruct_ConcurrentLinkedQueue(ConcurrentLinkedQueue* queue)
    RAV_EXPORT(destruct_ConcurrentLinkedQueue);
/** 0 before init, -1 for NULL. */
int32_t ConcurrentLinkedQueue_getCapacity(const ConcurrentLinkedQueue* queue)
    RAV_EXPORT(ConcurrentLinkedQueue_getCapacity);
/** The number of values, -1 for NULL. Calls under way may not be counted yet. */
int32_t ConcurrentLinkedQueue_size(const ConcurrentLinkedQueue* queue)
    RAV_EXPORT(ConcurrentLinkedQueue_size);
/** 1 when the value was added; 0 for the value 0 and for a full, null or uninitialised queue. */
int32_t ConcurrentLinkedQueue_offer(ConcurrentLinkedQueue* queue, uint32_t value)
    RAV_EXPORT(ConcurrentLinkedQueue_offer);
/** Removes and returns the oldest value; 0 for an empty, null or uninitialised queue. */
uint32_t ConcurrentLinkedQueue_poll(ConcurrentLinkedQueue* queue)
    RAV_EXPORT(ConcurrentLinkedQueue_poll);

/** Blocks of one size, back to back and so only as aligned as that size. The fields are private. */
typedef struct MemPool {
  Env* env;
  uint8_t* buffer;
  uint32_t blockSize;
  uint32_t reciprocal;
  uint32_t head;
} MemPool;

/** max(blockSize, 4) * count, or -1 for what init refuses. */
int32_t MemPool_getBufferSize(int32_t blockSize, int32_t count) RAV_EXPORT(MemPool_getBufferSize);
RavStatus construct_MemPool(MemPool* pool, Env* env) RAV_EXPORT(construct_MemPool);
/** RAV_INVALID_ARGUMENT for a block size below 1 or a count outside 1 to
 *  RAV_LOCK_FREE_MAX_CAPACITY; RAV_OUT_OF_MEMORY, also from 2 GiB on. */
RavStatus MemPool_init(MemPool* pool, int32_t blockSize, int32_t count) RAV_EXPORT(MemPool_init);
/** Like destruct, frees every block, those that are handed out too. */
RavStatus MemPool_recycle(MemPool* pool) RAV_EXPORT(MemPool_recycle);
RavStatus destruct_MemPool(MemPool* pool) RAV_EXPORT(destruct_MemPool);
/** The block that was pushed last, at first in address order; NULL when none is free. */
void* MemPool_pop(MemPool* pool) RAV_EXPORT(MemPool_pop);
/** Takes back a block that this pool handed out. RAV_INVALID_ARGUMENT for NULL, RAV_INVALID_STATE
 *  before init. */
RavStatus MemPool_push(MemPool* pool, void* block) RAV_EXPORT(MemPool_push);

RAV_END_DECLS

#endif
