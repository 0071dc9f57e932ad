// The rules that take a sample to another depth, on vectors of 16-bit lanes. Those that end in
// eight bits also map single samples.
#pragma once

#include "foundation/math/integer.h"
#include "kernels/simd.h"

namespace qf {

template <int kBits>
struct Widen {
  template <class V>
  static HWY_INLINE V lanes(V v) {
    return hn::ShiftLeft<kBits>(v);
  }
};

template <int kBits>
struct Truncate {
  template <class V>
  static HWY_INLINE V lanes(V v) {
    return hn::ShiftRight<kBits>(v);
  }
  static uint8_t toByte(uint32_t sample) { return static_cast<uint8_t>(sample >> kBits); }
};

/// To nearest. The lanes saturate at sixteen bits, and again when they are stored as bytes.
template <int kBits>
struct Round {
  template <class V>
  static HWY_INLINE V lanes(V v) {
    return hn::ShiftRight<kBits>(hn::SaturatedAdd(v, hn::Set(hn::DFromV<V>(), 1 << (kBits - 1))));
  }
  static uint8_t toByte(uint32_t sample) { return saturate<uint8_t>(roundingShift<kBits>(sample)); }
};

struct SameDepth {
  template <class V>
  static HWY_INLINE V lanes(V v) {
    return v;
  }
  static uint8_t toByte(uint32_t sample) { return static_cast<uint8_t>(sample); }
};

}  // namespace qf
