// The public API as a host uses it. Free of GoogleTest, for the benchmarks' sake.
#pragma once

#include <algorithm>
#include <memory>

#include "quietframe/foundation/env.h"
#include "quietframe/image/record.h"
#include "quietframe/quietframe.h"

namespace qf::test {

inline ImageDataEx describe(const Image& image) {
  return {image.width,
          image.height,
          {image.plane[0], image.plane[1]},
          {image.pitch[0], image.pitch[1]}};
}

/// An instance in a buffer of exactly the queried size. It converts to the address of its handle.
class Instance {
 public:
  /// Frames below the least size are served too: initialize only looks at that size, start does
  /// not. The buffer is the instance's own unless `hostBuffer` is given.
  Instance(int width, int height, int frames, ImageFormat input, ImageFormat output,
           int workers = 3, uint8_t* hostBuffer = nullptr)
      : frames_(frames),
        size_(ravlen_Quietframe5_getBufferSize(width, height, frames,
                                               Image_getImageFormatStr(input),
                                               Image_getImageFormatStr(output))),
        buffer_(hostBuffer ? nullptr : new uint8_t[size_]) {
    ravlen_Quietframe5_initialize(&handle_, hostBuffer ? hostBuffer : buffer_.get(), size_,
                                  std::max(width, height < 640 ? 640 : 480), std::max(height, 480),
                                  frames);
    ravlen_Quietframe5_setInputImageFormat(&handle_, Image_getImageFormatStr(input));
    ravlen_Quietframe5_setOutputImageFormat(&handle_, Image_getImageFormatStr(output));
    ravlen_Quietframe5_setCoreSetting(&handle_, workers, 0);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
  ~Instance() { ravlen_Quietframe5_finalize(&handle_); }

  operator Quietframe5Handle*() { return &handle_; }
  int32_t bufferSize() const { return size_; }
  /// The first field of the context.
  const Env* arena() const { return reinterpret_cast<const Env*>(handle_); }

  RavStatus start(const Image& output) {
    const ImageDataEx data = describe(output);
    return ravlen_Quietframe5_startEx(&handle_, &data, frames_);
  }

  RavStatus add(const Image& frame) {
    const ImageDataEx data = describe(frame);
    return ravlen_Quietframe5_addImageEx(&handle_, &data);
  }

  /// Adds the frames and gets the result.
  template <class Frames>
  RavStatus merge(const Frames& frames) {
    for (const Image& frame : frames) {
      if (const RavStatus status = add(frame); status != RAV_OK) return status;
    }
    return ravlen_Quietframe5_getResult(&handle_);
  }

  /// -1 when there is none.
  int32_t mergeStatus(int index) {
    int32_t status = -1;
    ravlen_Quietframe5_getMergeStatus(&handle_, &status, index);
    return status;
  }

  /// Every step that is off by default.
  void switchAllFiltersOn() {
    ravlen_Quietframe5_setGamma(&handle_, 90);
    ravlen_Quietframe5_setContrastStrength(&handle_, 100);
    ravlen_Quietframe5_setChromaNoiseReductionIteration(&handle_, 3);
    ravlen_Quietframe5_setWeakUvNrIteration(&handle_, 1);
  }

 private:
  int frames_;
  int32_t size_;
  std::unique_ptr<uint8_t[]> buffer_;
  Quietframe5Handle handle_ = nullptr;
};

}  // namespace qf::test
