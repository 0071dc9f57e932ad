// The framing that all the digests share: blocks, padding and the order of the result's bytes.
#include "quietframe/foundation/message_digest.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "foundation/digest/algorithms.h"
#include "foundation/memory/allocate.h"

using namespace qf;
using namespace qf::digest;

namespace {

constexpr Md5::State kMd5Start = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
constexpr Sha1::State kSha1Start = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
// The low halves of the SHA-384 values below, just as the SHA-256 values are the high halves of
// the SHA-512 ones.
constexpr Sha256::State kSha224Start = {0xC1059ED8, 0x367CD507, 0x3070DD17, 0xF70E5939,
                                        0xFFC00B31, 0x68581511, 0x64F98FA7, 0xBEFA4FA4};
constexpr Sha256::State kSha256Start = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                        0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
constexpr Sha512::State kSha384Start = {0xCBBB9D5DC1059ED8, 0x629A292A367CD507, 0x9159015A3070DD17,
                                        0x152FECD8F70E5939, 0x67332667FFC00B31, 0x8EB44A8768581511,
                                        0xDB0C2E0D64F98FA7, 0x47B5481DBEFA4FA4};
constexpr Sha512::State kSha512Start = {0x6A09E667F3BCC908, 0xBB67AE8584CAA73B, 0x3C6EF372FE94F82B,
                                        0xA54FF53A5F1D36F1, 0x510E527FADE682D1, 0x9B05688C2B3E6C1F,
                                        0x1F83D9ABFB41BD6B, 0x5BE0CD19137E2179};
constexpr Sha512::State kSha512To224Start = {
    0x8C3D37C819544DA2, 0x73E1996689DCD4D6, 0x1DFAB7AE32FF9C82, 0x679DD514582F9FCF,
    0x0F6D2B697BD44DA8, 0x77E36F7304C48942, 0x3F9D85A86A1D36C8, 0x1112E6AD91D692A1};
constexpr Sha512::State kSha512To256Start = {
    0x22312194FC2BF72C, 0x9F555FA3C84C64C2, 0x2393B86B6F53B151, 0x963877195940EABD,
    0x96283EE2A88EFFE3, 0xBE5E1E2553863992, 0x2B0199FC2C85B8AA, 0x0EB72DDC81C52CA2};

// Static functions, which `describe` stores as plain pointers. They need a `workBuffer` that was
// sized for the same F.
template <class F>
struct Framing {
  using State = typename F::State;

  static uint8_t* stateOf(MessageDigest* self) { return self->workBuffer + F::kStateOffset; }

  static void absorb(MessageDigest* self, const uint8_t* block) {
    // The work buffer is plain bytes, possibly the caller's, with no promise of alignment, hence
    // the copy out and back.
    auto state = loadUnaligned<State>(stateOf(self));
    const State mixed = F::mix(state, F::loadBlock(block));
    for (size_t i = 0; i < state.size(); ++i) state[i] += mixed[i];
    storeUnaligned(stateOf(self), state);
  }

  /// A one bit, zeros, and the number of bits in a field of two words that ends a block.
  static void pad(MessageDigest* self) {
    uint8_t* const block = self->workBuffer;
    uint8_t* const end = block + F::kBlockBytes;
    // There is room for the marker byte, since `update` never leaves a full block pending.
    uint8_t* next = block + self->pending;
    *next++ = 0x80;
    // With 64-byte blocks the field takes 8 bytes. 55 pending bytes and the marker end at 56, so
    // the field still fits; 56 end at 57, and the field goes into a second block.
    if (next > end - 2 * sizeof(typename F::Word)) {
      std::fill(next, end, 0);
      absorb(self, block);
      next = block;
    }
    std::fill(next, end, 0);
    // Just the last 8 bytes are written. In the 16-byte field of SHA-512 the first 8 keep the
    // zeros of the fill.
    const uint64_t bits = inByteOrder<F::kOrder>(uint64_t{self->messageLength} * 8);
    storeUnaligned(end - sizeof bits, bits);
    absorb(self, block);
  }

  static Status reset(MessageDigest* self) {
    self->messageLength = self->pending = 0;
    // Bytes left in the block need no clearing: with `pending` at 0 they are overwritten before
    // they are read.
    std::memcpy(stateOf(self), self->initialValues, sizeof(State));
    return RAV_OK;
  }

  static Status update(MessageDigest* self, const void* data, uint32_t length) {
    // Lets `finish` be called without a last piece; `length` is then not counted.
    if (!data) return RAV_OK;
    self->messageLength += length;
    for (const auto* bytes = static_cast<const uint8_t*>(data); length > 0;) {
      // With 64-byte blocks, 60 bytes pending and 70 new ones, 4 complete the buffer, 64 are
      // absorbed straight from `data` and 2 stay pending. A whole block can be taken only when
      // nothing is pending, so the bytes keep their order.
      const uint32_t taken = std::min(length, F::kBlockBytes - self->pending);
      if (taken == F::kBlockBytes) {
        absorb(self, bytes);
      } else {
        std::memcpy(self->workBuffer + self->pending, bytes, taken);
        self->pending = (self->pending + taken) % F::kBlockBytes;
        if (self->pending == 0) absorb(self, self->workBuffer);
      }
      bytes += taken;
      length -= taken;
    }
    return RAV_OK;
  }

  static Status finish(MessageDigest* self, void* out, int32_t outLength, const void* data,
                       uint32_t length) {
    update(self, data, length);
    pad(self);
    if (out && outLength > 0) {
      auto state = loadUnaligned<State>(stateOf(self));
      for (auto& word : state) word = inByteOrder<F::kOrder>(word);
      // The caller's length cuts the result, not the algorithm: SHA-224 takes 28 here and SHA-384
      // takes 48. Nothing is written beyond the size of the state.
      std::memcpy(out, &state, std::min<size_t>(outLength, sizeof state));
    }
    return reset(self);
  }
};

// One row of the table below. MessageDigest_init copies its pointers into the object, and later
// calls go through them without knowing the family.
struct Algorithm {
  int32_t bufferSize;
  const void* initialValues;
  decltype(MessageDigest::reset) reset;
  decltype(MessageDigest::update) update;
  decltype(MessageDigest::digest) finish;
};

// Keeps the address of `start`, which must therefore have static storage, as the constants above
// do.
template <class F>
constexpr Algorithm describe(const typename F::State& start) {
  return {F::kBufferSize, &start, Framing<F>::reset, Framing<F>::update, Framing<F>::finish};
}

/// In the order of the RAV_DIGEST_ constants.
constexpr Algorithm kAlgorithms[] = {describe<Md5>(kMd5Start),
                                     describe<Sha1>(kSha1Start),
                                     describe<Sha256>(kSha224Start),
                                     describe<Sha256>(kSha256Start),
                                     describe<Sha512>(kSha384Start),
                                     describe<Sha512>(kSha512Start),
                                     describe<Sha512>(kSha512To224Start),
                                     describe<Sha512>(kSha512To256Start)};

bool isKnown(int32_t algorithm) {
  // A negative number becomes a huge unsigned one, -1 for instance 4294967295, so one comparison
  // covers both ends.
  return static_cast<uint32_t>(algorithm) < std::size(kAlgorithms);
}

// `algorithm` must belong to the family F, which sizes the buffer. As a buffer is given,
// MessageDigest_init allocates nothing from the null Env.
template <class F>
Status digestOnStack(int32_t algorithm, void* out, const void* data, uint32_t length) {
  uint8_t buffer[F::kBufferSize];
  return MessageDigest_getDigest(nullptr, buffer, algorithm, out, sizeof(typename F::State), data,
                                 length);
}

}  // namespace

// The size that a caller's own buffer must have: 64 + 16 = 80 bytes for MD5, 640 + 64 = 704 for
// SHA-512.
int32_t MessageDigest_getBufferSize(int32_t algorithm) {
  return isKnown(algorithm) ? kAlgorithms[algorithm].bufferSize : -1;
}

// Overwrites the fields without releasing anything, so it is for fresh memory or, as in
// MessageDigest_recycle, for use after a release.
RavStatus construct_MessageDigest(MessageDigest* self, Env* env) {
  *self = {};
  self->env = env;
  return RAV_OK;
}

// The object must have been constructed, since recycling reads its old buffer and flag. A buffer
// that is passed in stays the caller's and must last as long as the object uses it. After a
// failure the object holds no buffer.
RavStatus MessageDigest_init(MessageDigest* self, void* buffer, int32_t algorithm) {
  MessageDigest_recycle(self);
  if (!isKnown(algorithm)) return RAV_UNSUPPORTED;
  const Algorithm& chosen = kAlgorithms[algorithm];
  self->externalBuffer = buffer != nullptr;
  self->workBuffer =
      buffer ? static_cast<uint8_t*>(buffer) : allocate<uint8_t>(self->env, chosen.bufferSize);
  if (!self->workBuffer) return RAV_OUT_OF_MEMORY;
  std::memset(self->workBuffer, 0, chosen.bufferSize);
  // Must be set before the reset below, which copies the state from here.
  self->initialValues = chosen.initialValues;
  self->reset = chosen.reset;
  self->update = chosen.update;
  self->digest = chosen.finish;
  return self->reset(self);
}

RavStatus MessageDigest_recycle(MessageDigest* self) {
  if (!self->externalBuffer) release(self->env, self->workBuffer);
  return construct_MessageDigest(self, self->env);
}

// Unlike MessageDigest_recycle this also forgets the Env, so the object must be constructed again
// before another init.
RavStatus destruct_MessageDigest(MessageDigest* self) {
  MessageDigest_recycle(self);
  *self = {};
  return RAV_OK;
}

RavStatus MessageDigest_getDigest(Env* env, void* buffer, int32_t algorithm, void* out,
                                  int32_t outLength, const void* data, uint32_t length) {
  MessageDigest self;
  construct_MessageDigest(&self, env);
  // Returning early leaks nothing, as a failed init leaves no buffer behind.
  RETURN_IF_FAILED(MessageDigest_init(&self, buffer, algorithm));
  self.digest(&self, out, outLength, data, length);
  return destruct_MessageDigest(&self);
}

// `out` needs room for 16 bytes, the whole state.
RavStatus MessageDigest_MD5_128(void* out, const void* data, uint32_t length) {
  return digestOnStack<Md5>(RAV_DIGEST_MD5, out, data, length);
}

// `out` needs room for 20 bytes, the whole state.
RavStatus MessageDigest_SHA1_160(void* out, const void* data, uint32_t length) {
  return digestOnStack<Sha1>(RAV_DIGEST_SHA1, out, data, length);
}
