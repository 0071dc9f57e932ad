// Bringing 8-bit images to a common brightness and contrast.
#pragma once

#include <span>

#include "kernels/plane.h"

namespace qf {

constexpr int kToneTableSize = 256;
using ToneTable = std::span<int32_t, kToneTableSize>;

struct Tone {
  int32_t mean;
  int32_t deviation;  ///< At least 1.
};

/// Of an image that is not empty. Every quotient is truncated.
Tone measureTone(Plane<const uint8_t> image);

/// The table that takes `tone` to mean 128 and deviation 64.
void makeToneTable(ToneTable table, Tone tone);

/// Maps an area of the size of `dst`. May work in place.
void applyToneTable(Plane<uint8_t> dst, Plane<const uint8_t> src, const int32_t* table);

}  // namespace qf
