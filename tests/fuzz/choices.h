// The fuzzer's input, read as a series of decisions.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <span>

namespace qf::fuzz {

/// Stops the process, which is what the fuzzer looks for.
inline void require(bool holds, const char* promise) {
  if (holds) return;
  std::fprintf(stderr, "Broken promise: %s\n", promise);
  std::abort();
}

/// Reads the fuzzer's input as a series of decisions. Past its end every byte is 0, and 0 always
/// stands for the plainest choice, so that a short input is an ordinary burst.
class Choices {
 public:
  explicit Choices(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint32_t bytes(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count && !bytes_.empty(); ++i, bytes_ = bytes_.subspan(1)) {
      value |= uint32_t{bytes_[0]} << 8 * i;
    }
    return value;
  }

  bool oneIn(uint32_t times) { return bytes(1) % times == times - 1; }

  /// Both ends can come up; they lie less than 65536 apart.
  int between(int low, int high) {
    return low + static_cast<int>(bytes(high - low < 256 ? 1 : 2) % (high - low + 1));
  }

  /// From -`limit` to `limit`.
  int around0(int limit) { return (between(0, 2 * limit) + limit) % (2 * limit + 1) - limit; }

  template <class Value>
  Value among(std::initializer_list<Value> values) {
    return values.begin()[between(0, static_cast<int>(values.size()) - 1)];
  }

  /// Any value, but mostly one from 0 to `usual`.
  int32_t integer(int usual) {
    switch (between(0, 7)) {
      case 5:
        return among({1, 2, -1, usual, usual + 1, 65535, 65536, 1 << 30, INT32_MAX, INT32_MIN});
      case 6:
        return static_cast<int16_t>(bytes(2));
      case 7:
        return static_cast<int32_t>(bytes(4));
      default:
        return between(0, usual);
    }
  }

  /// Likewise.
  template <class Real>
  Real real(Real usual) {
    using Limits = std::numeric_limits<Real>;
    switch (between(0, 7)) {
      case 5:
        return among<Real>({-0.0, -1, Limits::denorm_min(), Limits::min(), Limits::max(),
                            Limits::infinity(), -Limits::infinity(), Limits::quiet_NaN()});
      case 6:
        return static_cast<Real>(bytes(2));
      case 7:
        return std::bit_cast<float>(bytes(4));
      default:
        return usual * static_cast<Real>(between(0, 255)) / 255;
    }
  }

 private:
  std::span<const uint8_t> bytes_;
};

}  // namespace qf::fuzz
