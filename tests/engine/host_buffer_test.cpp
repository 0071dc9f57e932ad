// Outputs and frames whose planes lie in the instance's own buffer, as a host that carves its
// buffer and its images from one block of memory may place them by mistake.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/api/context.h"
#include "tests/engine/burst_support.h"

namespace qf::test {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int64_t kLumaBytes = kWidth * kHeight;
/// Of an image whose chroma follows its luma, without padding.
constexpr int64_t kImageBytes = kLumaBytes * 3 / 2;
/// The calling thread alone, since waiting workers change the bytes of their locks in the arena.
constexpr int kWorkers = 1;

/// The instance's buffer with room for such an image on either side, in one allocation.
class HostMemory {
 public:
  explicit HostMemory(int32_t bufferSize) : memory_(kGap + bufferSize + kGap + kAlignment) {}

  // Moves 1 to 64 bytes forward to a multiple of 64, then past the front gap, itself a multiple of
  // 64. The extra kAlignment bytes in the constructor make up for that move, so a full gap remains
  // behind the buffer.
  uint8_t* buffer() {
    const auto start = reinterpret_cast<uintptr_t>(memory_.data());
    return memory_.data() + (kAlignment - start % kAlignment) + kGap;
  }

  // Offsets count from the buffer's first byte and may be negative: -kImageBytes places the image
  // in the front gap, ending right before the buffer.
  ImageDataEx imageAt(int64_t offset) {
    uint8_t* const luma = buffer() + offset;
    return {kWidth, kHeight, {luma, luma + kLumaBytes}, {kWidth, kWidth}};
  }

  /// Everything but the counts that a start keeps when it fails later on.
  std::vector<uint8_t> contents(const Quietframe5Context& context) const {
    // The copy includes both gaps, so a write just outside the buffer shows as well. The context
    // has to lie in this memory, since its counts are found by their distance from memory_.data().
    std::vector<uint8_t> bytes = memory_;
    for (const int32_t* count : {&context.numberOfImages, &context.numberOfMergeImages}) {
      std::memset(&bytes[reinterpret_cast<const uint8_t*>(count) - memory_.data()], 0,
                  sizeof *count);
    }
    return bytes;
  }

 private:
  static constexpr int64_t kAlignment = 64;
  // Rounded up to whole alignment units; the 28800 bytes of an image are exactly 450 of them.
  static constexpr int64_t kGap = (kImageBytes + kAlignment - 1) / kAlignment * kAlignment;
  std::vector<uint8_t> memory_;
};

/// Where an image of kImageBytes starts, from the buffer's first byte.
struct Placement {
  const char* where;
  // A function of the buffer's size, which is known only at run time.
  int64_t (*offset)(int64_t bufferSize);
  RavStatus expected;
};

// The limits are tested to the byte: an image starting at 1 - 28800 has its last chroma byte on
// the buffer's first byte and is refused, while one starting at -28800 ends just before it and is
// accepted.
constexpr Placement kPlacements[] = {
    {"at the start", [](int64_t) { return int64_t{0}; }, RAV_INVALID_ARGUMENT},
    {"in the middle", [](int64_t size) { return size / 2; }, RAV_INVALID_ARGUMENT},
    {"at the end", [](int64_t size) { return size - kImageBytes; }, RAV_INVALID_ARGUMENT},
    {"chroma over the first byte", [](int64_t) { return 1 - kImageBytes; }, RAV_INVALID_ARGUMENT},
    {"luma over the last byte", [](int64_t size) { return size - 1; }, RAV_INVALID_ARGUMENT},
    {"right before", [](int64_t) { return -kImageBytes; }, RAV_OK},
    {"right after", [](int64_t size) { return size; }, RAV_OK},
};

class HostBuffer : public testing::Test {
 protected:
  // The reference result comes from an instance that is given no host buffer. EXPECT is used
  // because ASSERT returns from its function, which a constructor does not allow.
  HostBuffer() {
    Instance fresh(kWidth, kHeight, 2, kYuv8, kYuv8, kWorkers);
    EXPECT_EQ(fresh.start(expected) | fresh.merge(burst.frames), RAV_OK);
  }

  static Quietframe5Context& contextOf(Instance& instance) {
    return **static_cast<Quietframe5Handle*>(instance);
  }

  const Burst burst{kWidth, kHeight, kYuv8, 2};
  TestImage expected{kWidth, kHeight, kYuv8};
  const int32_t bufferSize = ravlen_Quietframe5_getBufferSize(
      kWidth, kHeight, 2, "YUV420_SEMIPLANAR", "YUV420_SEMIPLANAR");
};

TEST_F(HostBuffer, AnOutputWithAByteInItIsRefusedBeforeAnythingIsWritten) {
  for (const Placement& placement : kPlacements) {
    SCOPED_TRACE(placement.where);
    HostMemory host(bufferSize);
    Instance instance(kWidth, kHeight, 2, kYuv8, kYuv8, kWorkers, host.buffer());
    const ImageDataEx output = host.imageAt(placement.offset(bufferSize));
    // Taken after the instance is set up, so that a difference can only come from the refused
    // start.
    const std::vector<uint8_t> before = host.contents(contextOf(instance));
    ASSERT_EQ(ravlen_Quietframe5_startEx(instance, &output, 2), placement.expected);
    if (placement.expected == RAV_OK) {
      ASSERT_EQ(instance.merge(burst.frames), RAV_OK);
      Image result{};
      const ImagePlanes2 planes{{output.plane[0], output.plane[1]},
                                {output.pitch[0], output.pitch[1]}};
      ASSERT_EQ(Image_initWithPitch(&result, kWidth, kHeight, &planes, kYuv8), RAV_OK);
      EXPECT_TRUE(sameImages(result, expected));
      continue;
    }
    EXPECT_TRUE(host.contents(contextOf(instance)) == before);
    TestImage result(kWidth, kHeight, kYuv8);
    // A refused start has to leave the instance usable: the same one now merges into a separate
    // output and must give the reference result.
    ASSERT_EQ(instance.start(result) | instance.merge(burst.frames), RAV_OK);
    EXPECT_TRUE(sameImages(result, expected));
  }
}

TEST_F(HostBuffer, AFrameWithAByteInItIsRefusedBeforeAnythingIsWritten) {
  for (const Placement& placement : kPlacements) {
    SCOPED_TRACE(placement.where);
    HostMemory host(bufferSize);
    Instance instance(kWidth, kHeight, 2, kYuv8, kYuv8, kWorkers, host.buffer());
    TestImage result(kWidth, kHeight, kYuv8);
    ASSERT_EQ(instance.start(result) | instance.add(burst.frames[0]), RAV_OK);
    const ImageDataEx frame = host.imageAt(placement.offset(bufferSize));
    // Only accepted placements are filled, since writing a frame into the buffer would overwrite
    // the instance's state. This comes before the snapshot, which covers the gaps too.
    if (placement.expected == RAV_OK) {
      const TestImage& source = burst.frames[1];
      for (int k = 0; k < 2; ++k) {
        for (int y = 0; y < source.rows(k); ++y) {
          std::memcpy(static_cast<uint8_t*>(frame.plane[k]) + y * kWidth, &source.at(0, y, k),
                      kWidth);
        }
      }
    }
    const std::vector<uint8_t> before = host.contents(contextOf(instance));
    // One frame has already been added by now, so a refusal has to spare the output image as well
    // as the buffer.
    const TestImage untouched(result);
    ASSERT_EQ(ravlen_Quietframe5_addImageEx(instance, &frame), placement.expected);
    if (placement.expected != RAV_OK) {
      EXPECT_TRUE(host.contents(contextOf(instance)) == before);
      EXPECT_TRUE(sameImages(result, untouched));
      // The burst goes on with the same frame from ordinary memory, and the result has to be as if
      // the refused call had never been made.
      ASSERT_EQ(instance.add(burst.frames[1]), RAV_OK);
    }
    ASSERT_EQ(ravlen_Quietframe5_getResult(instance), RAV_OK);
    EXPECT_TRUE(sameImages(result, expected));
  }
}

}  // namespace
}  // namespace qf::test
