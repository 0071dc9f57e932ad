/** Copying, filling, reversing and hashing bytes. No pointer to data needs to be aligned. */
#ifndef QUIETFRAME_FOUNDATION_BYTES_H
#define QUIETFRAME_FOUNDATION_BYTES_H

#include "quietframe/base.h"

RAV_BEGIN_DECLS

/* C names cannot begin with a digit, so these two differ from their symbols. Both do nothing for a
 * count below 1, and return RAV_OK. */

/** Copies front to back. Unlike with memmove, a destination that starts inside the source repeats
 *  the bytes before it. */
RavStatus memcpy_8bit(void* destination, const void* source, int32_t count) RAV_EXPORT(8bit_memcpy);
/** Fills with the low 8 bits of `value`. */
RavStatus memset_8bit(void* destination, int32_t value, int32_t count) RAV_EXPORT(8bit_memset);

/** Reverses the order of 2, 4 or 8 bytes in place. RAV_INVALID_ARGUMENT for NULL. */
RavStatus swapbo2(void* bytes) RAV_EXPORT(swapbo2);
RavStatus swapbo4(void* bytes) RAV_EXPORT(swapbo4);
RavStatus swapbo8(void* bytes) RAV_EXPORT(swapbo8);

/** MurmurHash3 x86 32-bit; not cryptographic. `*state` holds the seed and receives the hash. */
void fasthash32(uint32_t* state, const void* data, uint32_t length) RAV_EXPORT(fasthash32);
/** MurmurHash3 x86 128-bit. The four words hold the initial values (for the published function,
 *  four times the seed) and receive the hash. */
void fasthash128(uint32_t state[4], const void* data, uint32_t length) RAV_EXPORT(fasthash128);

RAV_END_DECLS

#endif
