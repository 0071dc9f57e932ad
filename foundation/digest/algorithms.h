// The four families of digests: how each folds one block of 16 words into its state.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "foundation/memory/unaligned.h"

namespace qf::digest {

/// Converts between this processor's byte order and `kOrder`, in either direction.
template <std::endian kOrder, class Word>
constexpr Word inByteOrder(Word word) {
  if constexpr (kOrder == std::endian::native) {
    return word;
  } else if constexpr (sizeof word == sizeof(uint32_t)) {
    return __builtin_bswap32(word);
  } else {
    return __builtin_bswap64(word);
  }
}

template <class WordType, std::endian kByteOrder, int kStateWords, int kScheduleWords>
struct Family {
  using Word = WordType;
  using State = std::array<Word, kStateWords>;
  using Block = std::array<Word, 16>;

  static constexpr std::endian kOrder = kByteOrder;
  static constexpr uint32_t kBlockBytes = sizeof(Block);
  /// A work buffer has room for a whole message schedule, with the pending block at its start, and
  /// then the state.
  static constexpr int32_t kStateOffset = kScheduleWords * sizeof(Word);
  static constexpr int32_t kBufferSize = kStateOffset + sizeof(State);

  static Block loadBlock(const uint8_t* bytes) {
    auto block = loadUnaligned<Block>(bytes);
    for (Word& word : block) word = inByteOrder<kOrder>(word);
    return block;
  }
};

// `mix` runs the rounds and returns what is to be added to the state.

struct Md5 : Family<uint32_t, std::endian::little, 4, 16> {
  static State mix(State state, Block block);
};

struct Sha1 : Family<uint32_t, std::endian::big, 5, 80> {
  static State mix(State state, Block block);
};

struct Sha256 : Family<uint32_t, std::endian::big, 8, 64> {
  static State mix(State state, Block block);
};

struct Sha512 : Family<uint64_t, std::endian::big, 8, 80> {
  static State mix(State state, Block block);
};

}  // namespace qf::digest
