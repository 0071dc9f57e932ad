// Images that fail the test when anything writes outside their samples.
#pragma once

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "kernels/plane.h"
#include "quietframe/image/record.h"
#include "tests/support/random.h"

namespace qf::test {

/// An external image that fails the test when anything writes outside its samples. Each plane is a
/// buffer of its own with padded rows, and ends with its last sample, so that the address sanitizer
/// also sees reads beyond it. Samples start out as kFill. `&image` is an Image*.
class TestImage : public Image {
 public:
  static constexpr uint8_t kFill = 0xEE;

  /// `padding` is the bytes after each row; keep it a multiple of the sample size.
  TestImage(int width, int height, ImageFormat format, int padding = 12);
  TestImage(const TestImage& other);
  TestImage& operator=(const TestImage&) = delete;
  ~TestImage();

  /// Random bytes; with `max`, random 16-bit words up to it.
  static TestImage random(int width, int height, ImageFormat format, Random& random, int max = 0);

  int planeCount() const;
  int rowBytes(int index = 0) const { return rowBytes_[index]; }
  int rows(int index = 0) const { return rows_[index]; }

  /// All samples of a plane. Here the width counts samples, not pixels.
  template <class Sample>
  Plane<Sample> samples(int index = 0) const {
    return planeOf<Sample>(*this, index, rowBytes(index) / int{sizeof(Sample)}, rows(index));
  }

  /// Sample `x` of row `y`.
  template <class Sample = uint8_t>
  Sample& at(int x, int y, int index = 0) const {
    return samples<Sample>(index).row(y)[x];
  }

  /// Sets every sample of a plane to `valueAt(x, y)`.
  template <class Sample = uint8_t, class ValueAt>
  void generate(ValueAt valueAt, int index = 0) {
    const Plane<Sample> all = samples<Sample>(index);
    for (int y = 0; y < all.height; ++y) {
      for (int x = 0; x < all.width; ++x) all.row(y)[x] = static_cast<Sample>(valueAt(x, y));
    }
  }

  template <class Sample = uint8_t>
  void fill(std::type_identity_t<Sample> value, int index = 0) {
    generate<Sample>([=](int, int) { return value; }, index);
  }

 private:
  int padding_;
  std::array<int, 3> rowBytes_{};
  std::array<int, 3> rows_{};
  std::array<std::vector<uint8_t>, 3> buffers_;
};

/// Compares size, format and every sample, and names the first byte that differs.
testing::AssertionResult sameImages(const Image& actual, const Image& expected);

/// A hash of all samples, for pinning the targets to each other.
uint32_t checksum(const Image& image);

}  // namespace qf::test
