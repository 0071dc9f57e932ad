/*
 * Records each frame of a burst by pointer and makes its reduced copy at once, counting the slot
 * as set only when that copy succeeds.
 */
#include <utility>

#include "engine/burst_sizes.h"
#include "image/image_util.h"
#include "quietframe/engine/image_func.h"

using namespace qf;

namespace {

Status reduce(Pel* pel, Image& reduced, const Image& frame) {
  // Widened to 64 bits so that the products cannot overflow; a 4002x3000 frame with a 1000x750
  // copy fails this test and takes the general shrink.
  if (frame.width == int64_t{4} * reduced.width && frame.height == int64_t{4} * reduced.height) {
    return Qframe5ImageFunc_shrink4(pel, &reduced, &frame);
  }
  if (haveSameSize(reduced, frame)) return Image_copy(&reduced, &frame);
  return Qframe5ImageFunc_shrinkImage(pel, &reduced, &frame);
}

}  // namespace

RavStatus Qframe5_setImage(Qframe5* engine, const Image* frame, int32_t index) {
  if (!engine || !frame) return RAV_INVALID_ARGUMENT;
  if (index < 0 || index >= engine->numberOfImages) return RAV_INVALID_STATE;

  // The slot is empty until the copy is whole, whatever it held before.
  engine->numberOfSetImages -= std::exchange(engine->imageSet[index], 0);
  // Only the pointer is kept, so the caller's Image must outlive its use through the engine.
  engine->images[index] = frame;
  Image& reduced = engine->reducedImages[index];
  const Size size = halved({frame->width, frame->height}, engine->param.reductionLevel);
  RETURN_IF_FAILED(Image_init(&reduced, size.width, size.height, nullptr, frame->format));
  RETURN_IF_FAILED(reduce(engine->pel, reduced, *frame));
  engine->imageSet[index] = 1;
  // Setting an index again leaves the count unchanged; a failure above leaves it one lower.
  ++engine->numberOfSetImages;
  return RAV_OK;
}
