// Random numbers that are the same on every target.
#pragma once

#include <cstdint>

namespace qf::test {

/// Random numbers that are the same on every target, which the standard distributions are not.
class Random {
 public:
  explicit Random(uint64_t seed = 1) : state_(seed) {}

  uint32_t next() {
    state_ = state_ * 6364136223846793005 + 1442695040888963407;
    const uint64_t mixed = (state_ ^ (state_ >> 29)) * 0xBF58476D1CE4E5B9;
    return static_cast<uint32_t>(mixed >> 32);
  }

  /// Both ends can come up.
  int between(int low, int high) {
    return static_cast<int>(
        low + static_cast<int64_t>((next() * uint64_t(int64_t{high} - low + 1)) >> 32));
  }

  double real(double low, double high) { return low + (high - low) * (next() * 0x1p-32); }

  /// Roughly normal, with mean 0 and deviation 1.
  double normal() {
    const uint32_t bytes = next();
    const int sum =
        static_cast<int>((bytes & 255) + (bytes >> 8 & 255) + (bytes >> 16 & 255) + (bytes >> 24));
    return (sum - 510) / 147.8;
  }

 private:
  uint64_t state_;
};

}  // namespace qf::test
