// The weak chroma noise reduction's model: for each cell of 2 x 2 reduced pixels, a ridge
// regression of U and of V on (Y, U, V) over a window of cells. What varies less than the ridge
// weights is taken for noise and flattened; what varies more, or goes with the luma, is kept.
#pragma once

#include "foundation/memory/allocate.h"
#include "quietframe/engine/finishing.h"

namespace qf {

/// One chroma channel is predicted as perY * Y + perU * U + perV * V + offset, on the 8-bit scale.
enum ModelTerm { kPerY, kPerU, kPerV, kOffset, kTermsPerChannel };

/// A cell has the terms for U, then those for V.
constexpr int kModelTerms = 2 * kTermsPerChannel;

/// Fills `model` with the terms of each cell, averaged over its window, row by row. The images are
/// of one size: the luma, the chroma pairs, and the UINT8 factors on the weights, 32 for 1.
Status fitChromaModel(Qframe5& engine, ScopedBuffer<float>& model, const Image& luma,
                      const Image& chroma, const Image& reference,
                      const WeakUvNrSettings& settings);

}  // namespace qf
