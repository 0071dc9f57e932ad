// The 32-bit words of the packed 10-bit formats.
#pragma once

#include <cstdint>

namespace qf {

constexpr int kMax10Bit = 1023;
constexpr int kSamplesPerWord = 3;

/// The samples are not masked.
constexpr uint32_t packSamples(uint32_t first, uint32_t second, uint32_t third) {
  return first | second << 10 | third << 20;
}

constexpr int sampleOfWord(uint32_t word, int index) {
  return static_cast<int>(word >> (10 * index) & kMax10Bit);
}

/// A pixel of RGB10B_PACKED_LE_XBGR.
constexpr uint32_t packXbgr(uint32_t r, uint32_t g, uint32_t b) {
  return packSamples(b, g, r) << 2;
}

}  // namespace qf
