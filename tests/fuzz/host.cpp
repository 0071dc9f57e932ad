/*
 * Turns the fuzzer's bytes into one run against the library, either through its handle functions
 * or, for one first byte in 32, through the glue functions. Sizes, formats and the number of
 * frames are chosen first; then come the calls, with bad arguments, refused memory and calls out
 * of turn mixed in. Most errors are simply accepted, since the run looks for crashes and for
 * broken promises, which require turns into an abort. Every decision is read from the same
 * Choices, so the order of the reads is part of what an input means.
 */
#include "tests/fuzz/host.h"

#include <algorithm>
#include <optional>

#include "quietframe/foundation.h"
#include "quietframe/image.h"
#include "tests/fuzz/host_memory.h"
#include "tests/fuzz/settings.h"
#include "tests/support/allocation_watch.h"

namespace qf::fuzz {
namespace {

struct Extent {
  int width;
  int height;
};

struct Sizes {
  Extent frame;
  Extent announced;   ///< To initialize, which derives the reduction level from it.
  bool queryApplies;  ///< Whether the size query reckons with that level.
};

/// Start takes any size whatever initialize was told, so small frames, which are quick, can reach
/// nearly everything.
Sizes chooseSizes(Choices& choices) {
  // Announced for the small frames, which may be far below it.
  constexpr Extent kLeast{640, 480};
  const auto turned = [&](Extent size) {
    return choices.oneIn(2) ? Extent{size.height, size.width} : size;
  };
  // Of 64 values, 38 give ordinary small frames, 8 tiny ones, 10 reduced ones, 6 strips and 2
  // frames of the announced size. The costly kinds are the rare ones.
  const int kind = choices.between(0, 63);
  if (kind < 38) return {{choices.between(94, 200), choices.between(94, 160)}, kLeast, true};
  if (kind < 46) return {{choices.between(1, 64), choices.between(1, 64)}, kLeast, true};
  if (kind < 56) {  // a reduced copy of under 94 x 94 is too small to be aligned
    const int level = choices.among({1, 1, 1, 1, 2, 2, 3, 4});
    // Puts the reduced copy on both sides of the limit of 94: at level 1 the frame's width runs
    // from 180 to 340, which halves to 90 to 170. Levels 3 and 4 start from 1 to keep the frames
    // small.
    const int base = level < 3 ? 90 << level : 1;
    const Extent frame{base + choices.between(0, 160), base + choices.between(0, 120)};
    // The announced width sets the level: 1280 for level 1, 2560 for level 2. The size query sees
    // only the small frame and cannot know of it, hence the false.
    return {frame, {640 << level, 480}, false};
  }
  if (kind < 62) {
    // Mostly up to 2000 long; one kind in 64 runs from 25536 to 65536 and is kept at most 24
    // across to limit its area.
    const int length = kind < 61 ? choices.between(1, 2000) : 65536 - choices.between(0, 40000);
    const Extent strip = turned({length, choices.between(1, kind < 61 ? 48 : 24)});
    return {strip, {choices.among({640, 1280}), 480}, false};
  }
  // With 0 to 40 added, 1270 and 2550 reach across 1280 and 2560, so frames fall on both sides of
  // those widths.
  const Extent least =
      choices.among<Extent>({kLeast, kLeast, {1270, 480}, {950, 640}, {2550, 480}});
  const Extent real =
      turned({least.width + choices.between(0, 40), least.height + choices.between(0, 40)});
  return {real, real, true};
}

struct FormatPair {
  ImageFormat input;
  ImageFormat output;
};

// Input and output of a pair agree in the order of their chroma samples. A choice of 0 gives the
// plain 8-bit pair.
FormatPair chooseFormats(Choices& choices) {
  constexpr ImageFormat kYuv8 = RAV_FORMAT_YUV420_SEMIPLANAR, kYvu8 = RAV_FORMAT_YVU420_SEMIPLANAR,
                        kYuv10 = RAV_FORMAT_YUV10B420_SEMIPLANAR,
                        kYvu10 = RAV_FORMAT_YVU10B420_SEMIPLANAR,
                        kYuv16 = RAV_FORMAT_YUV16B420_SEMIPLANAR,
                        kYvu16 = RAV_FORMAT_YVU16B420_SEMIPLANAR,
                        kPacked = RAV_FORMAT_YUV10B_PACKED_LE_420S;
  // clang-format off
  return choices.among<FormatPair>({
      {kYuv8, kYuv8},    {kYuv8, kYuv10},  {kYuv8, kYuv16},  {kYvu8, kYvu8},  {kYvu8, kYvu10},
      {kYvu8, kYvu16},   {kYuv10, kYuv10}, {kYuv10, kYuv8},  {kYvu10, kYvu10}, {kYvu10, kYvu8},
      {kPacked, kYuv10}, {kPacked, kYuv8}, {kYuv16, kPacked}});  // the last is not served
  // clang-format on
}

/// Makes a descriptor unfit in a way that the library can tell.
void spoil(ImageDataEx& data, Choices& choices) {
  const int k = choices.between(0, 1);
  switch (choices.between(0, 3)) {
    case 0:
      data.plane[k] = nullptr;
      break;
    case 1:
      data.pitch[k] = choices.among({0, -data.pitch[k], INT32_MIN});
      break;
    // Covers two of the four values, so half of the spoilt images have a bad width or height.
    default:
      (k == 0 ? data.width : data.height) = choices.among({0, -1, 65536, INT32_MAX, INT32_MIN});
  }
}

// This descriptor cannot carry a pitch, so it fits only images for which isPlain holds.
ImageData withoutPitches(const ImageDataEx& data) {
  return {data.width, data.height, {data.plane[0], data.plane[1]}};
}

/// Goes through the calls in their order, with detours to any other call in between.
class ApiHost {
 public:
  explicit ApiHost(Choices& choices) : choices_(choices) {}

  // Start comes once, before the loop; a further burst needs only the reset. The counter ends the
  // loop after three bursts at most.
  void run() {
    initialize();
    for (int left = choices_.between(0, 12); left > 0; --left) changeASetting(&handle_, choices_);
    detour();
    start();
    do {
      for (int i = 0; i < frameCount_; ++i) {
        add();
        detour();
      }
      if (getResult() == RAV_OK && choices_.oneIn(4)) repeatBurst();
      detour();
      reset();
    } while (choices_.oneIn(8) && ++extraBursts_ < 3);
    // Worked out before finalize, which gets the handle's address and may change it. Without an
    // instance the handle is null and finalize has to say so.
    const RavStatus expected = handle_ ? RAV_OK : RAV_INVALID_ARGUMENT;
    require(ravlen_Quietframe5_finalize(&handle_) == expected, "finalize succeeds in any state");
  }

 private:
  void initialize() {
    const char* const input = Image_getImageFormatStr(formats_.input);
    const char* const output = Image_getImageFormatStr(formats_.output);
    int32_t size = ravlen_Quietframe5_getBufferSize(sizes_.frame.width, sizes_.frame.height,
                                                    frameCount_, input, output);
    require(size > 0, "every frame has a buffer size");
    roomy_ = sizes_.queryApplies;
    // One run in 16 gets a buffer cut by up to 6 halvings and 255 bytes more. Running out of
    // memory is then legitimate, so roomy_ is cleared.
    if (choices_.oneIn(16)) {
      size >>= choices_.between(0, 6);
      size -= choices_.between(0, 255);
      roomy_ = false;
    }
    // The status is dropped on purpose: the later calls are made even if there is no instance. The
    // limit on images is never below the number that run adds.
    ravlen_Quietframe5_initialize(&handle_, buffer_.emplace(size, 1, size, 8).row(0), size,
                                  sizes_.announced.width, sizes_.announced.height,
                                  choices_.between(frameCount_, RAV_MAX_IMAGES));
    ravlen_Quietframe5_setInputImageFormat(&handle_, input);
    ravlen_Quietframe5_setOutputImageFormat(&handle_, output);
    ravlen_Quietframe5_setCoreSetting(&handle_, choices_.oneIn(8) ? choices_.between(2, 17) : 1, 0);
    if (choices_.oneIn(2)) ravlen_Quietframe5_setMinimumSharpnessRatio(&handle_, 0);
    if (choices_.oneIn(3)) ravlen_Quietframe5_setWeakUvNrIteration(&handle_, 1);
    if (choices_.oneIn(3)) ravlen_Quietframe5_setChromaNoiseReductionIteration(&handle_, 1);
  }

  int choosePadding() { return choices_.between(-1, 6); }

  RavStatus checked(RavStatus status) {
    // Stays 0 if the getter writes nothing, as may happen without an instance; running out of
    // memory is then not held against the library.
    int32_t scale = 0;
    ravlen_Quietframe5_getWeakUvNrScale(&handle_, &scale);
    require(status <= RAV_OK, "a status is RAV_OK or an error");
    // Out of memory breaks the promise only while roomy_ holds and the scale is at least 4.
    require(status != RAV_OUT_OF_MEMORY || !roomy_ || scale < 4, "the queried size is enough");
    return status;
  }

  void start() {
    const ImageDataEx data = output_.describe();
    const ImageData plain = withoutPitches(data);
    checked(output_.isPlain() ? ravlen_Quietframe5_start(&handle_, &plain, frameCount_)
                              : ravlen_Quietframe5_startEx(&handle_, &data, frameCount_));
  }

  RavStatus add(const HostImage& frame) {
    const ImageDataEx data = frame.describe();
    const ImageData plain = withoutPitches(data);
    return checked(frame.isPlain() ? ravlen_Quietframe5_addImage(&handle_, &plain)
                                   : ravlen_Quietframe5_addImageEx(&handle_, &data));
  }

  void add() {
    // A deque leaves its other elements in place when one is added or removed at the end, so the
    // frames already taken do not move.
    HostImage& frame = frames_.emplace_back(geometry(formats_.input), choosePadding());
    frame.paint(choices_);
    // From here on, a write by the library to its input stops the process.
    frame.makeReadOnly();
    // A refused frame is dropped at once, so frames_ lists exactly what a repeated burst must add
    // again.
    if (add(frame) != RAV_OK) frames_.pop_back();
  }

  RavStatus getResult() {
    const RavStatus status = checked(ravlen_Quietframe5_getResult(&handle_));
    resultCount += status == RAV_OK;
    return status;
  }

  /// The frames are unmapped, so the library cannot go back to them.
  void reset() {
    // The instance has to let go of the frames before their memory goes away.
    ravlen_Quietframe5_reset(&handle_);
    frames_.clear();
  }

  /// A sample that no step writes, or anything left over from the last burst, shows as a
  /// difference.
  void repeatBurst() {
    const std::vector<uint8_t> first = output_.samples();
    // A sample that the second burst leaves unwritten keeps 0xFF and differs from the first
    // result, unless it was 0xFF there too.
    output_.fill(0xFF);
    // Calls the library directly, because the member reset would also discard the frames that are
    // added again below.
    RavStatus status = ravlen_Quietframe5_reset(&handle_);
    for (const HostImage& frame : frames_) status |= add(frame);
    int32_t method = 0;
    ravlen_Quietframe5_getSharpnessEvaluationMethod(&handle_, &method);
    status |= getResult();
    // Without the promised memory the repetition may fail, but if it succeeds its bytes are still
    // compared. With evaluation by face nothing is compared.
    if (method == RAV_SHARPNESS_OF_FACE || (status != RAV_OK && !roomy_)) return;
    require(status == RAV_OK && output_.samples() == first, "the same burst gives the same bytes");
  }

  void offerSpoiltImage() {
    ImageDataEx data = output_.describe();
    spoil(data, choices_);
    require(ravlen_Quietframe5_startEx(&handle_, &data, frameCount_) != RAV_OK &&
                ravlen_Quietframe5_addImageEx(&handle_, &data) != RAV_OK,
            "an unfit image is refused");
  }

  // The count runs over the whole life of the host, so there are at most 15 detours. Past the end
  // of the input oneIn gives false, which ends the loop as well.
  void detour() {
    while (choices_.oneIn(8) && ++detours_ < 16) {
      int32_t status = 0;
      switch (choices_.between(0, 8)) {
        // clang-format off
        case 0: start(); break;
        case 1: add(); break;
        case 2: getResult(); break;
        case 3: reset(); break;
        case 4: offerSpoiltImage(); break;
        case 5: ravlen_Quietframe5_getMergeStatus(&handle_, &status, choices_.integer(10)); break;
        // Any later call may now be refused memory, so the promise about the buffer's size is
        // withdrawn first.
        case 6: roomy_ = false; watch_.failAfter(choices_.between(0, 100)); break;
        default: changeASetting(&handle_, choices_);
          // clang-format on
      }
    }
  }

  Geometry geometry(ImageFormat format) const {
    return {sizes_.frame.width, sizes_.frame.height, format};
  }

  Choices& choices_;
  // Members are initialized in the order of their declaration: the sizes and formats must come
  // before output_, which is built from them, and all of them read from choices_.
  const Sizes sizes_ = chooseSizes(choices_);
  const FormatPair formats_ = chooseFormats(choices_);
  const int frameCount_ = choices_.among({2, 3, 2, 3, 2, 1, 4, 10});
  HostImage output_{geometry(formats_.output), choosePadding()};
  test::AllocationWatch watch_;
  // Holds the memory given to initialize; it lasts until the host is destroyed, after run has
  // finalized the instance.
  std::optional<GuardedRows> buffer_;
  std::deque<HostImage> frames_;  ///< Those that the instance has taken.
  Quietframe5Handle handle_ = nullptr;
  bool roomy_ = false;  ///< Whether the arena is promised to suffice.
  int extraBursts_ = 0;
  int detours_ = 0;
};

// Plays the glue functions, which take bare plane pointers and one block of settings instead of
// image descriptors.
void playGlueHost(Choices& choices) {
  const Sizes sizes = chooseSizes(choices);
  const Geometry geometry{sizes.frame.width, sizes.frame.height, RAV_FORMAT_YUV420_SEMIPLANAR};
  // Shared by the output and all frames, because the block has room for a single pitch.
  const int padding = choices.between(0, 7);
  const HostImage outputImage(geometry, padding);
  const ImageDataEx output = outputImage.describe();
  LinkParameters block = chooseLinkSettings(choices);
  block.width = geometry.width;
  block.height = geometry.height;
  block.pitch = output.pitch[0];
  // The list includes 0 and 11 as well as ordinary counts; the loop below makes exactly as many
  // frames, so the pointer arrays always match the block.
  block.numberOfImages = choices.among({3, 2, 3, 1, 4, 0, 11});

  std::deque<HostImage> frames;
  std::vector<void*> lumas, chromas;
  for (int i = 0; i < block.numberOfImages; ++i) {
    frames.emplace_back(geometry, padding).paint(choices);
    frames[i].makeReadOnly();
    lumas.push_back(frames[i].describe().plane[0]);
    chromas.push_back(choices.oneIn(64) ? nullptr : frames[i].describe().plane[1]);
  }

  const test::AllocationWatch watch;
  // The single call has one size for everything, so it serves only frames as large as announced,
  // which just the last kind of chooseSizes yields.
  if (sizes.announced.width == block.width && sizes.announced.height == block.height) {
    const RavStatus status = LINK_ravlen_duskmere_processing(
        lumas.data(), chromas.data(), output.plane[0], output.plane[1], &block);
    require(status != RAV_OUT_OF_MEMORY, "the glue's buffer is large enough");
    return;
  }
  LinkParameters announced = block;
  announced.width = sizes.announced.width;
  announced.height = sizes.announced.height;
  Quietframe5Handle handle = nullptr;
  const bool made = LINK_ravlen_duskmere_initialize(&handle, &announced) == RAV_OK;
  // Called even if initialize failed; made remembers that for the check at the end.
  LINK_ravlen_duskmere_start(&handle, output.plane[0], output.plane[1], &block);
  for (int bursts = choices.between(1, 2); bursts > 0; --bursts) {
    for (int i = 0; i < block.numberOfImages; ++i) {
      LINK_ravlen_duskmere_addImage(&handle, lumas[i], chromas[i], &block);
    }
    resultCount += LINK_ravlen_duskmere_getResult(&handle) == RAV_OK;
    // Each reset brings new settings, so a second burst runs with others than the first.
    const LinkParameters next = chooseLinkSettings(choices);
    LINK_ravlencorvellan_reset(&handle, &next);
  }
  // Finalize must succeed exactly when initialize did, and the handle, read after it, must be null
  // in both cases.
  require((LINK_ravlen_duskmere_finalize(&handle) == RAV_OK) == made && !handle,
          "finalize succeeds in any state");
}

}  // namespace
}  // namespace qf::fuzz

/// Replaces the library's: pinned, all fuzzing processes would queue for the lowest processors. It
/// answers as a machine with eight would.
RavStatus Syscall_setThreadAffinityMask(Env* /*env*/, uint32_t mask) {
  // One processor among the lowest eight is enough: 0x180 is accepted for its bit 7, while 0x100
  // is refused.
  return mask & 0xFF ? RAV_OK : RAV_SYSTEM_ERROR;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qf::fuzz::Choices choices({data, size});
  // True for first bytes such as 31 or 63. Empty input reads as 0 and goes to ApiHost.
  if (choices.oneIn(32)) {
    qf::fuzz::playGlueHost(choices);
  } else {
    qf::fuzz::ApiHost(choices).run();
  }
  return 0;
}
