/** MD5 (RFC 1321), SHA-1 and SHA-2 (FIPS 180-4) of messages shorter than 4 GiB. */
#ifndef QUIETFRAME_FOUNDATION_MESSAGE_DIGEST_H
#define QUIETFRAME_FOUNDATION_MESSAGE_DIGEST_H

#include "quietframe/foundation/env.h"

RAV_BEGIN_DECLS

/** The algorithms, each with the bytes of its digest. The truncated ones write as much of their
 *  whole state (in brackets) as there is room for, so ask for exactly the digest's length. */
enum {
  RAV_DIGEST_MD5 = 0,        /**< 16 */
  RAV_DIGEST_SHA1 = 1,       /**< 20 */
  RAV_DIGEST_SHA224 = 2,     /**< 28 (32) */
  RAV_DIGEST_SHA256 = 3,     /**< 32 */
  RAV_DIGEST_SHA384 = 4,     /**< 48 (64) */
  RAV_DIGEST_SHA512 = 5,     /**< 64 */
  RAV_DIGEST_SHA512_224 = 6, /**< 28 (64) */
  RAV_DIGEST_SHA512_256 = 7  /**< 32 (64) */
};

/** For one thread at a time. Init sets the three operations, which are called through the record
 *  and return RAV_OK. The other fields are private. */
typedef struct MessageDigest MessageDigest;
struct MessageDigest {
  Env* env;
  uint8_t* workBuffer;
  const void* initialValues;
  /** Drops the message in progress. */
  RavStatus (*reset)(MessageDigest* self);
  /** Adds bytes to the message; null data adds none. */
  RavStatus (*update)(MessageDigest* self, const void* data, uint32_t length);
  /** Adds the last bytes, writes at most `outLength` bytes unless `out` is NULL, and resets. */
  RavStatus (*digest)(MessageDigest* self, void* out, int32_t outLength, const void* data,
                      uint32_t length);
  uint32_t messageLength;
  uint32_t pending;
  int32_t externalBuffer;
};

/** The size of the work buffer, -1 for an unknown algorithm. */
int32_t MessageDigest_getBufferSize(int32_t algorithm) RAV_EXPORT(MessageDigest_getBufferSize);
RavStatus construct_MessageDigest(MessageDigest* self, Env* env)
    RAV_EXPORT(construct_MessageDigest);
/** `buffer` is a work buffer that stays the caller's, at any alignment, or NULL for one from the
 *  arena. RAV_UNSUPPORTED for an unknown algorithm, RAV_OUT_OF_MEMORY. */
RavStatus MessageDigest_init(MessageDigest* self, void* buffer, int32_t algorithm)
    RAV_EXPORT(MessageDigest_init);
RavStatus MessageDigest_recycle(MessageDigest* self) RAV_EXPORT(MessageDigest_recycle);
RavStatus destruct_MessageDigest(MessageDigest* self) RAV_EXPORT(destruct_MessageDigest);

/** Init, digest and destruct in one call. Returns the status of init. */
RavStatus MessageDigest_getDigest(Env* env, void* buffer, int32_t algorithm, void* out,
                                  int32_t outLength, const void* data, uint32_t length)
    RAV_EXPORT(MessageDigest_getDigest);
/** These write 16 and 20 bytes, and need no arena. */
RavStatus MessageDigest_MD5_128(void* out, const void* data, uint32_t length)
    RAV_EXPORT(MessageDigest_MD5_128);
RavStatus MessageDigest_SHA1_160(void* out, const void* data, uint32_t length)
    RAV_EXPORT(MessageDigest_SHA1_160);

RAV_END_DECLS

#endif
