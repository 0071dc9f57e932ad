/** A Mersenne Twister with a seeding of its own. It is not fit for cryptography. An object is for
 *  one thread at a time, and draws need a successful init before them. */
#ifndef QUIETFRAME_FOUNDATION_RANDOM_NUMBER_H
#define QUIETFRAME_FOUNDATION_RANDOM_NUMBER_H

#include "quietframe/foundation/env.h"

RAV_BEGIN_DECLS

enum {
  RAV_RANDOM_351_WORDS = 0, /**< The twist and tempering of MT11213B, the rest of MT19937. */
  RAV_RANDOM_624_WORDS = 1  /**< MT19937; the default. */
};

/** The owner may change `parameterSet` before init. The other fields are private. */
typedef struct RandomNumber {
  int32_t wordSize;
  int32_t stateLength;
  int32_t offset;
  int32_t separation;
  uint32_t upperMask;
  uint32_t lowerMask;
  uint32_t shiftU;
  uint32_t shiftL;
  uint32_t shiftS;
  uint32_t shiftT;
  uint32_t twist;
  uint32_t maskB;
  uint32_t maskC;
  int32_t index;
  uint32_t* state;
  int32_t parameterSet;
  Env* env;
} RandomNumber;

/** The larger state, and a table that init needs while it runs. */
int32_t RandomNumber_getBufferSize(void) RAV_EXPORT(RandomNumber_getBufferSize);
RavStatus construct_RandomNumber(RandomNumber* random, Env* env) RAV_EXPORT(construct_RandomNumber);
RavStatus destruct_RandomNumber(RandomNumber* random) RAV_EXPORT(destruct_RandomNumber);
/** RAV_FAILED for an unknown parameter set, RAV_OUT_OF_MEMORY. */
RavStatus RandomNumber_init(RandomNumber* random, uint32_t seed) RAV_EXPORT(RandomNumber_init);

/** The next word. Every call costs the same. */
uint32_t RandomNumber_get(RandomNumber* random) RAV_EXPORT(RandomNumber_get);
/** Uniform from `low` up to but not including `high`, if low < high. Equal bounds give any word. */
int32_t RandomNumber_nextInt32(RandomNumber* random, int32_t low, int32_t high)
    RAV_EXPORT(RandomNumber_nextInt32);
/** From 0 to 1, with 24 or 53 random bits. The `ex` forms never give 1. */
float RandomNumber_nextFloat32(RandomNumber* random) RAV_EXPORT(RandomNumber_nextFloat32);
float RandomNumber_nextFloat32ex(RandomNumber* random) RAV_EXPORT(RandomNumber_nextFloat32ex);
double RandomNumber_nextFloat64(RandomNumber* random) RAV_EXPORT(RandomNumber_nextFloat64);
double RandomNumber_nextFloat64ex(RandomNumber* random) RAV_EXPORT(RandomNumber_nextFloat64ex);

RAV_END_DECLS

#endif
