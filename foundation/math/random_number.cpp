#include "quietframe/foundation/random_number.h"

#include <bit>

#include "foundation/math/integer.h"
#include "foundation/memory/allocate.h"

using namespace qf;

namespace {

struct ParameterSet {
  int32_t stateLength;
  uint32_t shiftL;
  uint32_t twist;
  uint32_t maskB;
  uint32_t maskC;
};

constexpr ParameterSet k351Words = {351, 17, 0xCCAB8EE7, 0x31B6AB00, 0xFFE50000};
constexpr ParameterSet k624Words = {624, 18, 0x9908B0DF, 0x9D2C5680, 0xEFC60000};

constexpr int kSeedTableBits = 12;
constexpr int kSeedTableSize = 1 << kSeedTableBits;

void setParameters(RandomNumber& random, const ParameterSet& set) {
  random.wordSize = 32;
  random.stateLength = set.stateLength;
  random.offset = 397;
  random.separation = 31;
  random.upperMask = 0x80000000;
  random.lowerMask = 0x7FFFFFFF;
  random.shiftU = 11;
  random.shiftL = set.shiftL;
  random.shiftS = 7;
  random.shiftT = 15;
  random.twist = set.twist;
  random.maskB = set.maskB;
  random.maskC = set.maskC;
}

/// Fills a table from a quadratic congruential sequence, and lets the same sequence pick the state
/// from it. Only the high bits are used, since the low ones have short periods.
Status seedState(RandomNumber& random, uint32_t seed) {
  ScopedBuffer<uint32_t> table(random.env);
  RETURN_IF_FAILED(table.allocate(kSeedTableSize));
  const auto next = [&seed] { return std::exchange(seed, seed * (2 * seed + 3) + 1); };
  for (uint32_t& word : table.span()) {
    const uint32_t low = next() >> 16;
    word = (next() & 0xFFFF0000) | low;
  }
  for (int i = 0; i < random.stateLength; ++i) {
    random.state[i] = table[next() >> (32 - kSeedTableBits)];
  }
  random.index = 0;
  return RAV_OK;
}

/// Reduces without dividing; no index is more than two lengths too large.
int32_t wrapIndex(int32_t index, int32_t length) {
  while (index >= length) index -= length;
  return index;
}

/// Uniform below `range`, which is from 1 to 2^31 - 1.
uint32_t nextBelow(RandomNumber* random, uint32_t range) {
  for (;;) {
    const uint32_t bits = RandomNumber_get(random) >> 1;
    if (std::has_single_bit(range)) return static_cast<uint32_t>(uint64_t{range} * bits >> 31);
    // The last, incomplete run of `range` values would favour the small results.
    const uint32_t remainder = bits % range;
    if (bits - remainder + (range - 1) <= INT32_MAX) return remainder;
  }
}

float next24Bits(RandomNumber* random) { return static_cast<float>(RandomNumber_get(random) >> 8); }

double next53Bits(RandomNumber* random) {
  const double high = RandomNumber_get(random);
  return high * 0x1p21 + (RandomNumber_get(random) >> 11);
}

}  // namespace

int32_t RandomNumber_getBufferSize() {
  return (k624Words.stateLength + kSeedTableSize) * sizeof(uint32_t);
}

RavStatus construct_RandomNumber(RandomNumber* random, Env* env) {
  *random = {};
  random->parameterSet = RAV_RANDOM_624_WORDS;
  random->env = env;
  return RAV_OK;
}

RavStatus destruct_RandomNumber(RandomNumber* random) {
  release(random->env, random->state);
  return RAV_OK;
}

RavStatus RandomNumber_init(RandomNumber* random, uint32_t seed) {
  release(random->env, random->state);
  const int32_t set = random->parameterSet;
  if (set != RAV_RANDOM_624_WORDS && set != RAV_RANDOM_351_WORDS) return RAV_FAILED;
  setParameters(*random, set == RAV_RANDOM_624_WORDS ? k624Words : k351Words);
  random->state = allocate<uint32_t>(random->env, random->stateLength);
  return random->state ? seedState(*random, seed) : RAV_OUT_OF_MEMORY;
}

uint32_t RandomNumber_get(RandomNumber* random) {
  uint32_t* const state = random->state;
  const int32_t index = random->index;
  const int32_t following = wrapIndex(index + 1, random->stateLength);
  const int32_t distant = wrapIndex(index + random->offset, random->stateLength);
  const uint32_t joined =
      (state[index] & random->upperMask) | (state[following] & random->lowerMask);
  uint32_t word = state[distant] ^ joined >> 1 ^ (joined & 1 ? random->twist : 0);
  state[index] = word;
  random->index = following;

  word ^= word >> random->shiftU;
  word ^= word << random->shiftS & random->maskB;
  word ^= word << random->shiftT & random->maskC;
  return word ^ word >> random->shiftL;
}

int32_t RandomNumber_nextInt32(RandomNumber* random, int32_t low, int32_t high) {
  if (const int32_t range = wrappingSub(high, low); range >= 1) {
    return wrappingAdd(low, static_cast<int32_t>(nextBelow(random, range)));
  }
  // Either there is no range, or it is so wide that at least every other word falls into it.
  for (;;) {
    const auto word = static_cast<int32_t>(RandomNumber_get(random));
    if (high <= low || (low <= word && word < high)) return word;
  }
}

float RandomNumber_nextFloat32(RandomNumber* random) { return next24Bits(random) / (0x1p24f - 1); }
float RandomNumber_nextFloat32ex(RandomNumber* random) { return next24Bits(random) * 0x1p-24f; }
double RandomNumber_nextFloat64(RandomNumber* random) { return next53Bits(random) / (0x1p53 - 1); }
double RandomNumber_nextFloat64ex(RandomNumber* random) { return next53Bits(random) * 0x1p-53; }
