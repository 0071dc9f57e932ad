#include <algorithm>

#include "engine/burst_sizes.h"
#include "foundation/memory/allocate.h"
#include "image/formats.h"
#include "quietframe/engine/placement.h"

using namespace qf;

namespace {

/// The size is asked before the workers are chosen, so it counts as many as a Pel can have.
constexpr int64_t kWorkers = RAV_PEL_MAX_THREADS + 1;

/// The arena's overhead, for more blocks than a burst ever holds at once.
constexpr int64_t kBlockOverhead = 512 * kMaxBlockOverhead;

/// Stands for a part that is impossible, and makes the sum so.
constexpr int64_t kTooLarge = int64_t{1} << 31;

int64_t orTooLarge(int32_t bytes) { return bytes < 0 ? kTooLarge : bytes; }

int64_t bytesOf(Size size, ImageFormat format) {
  const int32_t bytes = Image_getSize(size.width, size.height, format, RAV_SIZE_TOTAL);
  const bool refused = bytes == 0 && size.area() > 0 && layoutOf(format).planeCount() > 0;
  return refused ? kTooLarge : bytes;
}

/// Whether the longest chain of steps needs the spare image, whichever frame is the output.
Status mayNeedSpareImage(const Qframe5Param& param, bool& needed) {
  for (const bool sharpening : {true, false}) {
    for (const bool baseIsOutput : {true, false}) {
      const Qframe5PlanInput input{
          .allowOutputOverInput = param.allowOutputOverInput,
          .baseIsOutput = baseIsOutput,
          .otherIsOutput = !baseIsOutput,
          .singleMerge = 0,
          .chromaPlane = 0,
          .autoScaling = param.autoScaling,
          .chromaPasses = sharpening ? 0 : param.chromaNoiseReductionIteration,
          .sharpnessLevel = sharpening ? param.sharpnessEnhanceLevel : 0,
          .hasPostMerge = 1,
          .hasPostLumaDenoise = 1,
          .hasPostChromaDenoise = 1,
          .hasPostSharpen = 1,
      };
      Qframe5Plan plan;
      RETURN_IF_FAILED(Qframe5Util_assignImagePointers(&plan, &input));
      needed = plan.needsSpareImage;
      if (needed) return RAV_OK;
    }
  }
  return RAV_OK;
}

/// The scratch of the image operations, over four bytes a pixel, and the guided filter's images.
/// The scratch is idle while a finishing filter runs, so it also holds that filter's images.
int64_t filterBytes(Size frame, ImageFormat format) {
  constexpr uint32_t kOperations = RAV_IMAGEPROC2_FILTER_3X3 | RAV_IMAGEPROC2_PGAUSS_BLUR |
                                   RAV_IMAGEPROC2_RENDER | RAV_IMAGEPROC2_RESIZE;
  GuidedFilterParam guided;
  GuidedFilterParam_setDefault(&guided);
  return orTooLarge(ImageProc2_getBufferSize(frame.width, frame.height, kOperations)) +
         orTooLarge(GuidedFilter_getBufferSize(frame.width, frame.height, format, &guided));
}

}  // namespace

int32_t Qframe5_getBufferSize(int32_t width, int32_t height, int32_t numberOfImages,
                              ImageFormat format, const Qframe5Param* param) {
  const Size frame{width, height};
  if (width < 1 || height < 1 || frame.area() > INT32_MAX) return -1;
  const Qframe5Param settings = param ? *param : defaultParam(frame);
  const int64_t scaleSquared = int64_t{settings.workScale} * settings.workScale;
  const int64_t workArea = scaleSquared > 0 ? frame.area() / scaleSquared : 0;
  bool spare = false;
  if (workArea == 0 || trackedArea(frame, settings) == 0 ||
      mayNeedSpareImage(settings, spare) != RAV_OK) {
    return -1;
  }

  const ImageFormat planeFormat = isDeep(format) ? RAV_FORMAT_UINT16 : RAV_FORMAT_UINT8;
  const Size work = workSizeForArea(frame, workArea);
  const int64_t map = bytesOf(work, RAV_FORMAT_UINT8);
  const int64_t reducedFrame = bytesOf(halved(frame, settings.reductionLevel), format);

  // A pyramid is at most 4/3 of its finest level.
  const int64_t maps = 3 * map + bytesOf(work, RAV_FORMAT_UINT16) + bytesOf(work, planeFormat);
  const int64_t frames = (spare ? 2 : 1) * bytesOf(frame, format) + numberOfImages * reducedFrame;
  const int64_t pyramids =
      4 * levelCount(work) * int{sizeof(Image)} + 8 * bytesOf(work, format) / 3 + 8 * map / 3;
  const int64_t tracker =
      4 * bytesOf(sizeForArea(frame, trackedArea(frame, settings)), RAV_FORMAT_UINT8) / 3;

  // What single steps hold while they run.
  const int64_t sortKeys = int64_t{8} * numberOfImages;
  const int64_t warp = 10 * kWorkers * width + bytesOf({width, work.height}, RAV_FORMAT_UINT8);
  const int64_t chromaGuides = 2 * bytesOf({width - width / 2, height - height / 2}, planeFormat);
  const int64_t sharpening = 5 * kWorkers * width * (isDeep(format) ? 80 : 40);
  const int64_t temporary = std::max({sortKeys, reducedFrame, warp, chromaGuides, sharpening});

  return bufferSizeOrRefusal(maps + frames + pyramids + tracker + filterBytes(frame, format) +
                             temporary + kBlockOverhead);
}
