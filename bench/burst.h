// A burst of noisy frames with hand shake, and a started instance for them. Free of Google
// Benchmark and OpenCV, so that the instruction count builds it for every target.
#pragma once

#include <array>
#include <deque>
#include <vector>

#include "engine/api/context.h"
#include "tests/engine/instance.h"
#include "tests/support/scene.h"

namespace qf::bench {

constexpr int kBurstWidth = 4000;
constexpr int kBurstHeight = 3000;

class Burst {
 public:
  /// A `processorMask` other than 0 holds the workers to those processors.
  Burst(int workers, ImageFormat format, bool allFilters = false, int count = 6,
        int width = kBurstWidth, int height = kBurstHeight, uint32_t processorMask = 0)
      : instance_(width, height, count, format, format, workers) {
    if (processorMask) ravlen_Quietframe5_setCoreSetting(instance_, workers, processorMask);
    const test::Scene scene(width, height);
    test::Random random;
    for (int i = 0; i <= count; ++i) {
      Image& image = i < count ? frames_.emplace_back() : output_;
      Image_init(&image, width, height, planesFor(width, height, format).data(), format);
      if (i < count) {
        scene.render(image, {.motion = test::handShake(random, width, height, width / 200.0),
                             .noise = 6,
                             .noiseSeed = i + 1u});
      }
    }
    if (allFilters) instance_.switchAllFiltersOn();
    instance_.start(output_);
  }

  /// Fails unless every frame was merged: a burst that skips frames would be quick for nothing.
  Status merge() {
    RETURN_IF_FAILED(ravlen_Quietframe5_reset(instance_) | instance_.merge(frames_));
    return context().engine.numberOfMergedImages == std::ssize(frames_) ? RAV_OK : RAV_FAILED;
  }

  /// A frame's worth of memory for a stage to write into.
  Image spareFrame(ImageFormat format = RAV_FORMAT_YUV420_SEMIPLANAR) {
    Image image{};
    Image_init(&image, output_.width, output_.height,
               planesFor(output_.width, output_.height, format).data(), format);
    return image;
  }

  const std::vector<Image>& frames() const { return frames_; }
  const Image& output() const { return output_; }
  test::Instance& instance() { return instance_; }
  Quietframe5Context& context() { return **static_cast<Quietframe5Handle*>(instance_); }

 private:
  std::array<void*, 2> planesFor(int width, int height, ImageFormat format) {
    uint8_t* const luma =
        memory_.emplace_back(Image_getSize(width, height, format, RAV_SIZE_TOTAL)).data();
    return {luma, luma + Image_getSize(width, height, format, RAV_SIZE_BYTES0)};
  }

  std::deque<std::vector<uint8_t>> memory_;
  std::vector<Image> frames_;
  Image output_{};
  test::Instance instance_;
};

}  // namespace qf::bench
