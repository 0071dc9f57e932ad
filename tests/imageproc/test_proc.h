// ImageProc objects on every kind of executor, and samples of any format as numbers.
#pragma once

#include <bit>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "image/formats.h"
#include "quietframe/imageproc.h"
#include "tests/support/executors.h"
#include "tests/support/test_image.h"

namespace qf::test {

constexpr ImageFormat kU8 = RAV_FORMAT_UINT8;
constexpr ImageFormat kU16 = RAV_FORMAT_UINT16;
constexpr ImageFormat kI32 = RAV_FORMAT_INT32;
constexpr ImageFormat kFloat = RAV_FORMAT_FLOAT;
constexpr ImageFormat kYuv = RAV_FORMAT_YUV420_SEMIPLANAR;
constexpr ImageFormat kYvu = RAV_FORMAT_YVU420_SEMIPLANAR;
constexpr ImageFormat kRgb = RAV_FORMAT_RGB888;
constexpr ImageFormat kBgr = RAV_FORMAT_BGR888;

/// An object with an arena and an executor of its own. It converts to ImageProc*.
class TestProc {
 public:
  explicit TestProc(TestExecutor::Kind kind = TestExecutor::kNone, int capacity = 4)
      : executor_(kind, capacity) {
    construct_ImageProc(&proc_, arena_);
    ImageProc_setParallelExecutor(&proc_, executor_);
  }

  operator ImageProc*() { return &proc_; }
  TestArena& arena() { return arena_; }

 private:
  TestArena arena_{4 << 20};
  TestExecutor executor_;
  ImageProc proc_{};
};

/// Objects that must all give the same bytes: without an executor, on threads and on a Pel, with
/// fewer and with more tasks than an operation has bands.
class EveryExecutor {
 public:
  /// Runs `operation` with each of them on a copy of `before`.
  void expect(const Image& expected, const TestImage& before,
              const std::function<RavStatus(ImageProc*, Image*)>& operation) {
    for (TestProc& proc : procs_) {
      TestImage dst = before;
      EXPECT_EQ(operation(proc, &dst), RAV_OK) << "executor " << &proc - procs_;
      EXPECT_TRUE(sameImages(dst, expected)) << "executor " << &proc - procs_;
    }
  }

  /// The same on a blank image.
  void expect(const Image& expected,
              const std::function<RavStatus(ImageProc*, Image*)>& operation) {
    expect(expected, TestImage(expected.width, expected.height, expected.format, 20), operation);
  }

 private:
  TestProc procs_[4] = {TestProc(), TestProc(TestExecutor::kThreads, 1),
                        TestProc(TestExecutor::kThreads, 3), TestProc(TestExecutor::kOnPel, 20)};
};

inline bool isUntouched(const TestImage& image) {
  return sameImages(image, TestImage(image.width, image.height, image.format));
}

inline std::string nameOf(ImageFormat dst, ImageFormat src) {
  return std::string(Image_getImageFormatStr(dst)) + " from " + Image_getImageFormatStr(src);
}

/// Sample `x` of a row of plane 0. A double holds every sample type exactly.
inline double sampleAt(const TestImage& image, int x, int y) {
  if (image.format == kFloat) return image.at<float>(x, y);
  if (image.format == kI32) return image.at<int32_t>(x, y);
  return image.format == kU16 ? image.at<uint16_t>(x, y) : image.at(x, y);
}

/// Integer samples keep the low bits of `value`.
template <class Value>
void setSample(TestImage& image, int x, int y, Value value) {
  if (image.format == kFloat) {
    image.at<float>(x, y) = static_cast<float>(value);
  } else if (image.format == kI32) {
    image.at<int32_t>(x, y) = static_cast<int32_t>(static_cast<int64_t>(value));
  } else if (image.format == kU16) {
    image.at<uint16_t>(x, y) = static_cast<uint16_t>(static_cast<int64_t>(value));
  } else {
    image.at(x, y) = static_cast<uint8_t>(static_cast<int64_t>(value));
  }
}

/// Random samples; those of INT32 and FLOAT are of all magnitudes, and the floats are finite.
inline TestImage randomSamples(int width, int height, ImageFormat format, Random& random) {
  TestImage image = TestImage::random(width, height, format, random);
  const auto anyMagnitude = [&](int, int) {
    const auto bits = static_cast<int32_t>(random.next());
    return bits >> random.between(0, 30);
  };
  if (format == kI32) image.generate<int32_t>(anyMagnitude);
  if (format == kFloat) {
    image.generate<float>([&](int x, int y) { return anyMagnitude(x, y) / 7.0 + 0.01; });
  }
  return image;
}

/// A row of `width` equal samples.
inline TestImage flatRow(ImageFormat format, double value, int width = 67) {
  TestImage image(width, 1, format);
  for (int x = 0; x < width; ++x) setSample(image, x, 0, value);
  return image;
}

}  // namespace qf::test
