// An output that lies over the frames' memory, with the frames in read-only pages: a write into
// them stops the test.
#include <sys/mman.h>
#include <unistd.h>

#include <span>

#include <gtest/gtest.h>

#include "image/formats.h"
#include "quietframe/image.h"
#include "tests/engine/burst_support.h"

namespace qf::test {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
/// What the rows of frame 1 have beyond their samples.
constexpr int kPadding = 64;
constexpr int kLuma = 0;
constexpr int kChroma = 1;

int64_t spanOf(ImageFormat format, int plane, int width, int height, int pitch) {
  const PlaneLayout layout = layoutOf(format).planes[plane];
  return int64_t{pitch} * (layout.rows(height) - 1) + layout.rowBytes(width);
}

/// The frames of a burst in read-only pages of one mapping, each plane between writable gaps that
/// hold several of the largest output planes. The planes of frame 0 end where a page ends and those
/// of frame 1 begin where one begins, so that an output may touch either side of a frame.
class ReadOnlyFrames {
 public:
  /// `pitches` are those of each frame, for its luma and chroma alike.
  ReadOnlyFrames(const Burst& burst, std::array<int, 2> pitches) {
    const int64_t page = sysconf(_SC_PAGESIZE);
    const auto pagesFor = [&](int64_t bytes) { return (bytes + page - 1) / page * page; };
    const int64_t gap = pagesFor(16 * int64_t{burst.width} * burst.height);
    struct Block {
      int64_t start, bytes, planeOffset;
    };
    std::vector<Block> blocks;
    int64_t size = gap;
    for (int i = 0; i < 2; ++i) {
      for (int k = 0; k < 2; ++k) {
        const int64_t span = spanOf(burst.format, k, burst.width, burst.height, pitches[i]);
        blocks.push_back({size, pagesFor(span), i == 0 ? pagesFor(span) - span : 0});
        size += blocks.back().bytes + gap;
      }
    }
    void* const mapping =
        mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(mapping, MAP_FAILED);
    mapping_ = {static_cast<uint8_t*>(mapping), static_cast<size_t>(size)};

    for (int i = 0; i < 2; ++i) {
      const TestImage& source = burst.frames[i];
      Image& frame = frames_[i];
      frame = {burst.width, burst.height, burst.format, 1, {}, {}, nullptr};
      for (int k = 0; k < 2; ++k) {
        const Block& block = blocks[2 * i + k];
        frame.plane[k] = mapping_.data() + block.start + block.planeOffset;
        frame.pitch[k] = pitches[i];
        for (int y = 0; y < source.rows(k); ++y) {
          std::copy_n(&source.at(0, y, k), source.rowBytes(k), frame.plane[k] + y * pitches[i]);
        }
        mprotect(mapping_.data() + block.start, block.bytes, PROT_READ);
      }
    }
  }
  ReadOnlyFrames(const ReadOnlyFrames&) = delete;
  ReadOnlyFrames& operator=(const ReadOnlyFrames&) = delete;
  ~ReadOnlyFrames() { munmap(mapping_.data(), mapping_.size()); }

  const std::array<Image, 2>& frames() const { return frames_; }
  uint8_t* begin(int frame, int plane) const { return frames_[frame].plane[plane]; }
  uint8_t* end(int frame, int plane) const {
    const Image& image = frames_[frame];
    return image.plane[plane] +
           spanOf(image.format, plane, image.width, image.height, image.pitch[plane]);
  }

 private:
  std::span<uint8_t> mapping_;
  std::array<Image, 2> frames_{};
};

/// Where a case puts the output's planes, with the planes of `apart` for a plane that lies away
/// from the frames.
struct Placement {
  const ReadOnlyFrames& host;
  const TestImage& apart;

  int rowBytes() const { return apart.rowBytes(); }
  /// The bytes of an output plane with this pitch.
  int64_t span(int plane, int pitch) const {
    return spanOf(apart.format, plane, apart.width, apart.height, pitch);
  }
  /// Planes left null are those of `apart`. Pitches are the rows' bytes, unless given.
  ImageDataEx output(uint8_t* luma, uint8_t* chroma, int chromaPitch = 0) const {
    return {apart.width,
            apart.height,
            {luma ? luma : apart.plane[0], chroma ? chroma : apart.plane[1]},
            {apart.rowBytes(0), chromaPitch ? chromaPitch : apart.rowBytes(1)}};
  }
};

TEST(OutputOverFrames, AnyByteInAFramesPlanesIsRefusedAndTouchingIsNot) {
  const Burst bursts[] = {{kWidth, kHeight, kYuv8, 2}, {kWidth, kHeight, kYuv10, 2}};
  constexpr ImageFormat kYuv16 = RAV_FORMAT_YUV16B420_SEMIPLANAR;
  struct Case {
    const char* what;
    ImageFormat input, output;
    ImageDataEx (*place)(const Placement&);
    RavStatus expected;
  };
  const Case cases[] = {
      {"luma is a frame's luma", kYuv8, kYuv8,
       [](const Placement& at) { return at.output(at.host.begin(0, kLuma), nullptr); },
       RAV_INVALID_ARGUMENT},
      {"chroma is a frame's chroma", kYuv8, kYuv8,
       [](const Placement& at) { return at.output(nullptr, at.host.begin(0, kChroma)); },
       RAV_INVALID_ARGUMENT},
      {"luma inside a frame's luma", kYuv8, kYuv8,
       [](const Placement& at) {
         return at.output(at.host.begin(0, kLuma) + 8 * at.rowBytes() + 16, nullptr);
       },
       RAV_INVALID_ARGUMENT},
      {"luma over the last byte of a frame's chroma", kYuv8, kYuv8,
       [](const Placement& at) { return at.output(at.host.end(0, kChroma) - 1, nullptr); },
       RAV_INVALID_ARGUMENT},
      {"chroma inside the luma of frame 1", kYuv8, kYuv8,
       [](const Placement& at) {
         return at.output(nullptr, at.host.begin(1, kLuma) + 30 * (at.rowBytes() + kPadding));
       },
       RAV_INVALID_ARGUMENT},
      {"chroma past width x height bytes of a frame's luma, within its pitch", kYuv8, kYuv8,
       [](const Placement& at) {
         return at.output(nullptr, at.host.begin(1, kLuma) + kHeight * at.rowBytes());
       },
       RAV_INVALID_ARGUMENT},
      {"chroma whose wide pitch takes its last byte onto a frame's first", kYuv8, kYuv8,
       [](const Placement& at) {
         const int pitch = 2 * at.rowBytes();
         return at.output(nullptr, at.host.begin(1, kLuma) - at.span(kChroma, pitch) + 1, pitch);
       },
       RAV_INVALID_ARGUMENT},
      {"16-bit chroma is a frame's chroma", kYuv8, kYuv16,
       [](const Placement& at) { return at.output(nullptr, at.host.begin(1, kChroma)); },
       RAV_INVALID_ARGUMENT},
      {"8-bit luma inside the chroma of a 10-bit frame", kYuv10, kYuv8,
       [](const Placement& at) {
         return at.output(at.host.begin(1, kChroma) + 2 * at.rowBytes(), nullptr);
       },
       RAV_INVALID_ARGUMENT},
      {"10-bit chroma over the last word of a frame's luma", kYuv10, kYuv10,
       [](const Placement& at) { return at.output(nullptr, at.host.end(0, kLuma) - 2); },
       RAV_INVALID_ARGUMENT},
      {"luma right after a frame's chroma, chroma right before a frame's luma", kYuv8, kYuv8,
       [](const Placement& at) {
         return at.output(at.host.end(0, kChroma),
                          at.host.begin(1, kLuma) - at.span(kChroma, at.rowBytes()));
       },
       RAV_OK},
      {"16-bit luma right after a frame's luma", kYuv8, kYuv16,
       [](const Placement& at) { return at.output(at.host.end(0, kLuma), nullptr); }, RAV_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Burst& burst = bursts[c.input == kYuv8 ? 0 : 1];
    const int rowBytes = burst.frames[0].rowBytes();
    const ReadOnlyFrames host(burst, {rowBytes, rowBytes + kPadding});
    const TestImage apart(kWidth, kHeight, c.output, 0);
    const ImageDataEx output = c.place({host, apart});
    Instance instance(kWidth, kHeight, 2, c.input, c.output);
    ASSERT_EQ(ravlen_Quietframe5_startEx(instance, &output, 2), RAV_OK);
    ASSERT_EQ(instance.merge(host.frames()), c.expected);
    if (c.expected != RAV_OK) continue;

    TestImage expected(kWidth, kHeight, c.output);
    Instance plain(kWidth, kHeight, 2, c.input, c.output);
    ASSERT_EQ(plain.start(expected) | plain.merge(burst.frames), RAV_OK);
    Image result{};
    const ImagePlanes2 planes{{output.plane[0], output.plane[1]},
                              {output.pitch[0], output.pitch[1]}};
    ASSERT_EQ(Image_initWithPitch(&result, kWidth, kHeight, &planes, c.output), RAV_OK);
    EXPECT_TRUE(sameImages(result, expected));
  }
}

TEST(OutputOverFrames, TheEngineRefusesItUnlessFramesMayBeWritten) {
  const Burst burst(kWidth, kHeight, kYuv8, 2);
  const ReadOnlyFrames host(burst, {kWidth, kWidth + kPadding});
  TestImage apart(kWidth, kHeight, kYuv8, 0);
  Image output = apart;
  output.plane[1] = host.end(1, kChroma) - 1;
  TestEngine engine;
  ASSERT_EQ(Qframe5_init(&engine, kWidth, kHeight, 2, kYuv8, nullptr) |
                Qframe5_setOutput(&engine, &output),
            RAV_OK);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(Qframe5_setImage(&engine, &host.frames()[i], i), RAV_OK);
  int32_t order[2] = {};
  ASSERT_EQ(Qframe5_evaluateSharpness(&engine) |
                Qframe5_getRecommendedOrder(&engine, order, nullptr) |
                Qframe5_solve(&engine, order[0]),
            RAV_OK);
  EXPECT_EQ(Qframe5_merge(&engine, host.frames().data(), order, 2), RAV_INVALID_ARGUMENT);
}

TEST(OutputOverFrames, APackedFramesBufferIsFreeOnceAdded) {
  const Burst burst(kWidth, kHeight, kYuv10, 2);
  std::deque<TestImage> packed;
  for (const TestImage& frame : burst.frames) {
    packed.emplace_back(kWidth, kHeight, RAV_FORMAT_YUV10B_PACKED_LE_420S, 0);
    ASSERT_EQ(Image_conv_toYuv10bPacked420Semiplanar(&packed.back(), &frame), RAV_OK);
  }
  const auto merge = [&](const Image& output) {
    Instance instance(kWidth, kHeight, 2, RAV_FORMAT_YUV10B_PACKED_LE_420S, kYuv8);
    EXPECT_EQ(instance.start(output) | instance.merge(packed), RAV_OK);
  };
  TestImage expected(kWidth, kHeight, kYuv8);
  merge(expected);
  // The 8-bit rows are shorter than the packed ones.
  Image overFrame = packed[1];
  overFrame.format = kYuv8;
  merge(overFrame);
  EXPECT_TRUE(sameImages(overFrame, expected));
}

TEST(OutputOverFrames, TheGlueRefusesItToo) {
  const Burst burst(640, 480, kYuv8, 2);
  const ReadOnlyFrames host(burst, {640, 640});
  const TestImage apart(640, 480, kYuv8, 0);
  LinkParameters block{};
  block.width = 640;
  block.height = 480;
  block.pitch = 640;
  block.numberOfImages = block.numberOfMergeImages = 2;
  void* lumas[] = {host.begin(0, kLuma), host.begin(1, kLuma)};
  void* chromas[] = {host.begin(0, kChroma), host.begin(1, kChroma)};
  testing::internal::CaptureStdout();
  EXPECT_EQ(LINK_ravlen_duskmere_processing(lumas, chromas, apart.plane[0],
                                            host.begin(1, kChroma) + 640 * 100, &block),
            RAV_INVALID_ARGUMENT);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "LINK_ravlen_duskmere_getResult -2147483647\n"
            "LINK_ravlen_duskmere_finalize -2147483647\n");
}

}  // namespace
}  // namespace qf::test
