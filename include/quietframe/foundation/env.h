/** Arenas. Every object takes all of its memory from the Env that it was constructed with. */
#ifndef QUIETFRAME_FOUNDATION_ENV_H
#define QUIETFRAME_FOUNDATION_ENV_H

#include "quietframe/base.h"

RAV_BEGIN_DECLS

/** A first-fit allocator over one buffer of the caller's. The fields are private, and the record
 *  must not be moved: free blocks link back to it.
 *
 *  A request of n bytes takes (max(n + 8, 16) + 15) & ~15 bytes, and a 16-aligned buffer whose size
 *  is a multiple of 16 loses 32 bytes to its ends. A corrupted arena, or a pointer that is foreign
 *  or already freed, stops the process; it is never reported as a status. */
typedef struct Heap2 {
  uint32_t lock;
  uint8_t* start;
  uint8_t* end;
  uint8_t* freeHead;
  uint8_t* freeTail;
  uint32_t used;
  uint32_t peak;
} Heap2;

/** A memory environment. */
typedef Heap2 Env;

/** Lays an arena over `buffer`, which must outlive it. A null or tiny buffer gives an arena that
 *  refuses every request. Returns RAV_OK. */
RavStatus construct_Heap2(Heap2* heap, void* buffer, uint32_t size) RAV_EXPORT(construct_Heap2);

/** Ends the arena, leaving the buffer as it is. RAV_INVALID_STATE says that a block was still in
 *  use; the arena is ended all the same. */
RavStatus destruct_Heap2(Heap2* heap) RAV_EXPORT(destruct_Heap2);

/** Returns a block of at least `size` bytes, aligned to 16, or NULL when no free block is large
 *  enough. The block belongs to the caller until Heap2_free. Size 0 gives a fixed, read-only
 *  address that Heap2_free ignores. Safe from several threads. */
void* Heap2_malloc(Heap2* heap, uint32_t size) RAV_EXPORT(Heap2_malloc);

/** Releases a block; NULL is ignored. Returns RAV_OK. Safe from several threads. */
RavStatus Heap2_free(Heap2* heap, void* block) RAV_EXPORT(Heap2_free);

/** The bytes of all blocks in use, their overhead included. */
uint32_t Heap2_getUsedSize(const Heap2* heap) RAV_EXPORT(Heap2_getUsedSize);

/** The most that Heap2_getUsedSize has been. */
uint32_t Heap2_getMaxUsedSize(const Heap2* heap) RAV_EXPORT(Heap2_getMaxUsedSize);

/** The largest request that would succeed now. */
uint32_t Heap2_getFreeSize(Heap2* heap) RAV_EXPORT(Heap2_getFreeSize);

/** Tests every block and link. Returns 1, since a fault stops the process. */
int32_t Heap2_checks(Heap2* heap) RAV_EXPORT(Heap2_checks);

/** The same walk as Heap2_checks; prints nothing and returns RAV_OK. */
RavStatus Heap2_dump(Heap2* heap) RAV_EXPORT(Heap2_dump);

/** Clears the record and calls construct_Heap2. */
RavStatus construct_Env(Env* env, void* buffer, uint32_t size) RAV_EXPORT(construct_Env);

/** The same as destruct_Heap2. */
RavStatus destruct_Env(Env* env) RAV_EXPORT(destruct_Env);

/** Exchanges the arenas of two environments. Neither may be in use meanwhile. */
void swap_Env(Env* a, Env* b) RAV_EXPORT(swap_Env);

/** Nanoseconds of the raw monotonic clock, or 0 when it cannot be read. `env` is not used. */
uint64_t Env_getTick(Env* env) RAV_EXPORT(Env_getTick);

RAV_END_DECLS

#endif
