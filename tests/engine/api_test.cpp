// The public API's checks, parameters and descriptors.
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/engine/burst_support.h"
#include "tests/support/held_thread.h"

namespace qf::test {
namespace {

TEST(Api, InitializeChecksItsSizes) {
  struct Case {
    int32_t size, width, height, maxImages;
    RavStatus expected;
  };
  // The smallest frame is 640 x 480 in either orientation, and one pixel less on a side is
  // refused. The number of images runs from 1 to 10. A buffer that is too small has a status of
  // its own, different from that of a bad argument.
  const Case cases[] = {
      {40000, 640, 480, 10, RAV_OK},
      {40000, 480, 640, 1, RAV_OK},
      {40000, 639, 480, 1, RAV_INVALID_ARGUMENT},
      {40000, 640, 479, 1, RAV_INVALID_ARGUMENT},
      {40000, 640, 480, 0, RAV_INVALID_ARGUMENT},
      {40000, 640, 480, 11, RAV_INVALID_ARGUMENT},
      {33703, 640, 480, 1, RAV_SYSTEM_ERROR},
      {33720, 640, 480, 1, RAV_SYSTEM_ERROR},
  };
  for (const auto [size, width, height, maxImages, expected] : cases) {
    std::vector<uint8_t> memory(size);
    Quietframe5Handle handle = nullptr;
    EXPECT_EQ(ravlen_Quietframe5_initialize(&handle, memory.data(), size, width, height, maxImages),
              expected);
    // A refused initialize leaves the handle null, and finalize then reports an invalid argument.
    // After a successful one, finalize must set the handle back to null.
    EXPECT_EQ(ravlen_Quietframe5_finalize(&handle),
              expected == RAV_OK ? RAV_OK : RAV_INVALID_ARGUMENT);
    EXPECT_EQ(handle, nullptr);
  }
}

TEST(Api, TheSizeQueryCountsCopiesAndRefusesTheImpossible) {
  const char* const k10 = "YUV10B420_SEMIPLANAR";
  const int32_t plain = ravlen_Quietframe5_getBufferSize(640, 480, 4, k10, k10);
  // A 10-bit 4:2:0 frame has one and a half samples per pixel at two bytes each, so three bytes
  // per pixel.
  constexpr int kFrameBytes = 640 * 480 * 3;
  // An output in another format costs one extra image, which is still in the 10-bit input format
  // and so has three bytes per pixel.
  EXPECT_EQ(ravlen_Quietframe5_getBufferSize(640, 480, 4, k10, "YUV420_SEMIPLANAR"),
            plain + kFrameBytes);
  // Packed input is unpacked into copies, one for each of the four frames.
  EXPECT_EQ(ravlen_Quietframe5_getBufferSize(640, 480, 4, "YUV10B_PACKED_LE_420S", k10),
            plain + 4 * kFrameBytes);
  EXPECT_GT(ravlen_Quietframe5_getBufferSize(640, 480, 4, "nonsense", "nonsense"), 0);
  // The large sizes also test the width of the arithmetic: 65536 x 65536 is 2^32 pixels, which
  // would wrap to 0 in 32 bits and then look small.
  for (const auto& [width, height, frames] : {std::array{0, 480, 1},
                                              {640, 480, 11},
                                              {16000, 12000, 10},
                                              {30000, 30000, 1},
                                              {INT32_MAX, 1, 1},
                                              {65536, 65536, 1}}) {
    EXPECT_EQ(ravlen_Quietframe5_getBufferSize(width, height, frames, k10, k10), -1) << width;
  }
}

TEST(Api, TheSizeQueryGivesMinusOneOnlyForWhatItCannotSize) {
  const char* const k8 = "YUV420_SEMIPLANAR";
  struct Case {
    int32_t width, height, frames;
    const char *input, *output;
    bool sized;
  };
  // Names, pairs and sizes that the later calls refuse are sized all the same.
  const Case cases[] = {
      {640, 480, 4, "BOGUS", "BOGUS", true},
      {640, 480, 4, "NONE", "NONE", true},
      {640, 480, 4, k8, "YVU420_SEMIPLANAR", true},  // not a pair that start takes
      {640, 480, 4, "UINT8", "UINT8", true},         // nor a format of a burst
      {1, 1, 1, k8, k8, true},
      {1, 1, 10, "NONE", k8, true},
      {640, 480, 0, k8, k8, false},
      {640, 480, 11, k8, k8, false},
      {640, 480, 1, nullptr, k8, false},
      {640, 480, 1, k8, nullptr, false},
      {0, 1, 1, k8, k8, false},
      {1, -1, 1, k8, k8, false},
      {INT32_MIN, INT32_MIN, 1, "NONE", "NONE", false},
      {16000, 16000, 1, "NONE", "NONE", false},  // 2 GiB without a plane of a frame
  };
  // Two negative sides have a positive product, so INT32_MIN x INT32_MIN is only refused if each
  // side is checked by itself.
  for (const auto& [width, height, frames, input, output, sized] : cases) {
    const int32_t size = ravlen_Quietframe5_getBufferSize(width, height, frames, input, output);
    EXPECT_TRUE(sized ? size > 0 : size == -1)
        << width << " x " << height << ", " << frames << " frames, " << (input ? input : "NULL")
        << " to " << (output ? output : "NULL") << ": " << size;
  }
  const auto sizeAt640x480 = [](const char* input, const char* output) {
    return ravlen_Quietframe5_getBufferSize(640, 480, 4, input, output);
  };
  // An unknown name is sized exactly like NONE, that is, without any plane of a frame.
  EXPECT_EQ(sizeAt640x480("BOGUS", "BOGUS"), sizeAt640x480("NONE", "NONE"));
  // A pair that start refuses is sized as one whose formats differ: with an owned result image.
  EXPECT_EQ(sizeAt640x480(k8, "YVU420_SEMIPLANAR"), sizeAt640x480(k8, k8) + 640 * 480 * 3 / 2);
}

/// Walks frames of 4:3 that grow by 4 x 3 pixels, from 9600 x 7200 to the largest area there is
/// (finely through the sizes where the bytes reach 2 GiB), and checks that `query` accepts them up
/// to one step and refuses every frame from there on. The last answer must lie within two steps'
/// growth of 2 GiB: nothing that fits is refused.
template <typename Query>
void checkTurnsOnce(Query query) {
  // `last`, `answer` and `growth` describe the latest accepted frame: its size, its bytes, and how
  // many more these are than for the accepted frame before it.
  struct {
    int width = 0, height = 0;
  } last;
  int64_t answer = 0, growth = 0;
  bool refused = false;
  // The area is 4k * 3k = 12k², computed in 64 bits, and the walk ends where it would pass
  // INT32_MAX. The step is one up to 14400 x 10800 and 97 from there on, which is enough to see
  // that the refusals last.
  for (int k = 2400; int64_t{12} * k * k <= INT32_MAX; k += k < 3600 ? 1 : 97) {
    const int64_t bytes = query(4 * k, 3 * k);
    refused |= bytes < 0;
    if (bytes < 0) continue;
    // `refused` stays set after the first refusal, so any later acceptance ends the walk with a
    // failure.
    if (refused) {
      ADD_FAILURE() << "accepted after a refusal: " << 4 * k << " x " << 3 * k;
      return;
    }
    // The first accepted frame has nothing to be compared with and leaves 0, so the check for
    // growth at the end needs at least two accepted frames.
    growth = last.width > 0 ? bytes - answer : 0;
    answer = bytes;
    last = {4 * k, 3 * k};
  }
  EXPECT_TRUE(refused);
  EXPECT_GT(growth, 0) << "too few frames accepted";
  // With a last answer of 2,147,000,000 and a growth of 300,000 the sum is 2,147,600,000, above
  // INT32_MAX, and the check passes. A growth of 200,000 would end at 2,147,400,000 and mean that
  // a frame that fits was turned away. The sum is formed in 64 bits and cannot wrap.
  EXPECT_GT(answer + 2 * growth, INT32_MAX) << last.width << " x " << last.height;
}

TEST(Api, TheSizeQueryTurnsToRefusalOnceWhereTheBytesReachTwoGibibytes) {
  // One and ten frames, at one and at two bytes per sample, move the turning point to very
  // different frame sizes.
  for (const char* format : {"YUV420_SEMIPLANAR", "YUV10B420_SEMIPLANAR"}) {
    for (const int frames : {1, 10}) {
      SCOPED_TRACE(testing::Message() << format << ' ' << frames);
      checkTurnsOnce([&](int width, int height) {
        return ravlen_Quietframe5_getBufferSize(width, height, frames, format, format);
      });
    }
  }
  // Where the pyramid blur alone needs 2 GiB.
  EXPECT_EQ(
      ravlen_Quietframe5_getBufferSize(13400, 10050, 1, "YUV420_SEMIPLANAR", "YUV420_SEMIPLANAR"),
      -1);

  // The default halves a frame with a width of 10240 or a height of 7680 once more than a smaller
  // one, and so needs less for it: just below that width, ten 10-bit frames need 2 GiB, at it not.
  const char* const k10 = "YUV10B420_SEMIPLANAR";
  // The wider frame is accepted and the narrower one refused, so a larger frame does not always
  // need more bytes. The walks above use frames of 4:3, where this does not upset the order.
  EXPECT_EQ(ravlen_Quietframe5_getBufferSize(10238, 7000, 10, k10, k10), -1);
  EXPECT_GT(ravlen_Quietframe5_getBufferSize(10240, 7000, 10, k10, k10), 0);

  // The same with the engine's settings held, once with frames that are halved three times, once
  // four times.
  for (const int level : {3, 4}) {
    // Fixing the level takes out the jump that the default makes at a width of 10240. workScale
    // has to match the level: 8 for three halvings, 16 for four.
    Qframe5Param param{};
    param.reductionLevel = param.areaReductionLevel = level;
    param.workScale = 1 << level;
    param.sharpnessEnhanceLevel = 900;
    for (const ImageFormat format : {kYuv8, kYuv10}) {
      SCOPED_TRACE(testing::Message() << level << ' ' << format);
      checkTurnsOnce([&](int width, int height) {
        return Qframe5_getBufferSize(width, height, 10, format, &param);
      });
    }
  }
}

TEST(Api, CallsOutOfOrderAreRefused) {
  const Burst burst(320, 240, kYuv8, 1);
  const TestImage output(320, 240, kYuv8);
  // Room for a single frame, so that the second add of a round is already one too many.
  Instance instance(320, 240, 1, kYuv8, kYuv8);
  EXPECT_EQ(instance.add(burst.frames[0]), RAV_INVALID_STATE);
  EXPECT_EQ(ravlen_Quietframe5_reset(instance), RAV_INVALID_STATE);
  ASSERT_EQ(instance.start(output), RAV_OK);
  EXPECT_EQ(instance.start(output), RAV_INVALID_STATE);
  // The second round shows that reset leads back to the state right after start: frames can be
  // added again without another start.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(ravlen_Quietframe5_getResult(instance), RAV_INVALID_STATE);
    ASSERT_EQ(instance.add(burst.frames[0]), RAV_OK);
    EXPECT_EQ(instance.add(burst.frames[0]), RAV_INVALID_STATE);
    // The status of a frame exists only once the result has been made; until then it reads -1.
    EXPECT_EQ(instance.mergeStatus(0), -1);
    ASSERT_EQ(ravlen_Quietframe5_getResult(instance), RAV_OK);
    // A result can be fetched once; after that only reset leads on.
    EXPECT_EQ(ravlen_Quietframe5_getResult(instance), RAV_INVALID_STATE);
    ASSERT_EQ(ravlen_Quietframe5_reset(instance), RAV_OK);
  }
  // The output image is accepted as a frame at first. The clash is reported by getResult, where
  // the frames would be read while the output is written.
  ASSERT_EQ(instance.add(output), RAV_OK);
  EXPECT_EQ(ravlen_Quietframe5_getResult(instance), RAV_INVALID_ARGUMENT)
      << "the output is a frame";
}

TEST(Api, AFailedStartKeepsItsCountAndMayBeRepeated) {
  const TestImage output(320, 240, kYuv8, 0);
  const ImageData data{320, 240, {output.plane[0], output.plane[1]}};
  Instance instance(320, 240, 5, kYuv8, kYvu8);
  // Six is more than the five images the instance was made for.
  EXPECT_EQ(ravlen_Quietframe5_start(instance, &data, 6), RAV_INVALID_ARGUMENT);
  // Five images are fine, but the pair of formats is not. The count of five is kept although this
  // start fails.
  EXPECT_EQ(ravlen_Quietframe5_start(instance, &data, 5), RAV_UNSUPPORTED);
  ravlen_Quietframe5_setOutputImageFormat(instance, "YUV420_SEMIPLANAR");
  // The formats now agree, but four images are fewer than the five kept from the failed start, so
  // the refusal is for the count.
  EXPECT_EQ(ravlen_Quietframe5_start(instance, &data, 4), RAV_INVALID_ARGUMENT);
  // A value that only start objects to. Once setting 2 is changed as well, the same start succeeds
  // on the same instance, so none of the failures before it was final.
  ravlen_Quietframe5_setCoreSetting(instance, 18, 0);
  EXPECT_EQ(ravlen_Quietframe5_start(instance, &data, 5), RAV_INVALID_ARGUMENT);
  ravlen_Quietframe5_setCoreSetting(instance, 2, 0);
  EXPECT_EQ(ravlen_Quietframe5_start(instance, &data, 5), RAV_OK);
  EXPECT_EQ(ravlen_Quietframe5_addImage(instance, &data), RAV_OK);
}

// A camera thread held to three processors runs a burst with eight workers. Whatever the mask (the
// lowest processors, one that names others too, one that names none of them), the workers keep to
// those three, the thread has exactly those again after the result, and the bytes are the same.
TEST(Api, ABurstKeepsToTheProcessorsOfItsThread) {
  const Burst burst(640, 480, kYuv8, 3);
  TestImage expected(640, 480, kYuv8);
  {
    // The reference is made without a mask and outside the held thread, so the comparison below
    // also shows that the choice of processors does not change the bytes.
    Instance free(640, 480, 3, kYuv8, kYuv8, 8);
    ASSERT_EQ(free.start(expected) | free.merge(burst.frames), RAV_OK);
  }
  // runHeld returns false when the thread cannot be held to the three processors, and the test is
  // then skipped instead of failed.
  const bool held = runHeld([&] {
    // The mask 0x3 names processors 0 and 1, neither of which the thread may use; 0xFF covers the
    // held ones along with five others.
    for (const uint32_t mask : {0u, 0xFFu, 0x3u}) {
      SCOPED_TRACE(mask);
      TestImage output(640, 480, kYuv8);
      Instance instance(640, 480, 3, kYuv8, kYuv8);
      ravlen_Quietframe5_setCoreSetting(instance, 8, mask);
      // Taken before start, so that every thread found later but missing here is a worker of this
      // instance.
      const std::vector<pid_t> before = threadsOfProcess();
      ASSERT_EQ(instance.start(output), RAV_OK);
      ASSERT_EQ(instance.merge(burst.frames), RAV_OK);
      // The calling thread works on the burst too, so its own set of processors must be whole
      // again afterwards.
      EXPECT_EQ(processorsIn(affinityOf()), kHeld);
      int workers = 0;  // where they pinned themselves during the merge
      for (const pid_t thread : threadsOfProcess()) {
        if (std::ranges::find(before, thread) != before.end()) continue;
        ++workers;
        // A worker may be pinned to fewer than the three processors, but not to any outside them.
        EXPECT_TRUE(isWithin(affinityOf(thread), kHeldProcessors)) << "thread " << thread;
      }
      // Seven threads and the calling one make up the eight workers. The count also makes sure
      // that the loop above has really checked some.
      EXPECT_EQ(workers, 7);
      EXPECT_TRUE(sameImages(output, expected));
    }
  });
  if (!held) GTEST_SKIP() << "needs processors 2, 3 and 4";
}

TEST(Api, ImagesThatCannotBeReadWhollyAreRefused) {
  const TestImage good(321, 240, kYuv10);
  // A luma row of 321 samples takes 642 bytes, so a pitch of 640 is too short. The chroma row has
  // 161 pairs of two-byte samples, 644 bytes, so 642 is too short there. One byte more than the
  // right pitch is refused as well, since it is odd and the samples are two bytes wide.
  void (*const faults[])(Image&) = {
      [](Image& image) { image.plane[0] = nullptr; },
      [](Image& image) { image.plane[1] = nullptr; },
      [](Image& image) { image.pitch[0] = 640; },
      [](Image& image) { image.pitch[1] = 642; },
      [](Image& image) { image.pitch[0] *= -1; },
      [](Image& image) { image.pitch[1] += 1; },
      [](Image& image) { image.height = 0; },
      [](Image& image) { image.height = 65536; },
      [](Image& image) { image.width = 2; },
  };
  // Two instances, because start and add each check the image they get, and add needs an instance
  // that has been started.
  Instance unstarted(321, 240, 1, kYuv10, kYuv10);
  Instance started(321, 240, 1, kYuv10, kYuv10);
  ASSERT_EQ(started.start(good), RAV_OK);
  for (const auto& spoil : faults) {
    // Copies only the descriptor. The planes are shared and stay as they are, and `good` is intact
    // for the next fault.
    Image bad = good;
    spoil(bad);
    EXPECT_EQ(unstarted.start(bad), RAV_INVALID_ARGUMENT) << "fault " << &spoil - faults;
    EXPECT_EQ(started.add(bad), RAV_INVALID_ARGUMENT) << "fault " << &spoil - faults;
  }
  // After all the refusals both calls still succeed, so a refused image leaves the state of the
  // instance alone.
  EXPECT_EQ(unstarted.start(good) | started.add(good), RAV_OK);
}

// Holds one instance before start and one after it, so that each parameter can be tried at both
// times. The fixture is built anew for each test, so changes to `fresh` do not reach the next one.
class Parameters : public testing::Test {
 protected:
  // Says what works after start: with kBeforeStartOnly neither setter nor getter, with
  // kReadableAfterStart only the getter, with kAnyTime both.
  enum Access { kBeforeStartOnly, kReadableAfterStart, kAnyTime };

  // EXPECT_EQ and not ASSERT_EQ, because the fatal kind returns from the function and cannot be
  // used in a constructor.
  Parameters() { EXPECT_EQ(started.start(output), RAV_OK); }

  // The setter's and the getter's types are deduced separately, since they need not be the same.
  // All values are given as double, which holds every number in the table below, and are converted
  // on the way in.
  template <class In, class Out>
  void check(RavStatus (*set)(Quietframe5Handle*, In), RavStatus (*get)(Quietframe5Handle*, Out*),
             Access access, double initial, std::initializer_list<double> accepted,
             std::initializer_list<double> refused) {
    SCOPED_TRACE(testing::Message() << "parameter " << checked++);
    // Integers go through int64_t, because converting a negative double straight to an unsigned
    // type is undefined. By this way -1 wraps to the type's largest value in a defined manner.
    const auto convert = [](double value) {
      return static_cast<In>(std::conditional_t<std::is_integral_v<In>, int64_t, double>(value));
    };
    Out value{};
    // The wrong values come first, so that reading the default afterwards also proves that a
    // refused value was not stored.
    for (double wrong : refused) {
      EXPECT_EQ(set(fresh, convert(wrong)), RAV_INVALID_ARGUMENT) << wrong;
    }
    EXPECT_EQ(get(fresh, &value), RAV_OK);
    // The default is converted to the getter's type before the comparison; 0.85 as a float is not
    // equal to 0.85 as a double.
    EXPECT_EQ(value, static_cast<Out>(initial));
    for (double right : accepted) {
      EXPECT_EQ(set(fresh, convert(right)) | get(fresh, &value), RAV_OK);
      EXPECT_EQ(value, static_cast<Out>(right));
      // The values are valid here, so a refusal can only come from the state.
      EXPECT_EQ(set(started, convert(right)), access == kAnyTime ? RAV_OK : RAV_INVALID_STATE);
    }
    EXPECT_EQ(get(started, &value), access == kBeforeStartOnly ? RAV_INVALID_STATE : RAV_OK);
    EXPECT_EQ(get(fresh, nullptr), RAV_INVALID_ARGUMENT);
  }

  // Declared before the instances and so destroyed after them: `started` holds this image as its
  // output for as long as it lives.
  const TestImage output{320, 240, kYuv8};
  Instance fresh{320, 240, 4, kYuv8, kYuv8};
  Instance started{320, 240, 4, kYuv8, kYuv8};
  // The number shown for a failing parameter, counted from 0 in the order of the checks, as the
  // function pointers carry no name.
  int checked = 0;
};

// Expands to two arguments, the setter and the getter, so that a row cannot pair those of
// different parameters.
#define ACCESSORS(Name) ravlen_Quietframe5_set##Name, ravlen_Quietframe5_get##Name

TEST_F(Parameters, EachHasItsDefaultRangeAndTime) {
  // The upper limit is not fixed: it is the four images that the fixture's instances were made
  // for. The default of -1 is itself outside the range that the setter takes.
  check(ACCESSORS(NumberOfMergeImages), kReadableAfterStart, -1, {1, 4}, {0, 5});
  // Switches take any integer and give it back unchanged, -7 here, rather than turning it into 0
  // or 1.
  check(ACCESSORS(AutoSorting), kReadableAfterStart, 1, {-7}, {});
  check(ACCESSORS(AutoScaling), kReadableAfterStart, 0, {9}, {});
  check(ACCESSORS(SharpnessEvaluationMethod), kReadableAfterStart, 0, {77}, {});
  // Anything but NaN is allowed here, even negative and infinite ratios. NaN has its own entry in
  // the rows for floating-point values because it compares false with every limit, so a plain
  // range check would let it through.
  check(ACCESSORS(MinimumSharpnessRatio), kReadableAfterStart, 0.85, {-3, INFINITY}, {NAN});
  check(ACCESSORS(ObjBlurDetectionLevel), kReadableAfterStart, 0.7, {0, 9.5}, {-0.1, NAN});
  check(ACCESSORS(TexturePreservationLevel), kBeforeStartOnly, 128, {0, 99999}, {-1});
  check(ACCESSORS(LumaNoiseReductionCoeff), kBeforeStartOnly, 1, {0, 2.5}, {-1, NAN});
  check(ACCESSORS(ChromaNoiseReductionCoeff), kBeforeStartOnly, 1, {0, 3.5}, {-1, NAN});
  check(ACCESSORS(ChromaNoiseReductionIteration), kBeforeStartOnly, 0, {6}, {-1});
  check(ACCESSORS(SaturationLevel), kReadableAfterStart, 1024, {0, 4096}, {-1, 4097});
  check(ACCESSORS(SharpnessEnhanceLevel), kReadableAfterStart, 900, {0, 10000}, {-1, 10001});
  check(ACCESSORS(SharpnessEnhanceThreshold), kReadableAfterStart, 0, {255}, {-0.5, 255.5, NAN});
  // From here on the parameters can also be set on a started instance.
  check(ACCESSORS(Gain), kAnyTime, 100, {0, 53, 1000}, {-1, 1001});
  check(ACCESSORS(Gamma), kAnyTime, 100, {0, 59, 237, 1000}, {-1, 1001});
  check(ACCESSORS(Offset), kAnyTime, 0, {-1023, 1023}, {-1024, 1024});
  check(ACCESSORS(ContrastStrength), kAnyTime, 0, {1024}, {-1, 1025});
  check(ACCESSORS(ContrastSize), kAnyTime, 30, {0, 500}, {-1});
  check(ACCESSORS(ContrastSuppression), kAnyTime, 4, {1, 255}, {0, 256});
  check(ACCESSORS(WeakUvNrIteration), kAnyTime, 0, {3}, {-1});
  check(ACCESSORS(WeakUvNrScale), kAnyTime, 4, {1, 16}, {0});
  check(ACCESSORS(WeakUvNrBlurSize), kAnyTime, 51, {1, 200}, {0});
  check(ACCESSORS(WeakUvNrStrength), kAnyTime, 1, {0, 1.5}, {-1, NAN});
}

TEST_F(Parameters, TablesCopyOneEntryMoreThanTheirCount) {
  const float luma[] = {1, 2, 3};
  const int32_t chroma[] = {4, 5};
  std::array<float, 6> lumaRead{};
  std::array<int32_t, 6> chromaRead{};
  // A count of 2 copies three entries, a count of 1 copies two.
  EXPECT_EQ(ravlen_Quietframe5_setLumaNoiseReductionTable(fresh, luma, 2) |
                ravlen_Quietframe5_setChromaNoiseReductionTable(fresh, chroma, 1),
            RAV_OK);
  EXPECT_EQ(ravlen_Quietframe5_getLumaNoiseReductionTable(fresh, lumaRead.data(), 4) |
                ravlen_Quietframe5_getChromaNoiseReductionTable(fresh, chromaRead.data(), 4),
            RAV_OK);
  // The getter's count of 4 reads five entries: the three just set, then the defaults 35 and 20.
  // The sixth keeps its 0, which shows that nothing is written past the fifth.
  EXPECT_EQ(lumaRead, (std::array<float, 6>{1, 2, 3, 35, 20, 0}));
  EXPECT_EQ(chromaRead, (std::array{4, 5, 32, 16, 8, 0}));
  // A count of 5 would mean six entries. It is refused before anything is copied, which matters as
  // `luma` has only three.
  EXPECT_EQ(ravlen_Quietframe5_setLumaNoiseReductionTable(fresh, luma, 5), RAV_INVALID_ARGUMENT);
  // Both the count and the state are wrong here, and it is the state that is reported.
  EXPECT_EQ(ravlen_Quietframe5_setLumaNoiseReductionTable(started, luma, 5), RAV_INVALID_STATE);
}

// The table is stored as given; start reads only entries 1 to NumberOfMergeImages, each times the
// coefficient. A strength whose 255 multiple is beyond the range of a float would black the luma
// out.
TEST_F(Parameters, StartRefusesALumaStrengthThatIsNanOrTooLargeForItsTable) {
  const float luma[] = {0, 100, NAN};
  std::array<float, 3> read{};
  EXPECT_EQ(ravlen_Quietframe5_setLumaNoiseReductionTable(fresh, luma, 2) |
                ravlen_Quietframe5_getLumaNoiseReductionTable(fresh, read.data(), 2),
            RAV_OK);
  EXPECT_TRUE(read[1] == 100 && std::isnan(read[2]));
  // The number of images has not been set, so entry 2 with its NaN is among those that start
  // reads.
  EXPECT_EQ(fresh.start(output), RAV_INVALID_ARGUMENT);
  // Now only entry 1, the 100, counts, and the NaN behind it no longer matters.
  ASSERT_EQ(ravlen_Quietframe5_setNumberOfMergeImages(fresh, 1), RAV_OK);
  // Times 100, and then 255: 1.3e34 stays within the largest float, 1.34e34 not; 100 times 3.5e36
  // is beyond it already.
  for (const float coeff : {INFINITY, 3.5e36f, 1.34e34f}) {
    // The setter takes even infinity, because whether a coefficient is too large depends on the
    // table; only start sees both together.
    EXPECT_EQ(ravlen_Quietframe5_setLumaNoiseReductionCoeff(fresh, coeff), RAV_OK);
    EXPECT_EQ(fresh.start(output), RAV_INVALID_ARGUMENT) << coeff;
  }
  EXPECT_EQ(ravlen_Quietframe5_setLumaNoiseReductionCoeff(fresh, 1.3e34f) | fresh.start(output),
            RAV_OK);
}

TEST_F(Parameters, FormatGettersWriteOnlyWithinTheirSizeAndRefuseANegativeOne) {
  struct Case {
    int32_t size;
    RavStatus expected;
    // Includes the terminating zero, hence the explicit lengths: a size of 1 holds just the zero,
    // a size of 5 holds YUV4 and the zero, and the full name takes 17 characters and the zero.
    std::string_view written;
  };
  const Case cases[] = {
      {INT32_MIN, RAV_INVALID_ARGUMENT, ""},
      {-1, RAV_INVALID_ARGUMENT, ""},
      {0, RAV_OK, ""},
      {1, RAV_OK, {"", 1}},
      {5, RAV_OK, {"YUV4", 5}},
      {40, RAV_OK, {"YUV420_SEMIPLANAR", 18}},
  };
  for (const auto get :
       {ravlen_Quietframe5_getInputImageFormat, ravlen_Quietframe5_getOutputImageFormat}) {
    for (const auto& [size, expected, written] : cases) {
      std::array<char, 48> bytes;
      // The getter writes from the fifth byte on, so with a size of 40 there are four marked bytes
      // on either side. A write before the buffer or past its end would overwrite a mark.
      bytes.fill('#');
      EXPECT_EQ(get(started, bytes.data() + 4, size), expected) << size;
      std::string guarded(bytes.size(), '#');
      guarded.replace(4, written.size(), written);
      EXPECT_EQ(std::string_view(bytes.data(), bytes.size()), guarded) << size;
    }
  }
}

TEST_F(Parameters, CompoundValuesComeBackWhole) {
  // Seven dashes and the terminating zero fill the array, so bytes that a getter leaves alone can
  // be told from those it writes.
  char name[8] = "-------";
  EXPECT_EQ(ravlen_Quietframe5_setInputImageFormat(fresh, "NONE"), RAV_UNSUPPORTED);
  EXPECT_EQ(ravlen_Quietframe5_getInputImageFormat(fresh, name + 6, 0) |
                ravlen_Quietframe5_getOutputImageFormat(fresh, name, 5),
            RAV_OK);
  // The size of 5 cuts the name to four characters and a zero. The dashes behind it are untouched,
  // and the call with a size of 0 has written nothing at all. The eighth byte compared is the
  // literal's own terminating zero.
  EXPECT_EQ(std::memcmp(name, "YUV4\0--", 8), 0);

  double low = 0, high = 0;
  // Equal scales are refused: the first has to differ from the second.
  EXPECT_EQ(ravlen_Quietframe5_setSharpnessEnhanceScales(fresh, 0.2, 0.2), RAV_INVALID_ARGUMENT);
  // A scale of 0 on a started instance is reported as a bad argument, not as a bad state.
  EXPECT_EQ(ravlen_Quietframe5_setSharpnessEnhanceScales(started, 0, 0.5), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(ravlen_Quietframe5_setSharpnessEnhanceScales(fresh, 0.3, 2) |
                ravlen_Quietframe5_getSharpnessEnhanceScales(fresh, &low, &high),
            RAV_OK);
  // Exact comparison is right here, as the scales are kept as the doubles they were given as.
  EXPECT_TRUE(low == 0.3 && high == 2);

  std::array<float, 3> weights{1, 2, NAN};
  // A single NaN refuses all three weights. The defaults 2, 2, 1 read back below show that the
  // valid 1 in front of it was not stored either.
  EXPECT_EQ(ravlen_Quietframe5_setWeakUvNrRefWeights(started, weights.data()),
            RAV_INVALID_ARGUMENT);
  EXPECT_EQ(ravlen_Quietframe5_getWeakUvNrRefWeights(started, weights.data()), RAV_OK);
  EXPECT_EQ(weights, (std::array<float, 3>{2, 2, 1}));

  FaceRect faces[6] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  uint32_t count = 0;
  // Six rectangles are too many, although the array does hold six.
  EXPECT_EQ(ravlen_Quietframe5_setFaceRects(fresh, faces, 6), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(ravlen_Quietframe5_setFaceRects(fresh, faces, 2) |
                ravlen_Quietframe5_getFaceRects(fresh, faces + 2, &count),
            RAV_OK);
  // The two rectangles come back in faces[2] and faces[3], behind the originals. faces[4] is still
  // zero, so no more than `count` were filled in.
  EXPECT_TRUE(count == 2 && faces[3].bottom == 8 && faces[4].bottom == 0);
}

TEST(Descriptors, CarryEveryPlaneInUseAndCheckPitchesAtEveryWidth) {
  const TestImage frame(6, 4, kYuv10, 0);
  ImageData data{};
  Image view{};
  ASSERT_EQ(IF_initImageData(&data, &frame) | IF_initImage(&view, &data, kYuv10), RAV_OK);
  // The view points at the frame's own planes and is marked external. The chroma pitch is six
  // samples of two bytes, 12.
  EXPECT_TRUE(view.external && view.plane[1] == frame.plane[1] && view.pitch[1] == 12);
  // The view is used a second time on purpose: a format with one plane must clear the chroma
  // pointer left from the first.
  ASSERT_EQ(IF_initImage(&view, &data, RAV_FORMAT_UINT8), RAV_OK);
  EXPECT_TRUE(view.plane[0] == frame.plane[0] && !view.plane[1]);

  const ImageDataEx planar{6, 4, {}, {6, 3, 2}};
  // At a width of 6 each chroma row needs 3 bytes, and the last plane's pitch is only 2.
  EXPECT_EQ(IF_isAvailableImageEx(&planar, RAV_FORMAT_YUV420_PLANAR), 0);
  // Here both chroma components share a row, which takes 6 bytes, but the second pitch is 3.
  EXPECT_EQ(IF_isAvailableImageEx(&planar, kYvu8), 0);
  EXPECT_EQ(IF_isAvailableImageEx(&planar, RAV_FORMAT_YUV444_PLANAR), 1);
  // Odd sizes round up: 5 x 3 has three chroma pairs on two lines, 6 bytes each, which makes 12.
  EXPECT_EQ(IF_getImageSizeUV(5, 3, "YUV420_SEMIPLANAR"), 12);
  EXPECT_EQ(IF_getImageLinesV(3, "YUV420_PLANAR"), 2);
}

TEST(Descriptors, DisplayModesGoByPixelCount) {
  // 7680 x 4320 is the largest size with a mode of its own, and a single column more gives 24. The
  // last entry has 2^32 pixels, which in 32 bits would wrap to 0 and be taken for a tiny image.
  for (const auto& [width, height, mode] : {std::array{4000, 3000, 1},
                                            {1920, 1080, 8},
                                            {640, 480, 18},
                                            {7680, 4320, 0},
                                            {7681, 4320, 24},
                                            {100, 100, 23},
                                            {65536, 65536, 24}}) {
    EXPECT_EQ(IF_getDisplayMode(width, height), mode);
  }
  // Mode 8 is 1920 x 1080, which is 2073600 pixels.
  EXPECT_EQ(IF_getPixelSize(8), 2073600);
  // The combined value is 0 only if both are: neither mode 23, which small images get, nor a
  // negative mode has a size.
  EXPECT_EQ(IF_getPixelSize(23) | IF_getPixelSize(-1), 0);
}

}  // namespace
}  // namespace qf::test
