/*
 * Picks well spread corner points by laying a grid over the image and taking the strongest corner
 * response of each cell. The candidates are sorted by score and cut to the wanted number; if that
 * leaves too few and subdivision is on, cells are quartered in rounds, with a new sort after each
 * round. Cells and points are in image pixels, while the response image has one sample per `step`
 * pixels, so coordinates are divided by `step` on the way in and multiplied on the way out. A list
 * has a fixed capacity and refuses points once it is full.
 */
#include "quietframe/motion/feature_points.h"

#include <numeric>

#include "foundation/memory/allocate.h"
#include "image/image_util.h"
#include "kernels/plane.h"
#include "motion/tracker/corner_response.h"
#include "quietframe/foundation/raw_double.h"

using namespace qf;

namespace {

constexpr int kMaxScore = 255;
constexpr int kMinStrictScore = 6;
constexpr int kMinImageSide = 24;

bool isResponseImage(const Image* image) {
  return image && image->format == RAV_FORMAT_INT32 && image->plane[0];
}

struct Grid {
  int cellSize;
  int step;
};

// Chooses cells whose area is about the image's share per wanted point. For 320x240 and 300 points
// that is 76800 / 300 = 256, so cells of 16 pixels with a response every 4. The lower limits of 4
// and 2 leave at least two responses along a full cell's side. `wanted` must not be zero.
Grid gridFor(const Image& image, int wanted) {
  const int size = isqrt(saturate<int32_t>(int64_t{image.width} * image.height / wanted));
  return {std::max(size, 4), std::clamp(size >> 2, 2, 8)};
}

/// Quarters cells, the best first, until there are enough points or no more come of it.
Status subdivideCells(FeatPntList& list, const Image& responses, int step, int wanted,
                      int scoreScale) {
  // Starting at -1 lets the first round run whatever the count is.
  for (int before = -1; list.count < wanted && list.count != before;) {
    before = list.count;
    for (int k = 0; k < before && list.count < wanted; ++k) {
      // The status is not needed here: a cell too small to divide just stays, and an index that a
      // shrinking list has left behind is turned away.
      FeatPntList_div(&list, k, &responses, step, scoreScale);
    }
    // Sorting again puts the best cells first for the next round. It also cuts the overshoot, as
    // one division can add up to three points net.
    RETURN_IF_FAILED(FeatPntList_strip(&list, wanted));
  }
  return RAV_OK;
}

}  // namespace

RavStatus construct_FeatPntList(FeatPntList* list, int32_t capacity, Env* env) {
  if (!list || capacity < 0) return RAV_INVALID_ARGUMENT;
  *list = {nullptr, 0, 0, env};
  // A list without room is valid but has no entries, and adding to it gives RAV_INVALID_STATE.
  if (capacity == 0) return RAV_OK;
  list->entries = allocateZeroed<FeatPnt>(env, capacity);
  if (!list->entries) return RAV_OUT_OF_MEMORY;
  list->capacity = capacity;
  return RAV_OK;
}

RavStatus destruct_FeatPntList(FeatPntList* list) {
  if (!list) return RAV_INVALID_ARGUMENT;
  release(list->env, list->entries);
  return RAV_OK;
}

RavStatus FeatPntList_init(FeatPntList* list) {
  if (!list) return RAV_INVALID_ARGUMENT;
  list->count = 0;
  return RAV_OK;
}

// Success returns the new count rather than RAV_OK.
int32_t FeatPntList_add(FeatPntList* list, const FeatPnt* point) {
  if (!list || !point) return RAV_INVALID_ARGUMENT;
  if (!list->entries || list->count >= list->capacity) return RAV_INVALID_STATE;
  list->entries[list->count] = *point;
  return ++list->count;
}

int32_t FeatPntList_addFeatPnt(FeatPntList* list, const Rect* cell, const Image* responses,
                               int32_t step, int32_t strict, int32_t scoreScale) {
  if (!list || !cell || !isResponseImage(responses) || step < 1) return RAV_INVALID_ARGUMENT;
  const Rect samples{cell->x0 / step, cell->y0 / step, cell->x1 / step, cell->y1 / step};
  // A cell narrower than a step can be empty once divided: with a step of 8, pixels 8 to 15 become
  // samples 1 to 1. Such slivers at the image's edge are rejected here.
  if (samples.x0 < 0 || samples.x0 >= samples.x1 || samples.x1 > responses->width ||
      samples.y0 < 0 || samples.y0 >= samples.y1 || samples.y1 > responses->height) {
    return RAV_INVALID_ARGUMENT;
  }

  FeatPnt point{};
  point.cell = *cell;
  int32_t best = 0;
  for (int j = samples.y0; j < samples.y1; ++j) {
    const int32_t* const row = planeOf<const int32_t>(*responses).row(j);
    for (int i = samples.x0; i < samples.x1; ++i) {
      // Starting from zero skips negative responses. Of equal responses the last one in row order
      // wins.
      if (row[i] < best) continue;
      best = row[i];
      point.x = i * step;
      point.y = j * step;
    }
  }
  // The score is the fourth root of the response times a Q15 scale. A response of 160000 gives 20
  // at a scale of 32768 and 5 at 8192, which a strict call rejects. The product needs 64 bits for
  // large scales.
  const int64_t score = int64_t{isqrt(isqrt(best))} * scoreScale >> 15;
  if (best == 0 || (strict && score < kMinStrictScore)) return RAV_INVALID_STATE;
  point.score = static_cast<int32_t>(std::min<int64_t>(score, kMaxScore));
  return FeatPntList_add(list, &point);
}

// Sorts by falling score and keeps at most `wanted` points. Points of equal score keep their
// order, so the result is repeatable.
RavStatus FeatPntList_strip(FeatPntList* list, int32_t wanted) {
  if (!list || wanted < 1) return RAV_INVALID_ARGUMENT;
  if (list->count < 1) return RAV_OK;
  ScopedBuffer<FeatPnt> unsorted(list->env);
  ScopedBuffer<int32_t> places(list->env);
  RETURN_IF_FAILED(unsorted.allocate(list->count));
  RETURN_IF_FAILED(places.allocateZeroed(kMaxScore + 1));
  std::copy_n(list->entries, list->count, unsorted.data());

  // A counting sort.
  const auto placeOf = [&](const FeatPnt& point) -> int32_t& {
    // Counting down from the top score puts the best first, and the clamp keeps any score inside
    // the table.
    return places[kMaxScore - std::clamp(point.score, 0, kMaxScore)];
  };
  for (const FeatPnt& point : unsorted.span()) ++placeOf(point);
  // Turns counts into the first place of each score. For scores 10, 200, 10 the place for 200
  // becomes 0 and the one for 10 becomes 1, and each copy then moves its place on by one.
  std::exclusive_scan(places.data(), places.data() + places.size(), places.data(), 0);
  for (const FeatPnt& point : unsorted.span()) list->entries[placeOf(point)++] = point;
  list->count = std::min(list->count, wanted);
  return RAV_OK;
}

RavStatus FeatPntList_div(FeatPntList* list, int32_t index, const Image* responses, int32_t step,
                          int32_t scoreScale) {
  if (!list || !isResponseImage(responses) || step < 1 || index < 0 || index >= list->count) {
    return RAV_INVALID_ARGUMENT;
  }
  const auto [left, top, right, bottom] = list->entries[index].cell;
  // Two steps per side give each quadrant at least one response to look at.
  if (std::min(int64_t{right} - left, int64_t{bottom} - top) < 2 * int64_t{step}) {
    return RAV_INVALID_STATE;
  }
  const int32_t x = std::midpoint(left, right), y = std::midpoint(top, bottom);
  for (const Rect& quadrant : {Rect{left, top, x, y}, Rect{x, top, right, y},
                               Rect{left, y, x, bottom}, Rect{x, y, right, bottom}}) {
    FeatPntList_addFeatPnt(list, &quadrant, responses, step, 1, scoreScale);
  }
  // The divided point has to go, because its own corner lies in one of the quadrants and would
  // otherwise be listed twice. The last entry fills the gap, so the list is unsorted until the
  // next strip.
  list->entries[index] = list->entries[--list->count];
  return RAV_OK;
}

RavStatus calcFeatPntList(FeatPntList* list, const Image* image, int32_t wanted, int32_t window,
                          int32_t subdivide, int32_t scoreScale, int32_t method) {
  return TrackerFeatPntList_calc(list, image, wanted, window, subdivide, scoreScale, method,
                                 nullptr);
}

RavStatus TrackerFeatPntList_calc(FeatPntList* list, const Image* image, int32_t wanted,
                                  int32_t window, int32_t subdivide, int32_t scoreScale,
                                  int32_t method, ParallelExecutor* executor) {
  if (!list || !image) return RAV_INVALID_ARGUMENT;
  list->count = 0;
  if (wanted < 0) return RAV_INVALID_ARGUMENT;
  if (wanted == 0 || std::min(image->width, image->height) < kMinImageSide) return RAV_OK;

  const auto [cellSize, step] = gridFor(*image, wanted);
  ScopedImage responses(list->env);
  RETURN_IF_FAILED(computeResponses(&responses, image, step, window, method, executor));
  for (int y = 0; y < image->height; y += cellSize) {
    for (int x = 0; x < image->width; x += cellSize) {
      const Rect cell{x, y, std::min(x + cellSize, image->width),
                      std::min(y + cellSize, image->height)};
      // Cells without a usable corner add nothing, and that is no error. `subdivide` also serves
      // as the strict flag, so weak corners are only accepted when no cells will be divided.
      FeatPntList_addFeatPnt(list, &cell, &responses, step, subdivide, scoreScale);
    }
  }
  RETURN_IF_FAILED(FeatPntList_strip(list, wanted));
  return subdivide ? subdivideCells(*list, responses, step, wanted, scoreScale) : RAV_OK;
}
