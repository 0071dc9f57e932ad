// MurmurHash3, in its two forms for 32-bit processors.
#include <array>
#include <bit>
#include <cstring>

#include "foundation/memory/unaligned.h"
#include "quietframe/foundation/bytes.h"

using namespace qf;

namespace {

static_assert(std::endian::native == std::endian::little);

/// The constants with which one word of each block enters one word of the state.
struct Lane {
  uint32_t firstFactor;
  int inputRotation;
  uint32_t secondFactor;
  int stateRotation;
  uint32_t addend;

  uint32_t scramble(uint32_t word) const {
    return std::rotl(word * firstFactor, inputRotation) * secondFactor;
  }

  uint32_t absorb(uint32_t state, uint32_t word, uint32_t neighbour) const {
    return (std::rotl(state ^ scramble(word), stateRotation) + neighbour) * 5 + addend;
  }
};

constexpr Lane kLane32 = {0xCC9E2D51, 15, 0x1B873593, 13, 0xE6546B64};
constexpr Lane kLanes128[] = {{0x239B961B, 15, 0xAB0E9789, 19, 0x561CCD1B},
                              {0xAB0E9789, 16, 0x38B34AE5, 17, 0x0BCAA747},
                              {0x38B34AE5, 17, 0xA1E38B93, 15, 0x96CD1C35},
                              {0xA1E38B93, 18, 0x239B961B, 13, 0x32AC3B17}};

using Words = std::array<uint32_t, 4>;

/// The last bytes, padded with zeros. A zero word scrambles to zero and so changes nothing.
template <class Block>
Block loadTail(const uint8_t* bytes, uint32_t count) {
  Block block{};
  if (count > 0) std::memcpy(&block, bytes, count);
  return block;
}

uint32_t avalanche(uint32_t hash) {
  hash = (hash ^ hash >> 16) * 0x85EBCA6B;
  hash = (hash ^ hash >> 13) * 0xC2B2AE35;
  return hash ^ hash >> 16;
}

void addAcross(Words& hash) {
  hash[0] += hash[1] + hash[2] + hash[3];
  for (int i = 1; i < 4; ++i) hash[i] += hash[0];
}

}  // namespace

void fasthash32(uint32_t* state, const void* data, uint32_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t hash = *state;
  uint32_t left = length;
  for (; left >= sizeof hash; left -= sizeof hash, bytes += sizeof hash) {
    hash = kLane32.absorb(hash, loadUnaligned<uint32_t>(bytes), 0);
  }
  *state = avalanche(hash ^ kLane32.scramble(loadTail<uint32_t>(bytes, left)) ^ length);
}

void fasthash128(uint32_t state[4], const void* data, uint32_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  auto hash = loadUnaligned<Words>(state);
  uint32_t left = length;
  for (; left >= sizeof hash; left -= sizeof hash, bytes += sizeof hash) {
    const auto block = loadUnaligned<Words>(bytes);
    for (int i = 0; i < 4; ++i) hash[i] = kLanes128[i].absorb(hash[i], block[i], hash[(i + 1) % 4]);
  }
  const auto tail = loadTail<Words>(bytes, left);
  for (int i = 0; i < 4; ++i) hash[i] ^= kLanes128[i].scramble(tail[i]) ^ length;
  addAcross(hash);
  for (uint32_t& word : hash) word = avalanche(word);
  addAcross(hash);
  storeUnaligned(state, hash);
}
