// The loops are unrolled so that the working variables and the schedule rotate without being moved.
#include "foundation/digest/algorithms.h"

namespace qf::digest {
namespace {

/// floor(2^32 * |sin(i + 1)|)
constexpr uint32_t kMd5Addends[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391};

// One row for each 16 steps, and the step modulo 4 picks the column: step 17 is in row 1, column
// 1, and rotates by 9.
constexpr int kMd5Rotations[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr uint32_t kSha1Addends[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};

/// The fractions of the cube roots of the first primes. SHA-256 takes the upper halves.
constexpr uint64_t kSha2Addends[80] = {
    0x428A2F98D728AE22, 0x7137449123EF65CD, 0xB5C0FBCFEC4D3B2F, 0xE9B5DBA58189DBBC,
    0x3956C25BF348B538, 0x59F111F1B605D019, 0x923F82A4AF194F9B, 0xAB1C5ED5DA6D8118,
    0xD807AA98A3030242, 0x12835B0145706FBE, 0x243185BE4EE4B28C, 0x550C7DC3D5FFB4E2,
    0x72BE5D74F27B896F, 0x80DEB1FE3B1696B1, 0x9BDC06A725C71235, 0xC19BF174CF692694,
    0xE49B69C19EF14AD2, 0xEFBE4786384F25E3, 0x0FC19DC68B8CD5B5, 0x240CA1CC77AC9C65,
    0x2DE92C6F592B0275, 0x4A7484AA6EA6E483, 0x5CB0A9DCBD41FBD4, 0x76F988DA831153B5,
    0x983E5152EE66DFAB, 0xA831C66D2DB43210, 0xB00327C898FB213F, 0xBF597FC7BEEF0EE4,
    0xC6E00BF33DA88FC2, 0xD5A79147930AA725, 0x06CA6351E003826F, 0x142929670A0E6E70,
    0x27B70A8546D22FFC, 0x2E1B21385C26C926, 0x4D2C6DFC5AC42AED, 0x53380D139D95B3DF,
    0x650A73548BAF63DE, 0x766A0ABB3C77B2A8, 0x81C2C92E47EDAEE6, 0x92722C851482353B,
    0xA2BFE8A14CF10364, 0xA81A664BBC423001, 0xC24B8B70D0F89791, 0xC76C51A30654BE30,
    0xD192E819D6EF5218, 0xD69906245565A910, 0xF40E35855771202A, 0x106AA07032BBD1B8,
    0x19A4C116B8D2D0C8, 0x1E376C085141AB53, 0x2748774CDF8EEB99, 0x34B0BCB5E19B48A8,
    0x391C0CB3C5C95A63, 0x4ED8AA4AE3418ACB, 0x5B9CCA4F7763E373, 0x682E6FF3D6B2B8A3,
    0x748F82EE5DEFB2FC, 0x78A5636F43172F60, 0x84C87814A1F0AB72, 0x8CC702081A6439EC,
    0x90BEFFFA23631E28, 0xA4506CEBDE82BDE9, 0xBEF9A3F7B2C67915, 0xC67178F2E372532B,
    0xCA273ECEEA26619C, 0xD186B8C721C0C207, 0xEADA7DD6CDE0EB1E, 0xF57D4F7FEE6ED178,
    0x06F067AA72176FBA, 0x0A637DC5A2C898A6, 0x113F9804BEF90DAE, 0x1B710B35131C471B,
    0x28DB77F523047D84, 0x32CAAB7B40C72493, 0x3C9EBE0A15C9BEBC, 0x431D67C49C100D4C,
    0x4CC5D4BECB3E42B6, 0x597F299CFC657E2A, 0x5FCB6FAB3AD6FAEC, 0x6C44198C4A475817};

/// Three rotations to the right; in the schedule the last is a shift.
using Amounts = std::array<int, 3>;

// What sets the 32-bit and the 64-bit variants apart besides the word size. In mixSha2, `sum0`
// acts on a and `sum1` on e, while `sigma0` acts on the schedule word 15 back and `sigma1` on the
// one 2 back.
struct Sha2Shape {
  int rounds;
  Amounts sum0, sum1, sigma0, sigma1;
};

constexpr Sha2Shape kSha256Shape = {64, {2, 13, 22}, {6, 11, 25}, {7, 18, 3}, {17, 19, 10}};
constexpr Sha2Shape kSha512Shape = {80, {28, 34, 39}, {14, 18, 41}, {1, 8, 7}, {19, 61, 6}};

// Takes each bit from `ifSet` where `selector` has a one and from `ifClear` elsewhere, without a
// branch. With 1100, 1010 and 0110 the masked part is 1100, and the last exclusive or gives 1010.
template <class Word>
Word choose(Word selector, Word ifSet, Word ifClear) {
  return ifClear ^ (selector & (ifSet ^ ifClear));
}

// A bit is set where at least two of the three have it: 1100, 1010 and 0110 give 1110.
template <class Word>
Word majority(Word a, Word b, Word c) {
  return (a & b) | (c & (a | b));
}

template <class Word>
Word sum(Word word, const Amounts& by) {
  return std::rotr(word, by[0]) ^ std::rotr(word, by[1]) ^ std::rotr(word, by[2]);
}

template <class Word>
Word sigma(Word word, const Amounts& by) {
  // The shift binds tighter than the exclusive or, so it applies to the last term alone.
  return std::rotr(word, by[0]) ^ std::rotr(word, by[1]) ^ word >> by[2];
}

/// `recent` holds the last 16 words of the schedule, word t at t modulo 16.
template <const Sha2Shape& kShape, class Word>
std::array<Word, 8> mixSha2(std::array<Word, 8> state, std::array<Word, 16>& recent) {
  for (int first = 0; first < kShape.rounds; first += 16) {
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
      if (first > 0) {
        // Slot i still holds word t - 16, so adding in place gives word t. The other slots are the
        // words 15, 7 and 2 back. They must be filled in rising order: at i = 2 the word 2 back is
        // slot 0, renewed earlier in this same pass.
        recent[i] += sigma(recent[(i + 1) % 16], kShape.sigma0) + recent[(i + 9) % 16] +
                     sigma(recent[(i + 14) % 16], kShape.sigma1);
      }
      // A 32-bit word shifts by 64 - 32 = 32 and keeps the upper half, 0x428A2F98 for the first
      // entry; a 64-bit word shifts by 0.
      const auto addend = static_cast<Word>(kSha2Addends[first + i] >> (64 - 8 * sizeof(Word)));
      // Copies, not references, since the assignment to `state` below needs the old values while
      // it replaces them.
      const auto [a, b, c, d, e, f, g, h] = state;
      const Word mixed = h + sum(e, kShape.sum1) + choose(e, f, g) + addend + recent[i];
      state = {mixed + sum(a, kShape.sum0) + majority(a, b, c), a, b, c, d + mixed, e, f, g};
    }
  }
  return state;
}

}  // namespace

Md5::State Md5::mix(State state, Block block) {
#pragma GCC unroll 64
  for (int step = 0; step < 64; ++step) {
    const int round = step / 16;
    const auto [a, b, c, d] = state;
    const Word blends[] = {choose(b, c, d), choose(d, b, c), b ^ c ^ d, c ^ (b | ~d)};
    // Which block word the step uses, before wrapping at 16. Step 17 takes 5 * 17 + 1 = 86, which
    // is word 6; step 32 takes 3 * 32 + 5 = 101, which is word 5.
    const int positions[] = {step, 5 * step + 1, 3 * step + 5, 7 * step};
    const Word mixed = a + blends[round] + kMd5Addends[step] + block[positions[round] % 16];
    // One word is new in each step and the other three move on a place, so four steps replace the
    // whole state.
    state = {d, b + std::rotl(mixed, kMd5Rotations[round][step % 4]), b, c};
  }
  return state;
}

Sha1::State Sha1::mix(State state, Block block) {
#pragma GCC unroll 80
  for (int step = 0; step < 80; ++step) {
    const int round = step / 20;
    // Refers to this function's own copy of the block, which serves as a window on the last 16
    // schedule words; the caller's block stays as it was.
    Word& word = block[step % 16];
    if (step >= 16) {
      // The offsets 2, 8 and 13 modulo 16 reach the words 14, 8 and 3 back, and `word` itself is
      // still the one 16 back.
      word = std::rotl(
          word ^ block[(step + 2) % 16] ^ block[(step + 8) % 16] ^ block[(step + 13) % 16], 1);
    }
    const auto [a, b, c, d, e] = state;
    const Word blend = round == 0 ? choose(b, c, d) : round == 2 ? majority(b, c, d) : b ^ c ^ d;
    state = {std::rotl(a, 5) + blend + e + kSha1Addends[round] + word, a, std::rotl(b, 30), c, d};
  }
  return state;
}

Sha256::State Sha256::mix(State state, Block block) { return mixSha2<kSha256Shape>(state, block); }
Sha512::State Sha512::mix(State state, Block block) { return mixSha2<kSha512Shape>(state, block); }

}  // namespace qf::digest
