// Digests, hashes, random numbers and the byte routines.
#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quietframe/foundation/bytes.h"
#include "quietframe/foundation/message_digest.h"
#include "quietframe/foundation/random_number.h"
#include "tests/support/arena.h"

namespace qf::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes the high half of each byte first, so the text reads like a printed digest.
std::string hex(const Bytes& bytes) {
  std::string text;
  for (uint8_t byte : bytes) text += {"0123456789abcdef"[byte >> 4], "0123456789abcdef"[byte & 15]};
  return text;
}

struct DigestCase {
  int32_t algorithm;
  // The working memory the algorithm asks for, which a caller may supply instead of an arena.
  int32_t bufferSize;
  // How many bytes are written when the output has room for more than the digest: SHA-224 has a
  // digest of 28 bytes but writes its whole state of 32.
  int stateBytes;
  std::string ofAbc;
  /// How the digest begins of the digests of all 301 prefixes of the bytes 0, 7, 14...
  std::string ofPrefixes;
};

// The published vectors; the last column is from Python's hashlib.
const DigestCase kDigests[] = {
    {RAV_DIGEST_MD5, 80, 16, "900150983cd24fb0d6963f7d28e17f72", "e4702992a25b0586"},
    {RAV_DIGEST_SHA1, 340, 20, "a9993e364706816aba3e25717850c26c9cd0d89d", "2d095daa1437f7f4"},
    {RAV_DIGEST_SHA224, 288, 32, "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7",
     "c83fc957349b3b16"},
    {RAV_DIGEST_SHA256, 288, 32, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
     "3b05b530351f5066"},
    {RAV_DIGEST_SHA384, 704, 64,
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed"
     "8086072ba1e7cc2358baeca134c825a7",
     "00ff192ce1d334e3"},
    {RAV_DIGEST_SHA512, 704, 64,
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
     "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
     "8a732a2ef96b72c6"},
    {RAV_DIGEST_SHA512_224, 704, 64, "4634270f707b6a54daae7530460842e20e37ed265ceee9a43e8924aa",
     "981e3d34caa6020c"},
    {RAV_DIGEST_SHA512_256, 704, 64,
     "53048e2681941ef99b2e29b76b4c7dabe4c2d0c634fc6d46e0e2f13107e7af23", "47ab2ce5afbc07c9"},
};

TEST(MessageDigest, GivesThePublishedVectorsAndWritesNoMoreThanItsState) {
  TestArena arena(4096);
  for (const DigestCase& each : kDigests) {
    ASSERT_EQ(MessageDigest_getBufferSize(each.algorithm), each.bufferSize);
    // Two hex digits make a byte, so this is exactly the digest's length and asks for no bytes of
    // the state beyond it.
    Bytes out(each.ofAbc.size() / 2);
    arena.expectToSurviveEachFailedAllocation([&] {
      return MessageDigest_getDigest(arena, nullptr, each.algorithm, out.data(), out.size(), "abc",
                                     3);
    });
    EXPECT_EQ(hex(out), each.ofAbc);

    // Starting one byte into the vector gives the working memory an odd address, and the extra
    // byte keeps its full size available. This call has no arena, so all it needs must come from
    // that memory.
    Bytes unaligned(each.bufferSize + 1), roomy(80, 0xEE);
    ASSERT_EQ(
        MessageDigest_getDigest(nullptr, &unaligned[1], each.algorithm, roomy.data(), 80, "abc", 3),
        RAV_OK);
    EXPECT_TRUE(hex(roomy).starts_with(each.ofAbc));
    // These two lines find the end of the writing: the last byte of the state has replaced the
    // filler, the one after it has not.
    EXPECT_NE(roomy[each.stateBytes - 1], 0xEE);
    EXPECT_EQ(roomy[each.stateBytes], 0xEE);
  }
  Bytes md5(16), sha1(20);
  MessageDigest_MD5_128(md5.data(), "abc", 3);
  MessageDigest_SHA1_160(sha1.data(), "abc", 3);
  for (int32_t unknown : {-1, 8}) {
    EXPECT_EQ(MessageDigest_getBufferSize(unknown), -1);
    EXPECT_EQ(MessageDigest_getDigest(arena, nullptr, unknown, md5.data(), 16, "", 0),
              RAV_UNSUPPORTED);
  }
  // Compared only after the refused calls above, which were given md5 as their output and must
  // have left it alone.
  EXPECT_EQ(hex(md5), kDigests[0].ofAbc);
  EXPECT_EQ(hex(sha1), kDigests[1].ofAbc);
}

TEST(MessageDigest, PadsEveryLengthHoweverTheMessageIsCut) {
  TestArena arena(4096);
  Bytes message(300);
  // The cast keeps the low byte, so the pattern wraps: byte 37 is 259 - 256 = 3.
  for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<uint8_t>(7 * i);
  MessageDigest digest;
  construct_MessageDigest(&digest, arena);
  for (const DigestCase& each : kDigests) {
    // One object serves all the algorithms in turn, so each init must replace what the previous
    // algorithm left.
    ASSERT_EQ(MessageDigest_init(&digest, nullptr, each.algorithm), RAV_OK);
    // None of this may show in the digests below. The reset must forget both "dropped" texts, and
    // the update from null must add nothing, because the first digest taken afterwards is that of
    // the empty message.
    digest.digest(&digest, nullptr, 16, "dropped", 7);
    digest.update(&digest, "dropped", 7);
    digest.reset(&digest);
    digest.update(&digest, nullptr, 7);
    // The sizes lie around the 64-byte block of MD5, SHA-1 and SHA-256 and just under the 128-byte
    // block of SHA-512; with 300 the whole message goes into the final call.
    for (uint32_t piece : {1, 63, 64, 65, 127, 300}) {
      Bytes all, out(each.ofAbc.size() / 2);
      for (uint32_t length = 0; length <= message.size(); ++length) {
        uint32_t fed = 0;
        // Stops while 1 to `piece` bytes are left, so that the final call has data too, unless the
        // length is 0. With pieces of 64, a length of 128 is one update and a final 64 bytes; 129
        // is two updates and a final byte.
        for (; fed + piece < length; fed += piece) digest.update(&digest, &message[fed], piece);
        // There is no reset between lengths, so taking a digest must also make the object ready
        // for a new message.
        digest.digest(&digest, out.data(), out.size(), &message[fed], length - fed);
        all.insert(all.end(), out.begin(), out.end());
      }
      // Eight bytes are the 16 hex digits kept in ofPrefixes. The expected value is the same for
      // every piece size, so the cutting cannot matter.
      out.resize(8);
      digest.digest(&digest, out.data(), out.size(), all.data(), all.size());
      EXPECT_EQ(hex(out), each.ofPrefixes) << each.algorithm << " in pieces of " << piece;
    }
  }
  destruct_MessageDigest(&digest);
}

/// MurmurHash3's own self-test: the hash of the hashes of keys of every length below 256.
uint32_t verificationValue(void (*hash)(uint32_t*, const void*, uint32_t), int words) {
  std::vector<uint32_t> hashes;
  for (uint32_t length = 0; length < 256; ++length) {
    Bytes key(length);
    std::iota(key.begin(), key.end(), 0);
    // The hash finds its seed where it will put its result, so each slot is filled with 256 -
    // length beforehand: the key of 3 bytes starts from 253.
    hashes.insert(hashes.end(), words, 256 - length);
    hash(&hashes[length * words], key.data(), length);
  }
  uint32_t state[4] = {};
  // The last hash covers all 256 results, 1024 bytes for one word each or 4096 for four, and
  // starts from a seed of zero.
  hash(state, hashes.data(), hashes.size() * sizeof(uint32_t));
  return state[0];
}

TEST(Bytes, HashesGiveThePublishedVerificationValues) {
  EXPECT_EQ(verificationValue(fasthash32, 1), 0xB0F57EE3);
  EXPECT_EQ(verificationValue(fasthash128, 4), 0xB3ECE62A);
}

TEST(Bytes, AreCopiedFrontToBackFilledAndReversed) {
  for (int to = 0; to <= 80; ++to) {
    Bytes bytes(120);
    std::iota(bytes.begin(), bytes.end(), 0);
    Bytes expected = bytes;
    // Copying byte by byte defines the result for overlapping ranges: with `to` at 41, byte 40 is
    // repeated through 41 to 77, where memmove would keep the source's values.
    for (int i = 0; i < 37; ++i) expected[to + i] = expected[40 + i];
    memcpy_8bit(&bytes[to], &bytes[40], 37);
    memcpy_8bit(&bytes[0], &bytes[40], -1);
    ASSERT_EQ(bytes, expected) << to;
  }
  Bytes bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // From 1 to 9, the three swaps give 1 9 8 7 6 5 4 3 2, then 7 8 9 1 6 5 4 3 2, then 7 8 9 1 6 5
  // 4 2 3. The fill uses the low byte of 0x1FF, and a negative count fills nothing.
  swapbo8(&bytes[1]);
  swapbo4(&bytes[0]);
  swapbo2(&bytes[7]);
  memset_8bit(&bytes[4], 0x1FF, 2);
  memset_8bit(&bytes[0], 0, -1);
  EXPECT_EQ(hex(bytes), "07080901ffff040203");
  EXPECT_EQ(swapbo2(nullptr), RAV_INVALID_ARGUMENT);
}

/// The standard's generator, started from the state that `random` has just been seeded with.
template <class Engine>
Engine engineLike(const RandomNumber& random) {
  // A seed sequence that hands out the words of the state unchanged, so the engine starts where
  // `random` stands. It must be used before a number is drawn, since drawing moves the state on.
  struct Seeds {
    using result_type [[maybe_unused]] = uint32_t;
    const uint32_t* words;
    void generate(uint32_t* first, uint32_t* last) const {
      std::copy_n(words, last - first, first);
    }
  } seeds{random.state};
  return Engine(seeds);
}

using Twister351 = std::mersenne_twister_engine<uint32_t, 32, 351, 397 - 351, 31, 0xCCAB8EE7, 11,
                                                0xFFFFFFFF, 7, 0x31B6AB00, 15, 0xFFE50000, 17, 1>;

TEST(RandomNumber, IsAMersenneTwisterFromItsOwnSeeding) {
  TestArena arena(32768);
  RandomNumber random;
  construct_RandomNumber(&random, arena);
  EXPECT_EQ(RandomNumber_getBufferSize(), 18880);
  arena.expectToSurviveEachFailedAllocation([&] {
    const RavStatus status = RandomNumber_init(&random, 0);
    return status | destruct_RandomNumber(&random);
  });
  const uint32_t starts[2][3] = {{0x82BD709C, 0xFF84F216, 0xAFAC31C8},
                                 {0x17985F07, 0x167C8AB7, 0xAC2CFD6B}};
  for (uint32_t seed : {0, 1}) {
    ASSERT_EQ(RandomNumber_init(&random, seed), RAV_OK);
    auto model = engineLike<std::mt19937>(random);
    for (uint32_t word : starts[seed]) EXPECT_EQ(RandomNumber_get(&random), word);
    // Skips the three words just compared with constants, so that both generators are at the same
    // place again.
    model.discard(3);
    // 1500 words use up the 624-word state more than twice, so its renewal is tested as well.
    for (int i = 0; i < 1500; ++i) ASSERT_EQ(RandomNumber_get(&random), model());
  }
  // The parameter set is read by init, so it has to be chosen first.
  random.parameterSet = RAV_RANDOM_351_WORDS;
  ASSERT_EQ(RandomNumber_init(&random, 5), RAV_OK);
  auto model = engineLike<Twister351>(random);
  for (int i = 0; i < 1500; ++i) ASSERT_EQ(RandomNumber_get(&random), model());
  random.parameterSet = 2;
  EXPECT_EQ(RandomNumber_init(&random, 5), RAV_FAILED);
}

// Works out what nextInt32 must return, drawing as many words as it does. The range is taken in 64
// bits because INT32_MAX - INT32_MIN does not fit in 32.
int64_t boundedModel(std::mt19937& words, int64_t low, int64_t high) {
  const int64_t range = high - low;
  for (;;) {
    const auto word = static_cast<uint32_t>(words());
    const int64_t whole = static_cast<int32_t>(word), half = word >> 1;
    if (range <= 0) return whole;
    if (range > INT32_MAX) {
      // The range is too wide for 31 bits, so whole words are drawn until one lies inside it.
      if (low <= whole && whole < high) return whole;
    } else if ((range & (range - 1)) == 0) {
      // A power of two scales the 31 bits: for -8 to 8, a half of 2^30 gives -8 + 8 = 0.
      return low + (range * half >> 31);
    } else if (half < (int64_t{1} << 31) / range * range) {
      // Halves past the last full multiple of the range are redrawn to keep the remainders even:
      // for a range of 7 the limit is 2147483646, which turns away two values.
      return low + half % range;
    }
  }
}

TEST(RandomNumber, TurnsWordsIntoBoundedIntegersAndFractions) {
  TestArena arena(32768);
  RandomNumber random;
  construct_RandomNumber(&random, arena);
  ASSERT_EQ(RandomNumber_init(&random, 7), RAV_OK);
  auto words = engineLike<std::mt19937>(random);
  const auto bits53 = [&] {
    // The first word must be the high one, so it is drawn in a statement of its own.
    const uint64_t high = words();
    return static_cast<double>(high << 21 | words() >> 11);
  };
  // Together these reach each branch of the model: powers of two, other ranges, ranges beyond
  // INT32_MAX, and empty or reversed ones, which give the whole word.
  const int32_t ranges[][2] = {{3, 4},        {-8, 8},         {-3, 4},
                               {-5, 1 << 30}, {-1, INT32_MAX}, {INT32_MIN, INT32_MAX},
                               {4, 4},        {4, -4}};
  for (int i = 0; i < 100; ++i) {
    for (const auto [low, high] : ranges) {
      ASSERT_EQ(RandomNumber_nextInt32(&random, low, high), boundedModel(words, low, high)) << low;
    }
    // Dividing by 2^24 - 1 lets the result reach 1, while the `ex` form divides by 2^24 and stays
    // below it. The 53-bit pair below differs in the same way.
    ASSERT_EQ(RandomNumber_nextFloat32(&random), static_cast<float>(words() >> 8) / 16777215.0f);
    ASSERT_EQ(RandomNumber_nextFloat32ex(&random), static_cast<float>(words() >> 8) / 16777216.0f);
    ASSERT_EQ(RandomNumber_nextFloat64(&random), bits53() / 9007199254740991.0);
    ASSERT_EQ(RandomNumber_nextFloat64ex(&random), bits53() / 9007199254740992.0);
  }
  destruct_RandomNumber(&random);
}

}  // namespace
}  // namespace qf::test
