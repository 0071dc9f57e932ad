// Chooses where the frames' sharpness is measured. The measure itself is Qframe5ImageFunc_evalBlur.
#include <algorithm>
#include <span>

#include "engine/frame.h"
#include "quietframe/engine/image_func.h"
#include "quietframe/engine/qframe5.h"
#include "quietframe/foundation/raw_double.h"

using namespace qf;

namespace {

// The side and the area go together: 32 * 32 = 1024 = 2^10, so the block means below are shifts by
// 10 instead of divisions.
constexpr int kBlockSide = 32;
constexpr int kLog2BlockArea = 10;

// Leaves the result in the frame's own entry of `engine.sharpness`. The two widths handed to the
// measure are a factor of sqrt(2) apart.
Status score(Qframe5& engine, int index, const Image& image) {
  const double sigma = engine.param.sharpnessSigma;
  return Qframe5ImageFunc_evalBlur(engine.pel, &engine.sharpness[index], &image,
                                   sigma * RawDouble_sqrt(2.0), sigma);
}

Status scoreArea(Qframe5& engine, int index, const Image& image, Rect area) {
  ScopedImage view(engine.env);
  // x1 and y1 are exclusive. The sides are subtracted in 64 bits and then clamped, as the
  // difference of two extreme 32-bit edges would overflow.
  RETURN_IF_FAILED(Image_initSubImageY(&view, &image, area.x0, area.y0,
                                       saturate<int32_t>(int64_t{area.x1} - area.x0),
                                       saturate<int32_t>(int64_t{area.y1} - area.y0)));
  return score(engine, index, view);
}

// Maps a coordinate between two image sizes, rounding towards zero: 1001 of 4000 columns becomes
// 250 of 1000. The product is taken in 64 bits, and an empty source size gives 0.
int32_t rescale(int32_t position, int32_t to, int32_t from) {
  return from > 0 ? saturate<int32_t>(int64_t{position} * to / from) : 0;
}

bool isMissingFrames(const Qframe5& engine) {
  return engine.numberOfSetImages < engine.numberOfImages;
}

// An engine without an output counts as not deep.
bool hasDeepOutput(const Qframe5& engine) {
  return engine.output && isSemiplanar10(engine.output->format);
}

Status scoreWholeFrames(Qframe5& engine) {
  if (isMissingFrames(engine)) return RAV_UNSUPPORTED;
  for (int i = 0; i < engine.numberOfImages; ++i) {
    RETURN_IF_FAILED(score(engine, i, engine.reducedImages[i]));
  }
  return RAV_OK;
}

// Uses the first face alone. Its rectangle is in full-size coordinates, and is scaled once by the
// size of reduced frame 0, so that the same area is scored in each frame.
Status scoreFace(Qframe5& engine) {
  if (hasDeepOutput(engine) || isMissingFrames(engine)) return RAV_UNSUPPORTED;
  if (engine.numberOfFaceRects < 1) return RAV_INVALID_ARGUMENT;
  const FaceRect& face = engine.faceRects[0];
  const auto x = [&](int32_t column) {
    return rescale(column, engine.reducedImages[0].width, engine.width);
  };
  const auto y = [&](int32_t row) {
    return rescale(row, engine.reducedImages[0].height, engine.height);
  };
  const Rect area{x(face.left), y(face.top), x(face.right), y(face.bottom)};
  for (int i = 0; i < engine.numberOfImages; ++i) {
    RETURN_IF_FAILED(scoreArea(engine, i, engine.reducedImages[i], area));
  }
  return RAV_OK;
}

/// The variance within a block of the first frame, less the most that any of its pixels varies from
/// frame to frame: high for texture that holds still.
int stillTexture(std::span<const Plane<const uint8_t>> frames, int left, int top) {
  // Unsigned 32 bits hold every product: the reciprocal undoes the sum over the frames.
  const uint32_t reciprocal = kQ15One / frames.size();
  int sum = 0;
  int sumOfSquares = 0;
  int temporal = 0;
  for (int y = top; y < top + kBlockSide; ++y) {
    uint32_t sums[kBlockSide] = {};
    uint32_t squares[kBlockSide] = {};
    for (const Plane<const uint8_t>& frame : frames) {
      const uint8_t* const row = frame.row(y) + left;
      for (int x = 0; x < kBlockSide; ++x) {
        sums[x] += row[x];
        squares[x] += row[x] * row[x];
      }
    }
    const uint8_t* const first = frames.front().row(y) + left;
    for (int x = 0; x < kBlockSide; ++x) {
      sum += first[x];
      sumOfSquares += first[x] * first[x];
      const int mean = static_cast<int>(sums[x] * reciprocal >> 15);
      // Variance over time as mean of squares less square of mean: 100 and 110 in two frames give
      // 11050 - 105 * 105 = 25. The maximum lets a single moving pixel spoil a block.
      temporal = std::max(temporal, static_cast<int>(squares[x] * reciprocal >> 15) - mean * mean);
    }
  }
  const int mean = sum >> kLog2BlockArea;
  // Half the pixels at 0 and half at 100 give 5000 - 50 * 50 = 2500. The result is negative where
  // the change over time outweighs the texture.
  return (sumOfSquares >> kLog2BlockArea) - mean * mean - temporal;
}

struct Position {
  int x = 0;
  int y = 0;
};

// The first of equal blocks wins, and (0, 0) stands where none scores above 0. A block must end
// before the last column and row: a width of 64 offers x = 0 alone.
Position findBestBlock(std::span<const Plane<const uint8_t>> frames) {
  Position best;
  int bestScore = 0;
  for (int y = 0; y + kBlockSide < frames.front().height; y += kBlockSide) {
    for (int x = 0; x + kBlockSide < frames.front().width; x += kBlockSide) {
      if (const int blockScore = stillTexture(frames, x, y); blockScore > bestScore) {
        bestScore = blockScore;
        best = {x, y};
      }
    }
  }
  return best;
}

/// Picks the block on the reduced copies, and scores it at full size.
Status scoreBestBlock(Qframe5& engine) {
  if (engine.numberOfSetImages < 1) return RAV_INVALID_STATE;
  if (hasDeepOutput(engine)) return RAV_UNSUPPORTED;
  // The check of numberOfSetImages above is what lets this index be used without testing for the
  // end.
  const auto first = std::ranges::find(engine.imageSet, 1) - engine.imageSet;
  const Image& reduced = engine.reducedImages[first];
  Plane<const uint8_t> planes[RAV_QFRAME5_MAX_IMAGES];
  size_t count = 0;
  for (int i = 0; i < engine.numberOfImages; ++i) {
    if (!engine.imageSet[i]) continue;
    // stillTexture() reads every plane at the same coordinates, within bounds taken from the first
    // one.
    if (!haveSameSize(engine.reducedImages[i], reduced)) return RAV_INVALID_ARGUMENT;
    planes[count++] = planeOf<const uint8_t>(engine.reducedImages[i]);
  }

  const Position block = findBestBlock({planes, count});
  const auto x = [&](int column) {
    return rescale(column, engine.images[first]->width, reduced.width);
  };
  const auto y = [&](int row) {
    return rescale(row, engine.images[first]->height, reduced.height);
  };
  // Start and side are scaled apart, so the area has the same size whichever block wins, and
  // rounding down twice cannot push its end past the scaled end of the block.
  const Rect area{x(block.x), y(block.y), x(block.x) + x(kBlockSide), y(block.y) + y(kBlockSide)};
  for (int i = 0; i < engine.numberOfImages; ++i) {
    // Frames not set keep the score they had.
    if (engine.imageSet[i]) RETURN_IF_FAILED(scoreArea(engine, i, *engine.images[i], area));
  }
  return RAV_OK;
}

}  // namespace

// Whole frames and faces need the full burst, while the best block makes do with the frames set so
// far. A failure midway leaves the scores of the earlier frames written.
RavStatus Qframe5_evaluateSharpness(Qframe5* engine) {
  if (!engine) return RAV_INVALID_ARGUMENT;
  switch (engine->param.sharpnessEvaluationMethod) {
    case RAV_SHARPNESS_OF_WHOLE_FRAME:
      return scoreWholeFrames(*engine);
    case RAV_SHARPNESS_OF_BEST_BLOCK:
      return scoreBestBlock(*engine);
    case RAV_SHARPNESS_OF_FACE:
      return scoreFace(*engine);
    default:
      return RAV_FAILED;
  }
}
