// The merge order, each frame's motion against the base frame, and the area that they share.
#include <algorithm>
#include <span>

#include "foundation/math/arm_semantics.h"
#include "foundation/status.h"
#include "quietframe/engine/qframe5.h"
#include "quietframe/motion/tracker_util.h"

using namespace qf;

namespace {

// A frame's score together with its place in the burst, which sorting would otherwise lose.
struct RankedFrame {
  int32_t sharpness;
  int32_t index;
};

/// Reads the tracker's motion and carries it from the reduced copy to full size.
Status takeMotion(Qframe5& engine, int index) {
  Mvec8Real& matrix = engine.matrices[index];
  RETURN_IF_FAILED(Tracker_outputMvecReal(&engine.tracker, &matrix));
  // The cast keeps the division from being done in integers. A frame of 4000 with a copy of 1000
  // gives 4, so a shift of 2 pixels in the copy is one of 8 in the frame. The width alone decides,
  // so the copy has to keep the frame's proportions.
  const double scale = static_cast<double>(engine.width) / engine.reducedImages[index].width;
  return TrackerUtil_similarTransform(&matrix, &matrix, nullptr, scale, 0);
}

// Gives each frame a motion against `base`. An error ends the burst, but a frame that merely
// cannot be registered is marked and tracking goes on. Marks are only set here, so they have to be
// cleared before a new run.
Status trackFrames(Qframe5& engine, int base) {
  Tracker& tracker = engine.tracker;
  const Image& reducedBase = engine.reducedImages[base];
  RETURN_IF_FAILED(Tracker_init(&tracker, reducedBase.width, reducedBase.height));
  RETURN_IF_FAILED(Tracker_setBaseImage(&tracker, &reducedBase));
  // Read before any other frame is added, while the tracker knows only the base.
  RETURN_IF_FAILED(takeMotion(engine, base));
  for (int i = 0; i < engine.numberOfImages; ++i) {
    if (i == base) continue;
    RETURN_IF_FAILED(Tracker_addImage(&tracker, &engine.reducedImages[i]));
    RETURN_IF_FAILED(takeMotion(engine, i));
    if (tracker.failureCode != 0) {
      engine.motionFailed[i] = tracker.failureCode;
      // Replaces the unusable motion by a harmless one, since zoomInto multiplies the matrices of
      // failed frames too.
      Mvec8Real_setIdentity(&engine.matrices[i]);
    }
  }
  return RAV_OK;
}

/// Onto the grid of the chroma.
Rect roundedInward(Rect rect) {
  // The near sides go up and the far sides down to even numbers: {13, 6, 3991, 2999} becomes {14,
  // 6, 3990, 2998}. A narrow rectangle can turn inside out, which isEmpty recognises.
  return {(rect.x0 + 1) & ~1, (rect.y0 + 1) & ~1, rect.x1 & ~1, rect.y1 & ~1};
}

bool isEmpty(Rect rect) { return rect.x1 <= rect.x0 || rect.y1 <= rect.y0; }

/// Excludes the frames that are of no use, and returns the area that all the others cover.
Rect excludeUnusableFrames(Qframe5& engine) {
  // Starts from the whole frame and shrinks with each usable one. The result may be empty even
  // though each frame covers enough by itself; zoomInto checks for that.
  Rect common{0, 0, engine.width, engine.height};
  for (int i = 0; i < engine.numberOfImages; ++i) {
    Rect valid{};
    if (engine.motionFailed[i] || !Qframe5_getValidRect(&engine, &valid, &engine.matrices[i])) {
      engine.excluded[i] = 1;
      continue;
    }
    common = roundedInward({std::max(common.x0, valid.x0), std::max(common.y0, valid.y0),
                            std::min(common.x1, valid.x1), std::min(common.y1, valid.y1)});
  }
  return common;
}

/// Crops to the largest rectangle of the frame's shape in the middle of `common`, and makes every
/// motion start from the output that this is enlarged to.
Status zoomInto(Qframe5& engine, Rect common) {
  // For a frame of 4000 x 3000 and a common area {500, 0, 4000, 2250} the ratios are 0.875 and
  // 0.75. The smaller one fits both ways, so the crop is 3000 x 2250 around (2250, 1125), which is
  // {750, 0, 3750, 2250}.
  const double width = engine.width;
  const double height = engine.height;
  const double zoom = std::min((common.x1 - common.x0) / width, (common.y1 - common.y0) / height);
  const int centreX = common.x0 + (common.x1 - common.x0) / 2;
  const int centreY = common.y0 + (common.y1 - common.y0) / 2;
  const double left = centreX - zoom * width * 0.5;
  const double top = centreY - zoom * height * 0.5;
  const Rect crop = roundedInward(
      {toInt32(left), toInt32(top), toInt32(left + zoom * width), toInt32(top + zoom * height)});
  // Both are tested because a tiny common area can vanish when the crop is rounded. Nothing has
  // been stored yet, so a failure leaves the crop at the full frame that Qframe5_solve has set.
  if (isEmpty(common) || isEmpty(crop)) return RAV_FAILED;

  engine.cropRect = crop;
  engine.zoomMatrix = {
      {zoom, 0, static_cast<double>(crop.x0), 0, zoom, static_cast<double>(crop.y0), 0, 0, 1}, {}};
  // Output pixels now go through the crop before they reach a frame. This holds for one call per
  // tracking run, as a second would zoom again; trackFrames writes all the matrices anew.
  for (Mvec8Real& matrix : std::span(engine.matrices, engine.numberOfImages)) {
    RETURN_IF_FAILED(Mvec8Real_mult(&matrix, &matrix, &engine.zoomMatrix));
  }
  return RAV_OK;
}

}  // namespace

// Ranks by falling sharpness; `order` and `sharpness` may each be null, and both are indexed by
// rank, not by frame. Unusable frames stay in the list with a score of 0. Sharpness values of 50,
// 80 and 80 give the order 1, 2, 0.
RavStatus Qframe5_getRecommendedOrder(Qframe5* engine, int32_t* order, int32_t* sharpness) {
  if (!engine) return RAV_INVALID_ARGUMENT;
  const int count = engine->numberOfImages;
  RankedFrame ranking[RAV_QFRAME5_MAX_IMAGES];
  for (int i = 0; i < count; ++i) {
    const bool usable =
        !engine->motionFailed[i] && Qframe5_getValidRect(engine, nullptr, &engine->matrices[i]);
    // An insertion sort: of equally sharp frames the earlier stays in front.
    const RankedFrame frame{usable ? engine->sharpness[i] : 0, i};
    int place = i;
    for (; place > 0 && ranking[place - 1].sharpness < frame.sharpness; --place) {
      ranking[place] = ranking[place - 1];
    }
    ranking[place] = frame;
  }

  // Counts the frames that reach a share of the best score: with a ratio of 0.5, scores of 80, 50
  // and 30 set the limit at 40 and give 2.
  int sharpEnough = 0;
  for (int place = 0; place < count; ++place) {
    if (order) order[place] = ranking[place].index;
    if (sharpness) sharpness[place] = ranking[place].sharpness;
    sharpEnough += ranking[place].sharpness >=
                   toInt32(engine->param.minimumSharpnessRatio * ranking[0].sharpness);
  }
  // With no frame counted the earlier number stands. A result of 1 makes Qframe5_solve skip the
  // alignment.
  if (sharpEnough > 0) engine->numberOfImagesToMerge = sharpEnough;
  return RAV_OK;
}

// Maps the frame's corners back through the inverse motion and keeps the upright rectangle inside
// them. A motion that adds 100 to x puts the right side at 3900 of 4000, or 97.5 percent covered.
// The answer is nonzero only from validAreaPercent on; `rect` may be null, and is filled even if
// the area is too small, but not if the motion cannot be inverted or applied.
int32_t Qframe5_getValidRect(const Qframe5* engine, Rect* rect, const Mvec8Real* motion) {
  Mvec8Real toBase{};
  if (!engine || Mvec8Real_inv(&toBase, motion) != RAV_OK) return 0;

  // Each corner of the frame bounds the two sides that meet in it.
  Rect valid{0, 0, engine->width, engine->height};
  for (const bool right : {false, true}) {
    for (const bool bottom : {false, true}) {
      double x = 0;
      double y = 0;
      if (Mvec8Real_trans2DReal(&toBase, &x, &y, right ? engine->width : 0,
                                bottom ? engine->height : 0) != RAV_OK) {
        return 0;
      }
      // Of the two corners on a side the inner one counts: left corners at 12 and 30 give 30, so a
      // tilted frame leaves no gap inside the rectangle.
      if (right) valid.x1 = std::min(valid.x1, toInt32(x));
      if (!right) valid.x0 = std::max(valid.x0, toInt32(x));
      if (bottom) valid.y1 = std::min(valid.y1, toInt32(y));
      if (!bottom) valid.y0 = std::max(valid.y0, toInt32(y));
    }
  }
  if (rect) *rect = valid;
  // Has to precede the product, where two negative sides would give a positive area.
  if (isEmpty(valid)) return 0;
  // In 64 bits, because 100 times the area passes the 32-bit range beyond about 21 million pixels.
  const int64_t covered = int64_t{valid.x1 - valid.x0} * (valid.y1 - valid.y0);
  return 100 * covered >=
         int64_t{toInt32(engine->param.validAreaPercent)} * engine->width * engine->height;
}

// A negative `base` counts as 0. The crop is reset first, so that it also holds for a single
// frame, which needs no motion and returns early.
RavStatus Qframe5_solve(Qframe5* engine, int32_t base) {
  base = std::max(base, 0);
  if (!engine || base >= engine->numberOfImages) return RAV_INVALID_ARGUMENT;
  engine->cropRect = {0, 0, engine->width, engine->height};
  if (engine->numberOfImagesToMerge == 1) return RAV_OK;
  if (engine->numberOfSetImages < engine->numberOfImages) return RAV_UNSUPPORTED;

  RETURN_IF_FAILED(trackFrames(*engine, base));
  // Called even without scaling, as it also marks the excluded frames; the area itself is then not
  // used.
  const Rect common = excludeUnusableFrames(*engine);
  return engine->param.autoScaling ? zoomInto(*engine, common) : RAV_OK;
}
