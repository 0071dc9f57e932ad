// One row of a 3x3 rank filter.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kernels/filter3x3.h"

namespace qf {

/// The unfiltered rows around the one to be written, which must be none of them.
struct ThreeRows {
  const uint8_t* above;
  const uint8_t* centre;
  const uint8_t* below;
};

/// Writes `width` pixels. The first and the last column repeat beyond the row.
using RowFilter3x3 = void (*)(uint8_t* out, const ThreeRows& rows, int width);

enum class Pixels3x3 { kUint8, kRgb888, kUint16, kInt32, kFloat };

/// The pixels of one sample of this type.
template <class Sample>
constexpr Pixels3x3 kPixelsOf = std::is_same_v<Sample, uint16_t>  ? Pixels3x3::kUint16
                                : std::is_same_v<Sample, int32_t> ? Pixels3x3::kInt32
                                : std::is_same_v<Sample, float>   ? Pixels3x3::kFloat
                                                                  : Pixels3x3::kUint8;

RowFilter3x3 rowFilter3x3(Rank3x3 rank, Pixels3x3 pixels);

}  // namespace qf
