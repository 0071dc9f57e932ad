// Building, copying, saving and restoring a TrackerFPList.
#include "foundation/math/integer.h"
#include "foundation/memory/allocate.h"
#include "foundation/scope_exit.h"
#include "motion/tracker/block.h"
#include "quietframe/motion/tracker_list.h"

using namespace qf;

namespace {

/// Calls `body` with a pointer to each array member.
template <class Body>
void forEachArray(Body body) {
  using List = TrackerFPList;
  // Reserving, copying and releasing all go through here, so an array member has to be named here
  // to take part in any of them.
  for (const auto words :
       {&List::baseX, &List::baseY, &List::trackedX, &List::trackedY, &List::score, &List::used}) {
    body(words);
  }
  body(&List::blockStates);
  body(&List::statistics);
}

/// Empties the list and gives it zeroed room for `capacity` points.
Status reserve(TrackerFPList& list, int capacity) {
  TrackerFPList_clear(&list);
  if (capacity < 1) return RAV_OK;
  bool complete = true;
  forEachArray([&]<class T>(T* TrackerFPList::*array) {
    list.*array = allocateZeroed<T>(list.env, capacity);
    // The loop goes on after a failure, and the clear below then releases whatever was obtained.
    complete = complete && list.*array;
  });
  if (complete) return RAV_OK;
  TrackerFPList_clear(&list);
  return RAV_OUT_OF_MEMORY;
}

/// The same for points of a block type that are not tracked yet.
Status startAfresh(TrackerFPList& list, int capacity, int32_t blockType) {
  // Clearing first means that a bad capacity or block type leaves an empty list, not the old
  // points.
  TrackerFPList_clear(&list);
  if (capacity < 0) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(TrackerBlock_getFuncTbl(&list.blockTable, blockType));
  list.blockType = blockType;
  RETURN_IF_FAILED(reserve(list, capacity));
  // Zero would pass for a tracked position, so the zeroed arrays need this marker. The count stays
  // 0 until the caller has filled in points.
  std::fill_n(list.trackedX, capacity, RAV_POINT_NOT_FOUND);
  std::fill_n(list.trackedY, capacity, RAV_POINT_NOT_FOUND);
  return RAV_OK;
}

int32_t packedSize(const TrackerFPList& list, int i) {
  return list.blockTable.getPackedSize(&list.blockStates[i]);
}

}  // namespace

RavStatus construct_TrackerFPList(TrackerFPList* list, Env* env) {
  if (!list) return RAV_INVALID_ARGUMENT;
  *list = {};
  list->env = env;
  return TrackerBlock_getFuncTbl(&list->blockTable, RAV_BLOCK_HYBRID);
}

RavStatus destruct_TrackerFPList(TrackerFPList* list) { return TrackerFPList_clear(list); }

RavStatus TrackerFPList_clear(TrackerFPList* list) {
  if (!list) return RAV_INVALID_ARGUMENT;
  // The block type and its function table stay, only the points go.
  list->count = 0;
  forEachArray([&](auto array) { release(list->env, list->*array); });
  return RAV_OK;
}

RavStatus TrackerFPList_set(TrackerFPList* list, const FeatPntList* points, const Image* image,
                            int32_t blockType) {
  if (!list || !points || !image) return RAV_INVALID_ARGUMENT;
  // Room is made for all candidates, though fewer may be kept.
  RETURN_IF_FAILED(startAfresh(*list, points->count, blockType));
  for (const FeatPnt& point : std::span(points->entries, points->count)) {
    const int k = list->count;
    // Points too near the edge, and those whose block cannot be set up, are skipped. The count
    // then stays put, so the next point reuses the slot and the arrays have no gaps.
    if (!hasSquareAround(*image, point.x, point.y, kBlockRadius + 1) ||
        list->blockTable.init(&list->blockStates[k], image, point.x, point.y, point.score)) {
      continue;
    }
    list->baseX[k] = point.x;
    list->baseY[k] = point.y;
    list->score[k] = point.score;
    ++list->count;
  }
  return RAV_OK;
}

RavStatus TrackerFPList_copy(TrackerFPList* dst, const TrackerFPList* src) {
  if (!dst || !src) return RAV_INVALID_ARGUMENT;
  // Needed because reserving room clears the destination, which here would also be the source.
  if (dst == src) return RAV_OK;
  // The room is cut to the points in use and comes from the destination's own environment, which
  // is not copied.
  RETURN_IF_FAILED(reserve(*dst, src->count));
  forEachArray([&](auto array) { std::copy_n(src->*array, src->count, dst->*array); });
  dst->count = src->count;
  dst->blockType = src->blockType;
  // The states can only be read through the functions of their block type, so the table goes with
  // them.
  dst->blockTable = src->blockTable;
  return RAV_OK;
}

RavStatus TrackerFPList_getDumpSize(const TrackerFPList* list, int32_t* size) {
  if (!list || !size) return RAV_INVALID_ARGUMENT;
  *size = 0;
  // Each state is asked for its own size, so no fixed size per point is assumed.
  for (int i = 0; i < list->count; ++i) *size += packedSize(*list, i);
  return RAV_OK;
}

RavStatus TrackerFPList_dumpPacked(TrackerFPList* list, void* dst) {
  if (!list || !dst) return RAV_INVALID_ARGUMENT;
  Status status = RAV_OK;
  auto* record = static_cast<uint8_t*>(dst);
  for (int i = 0; i < list->count; ++i) {
    // Failures are gathered and the remaining points are still packed, each at its proper place.
    status |= list->blockTable.pack(&list->blockStates[i], record, list->baseX[i], list->baseY[i],
                                    list->score[i]);
    record += packedSize(*list, i);
  }
  return status;
}

RavStatus TrackerFPList_loadPacked(TrackerFPList* list, int32_t count, const void* src,
                                   int32_t blockType) {
  if (!list || !src) return RAV_OK;
  RETURN_IF_FAILED(startAfresh(*list, count, blockType));
  // Any early return below empties the list, so a partly unpacked one is never left behind.
  ScopeExit discard([&] { TrackerFPList_clear(list); });
  const auto* record = static_cast<const uint8_t*>(src);
  for (int i = 0; i < count; ++i) {
    RETURN_IF_FAILED(list->blockTable.unpack(&list->blockStates[i], &list->baseX[i],
                                             &list->baseY[i], &list->score[i], record));
    // The size is asked of the state just unpacked, so this cannot move above the call.
    record += packedSize(*list, i);
  }
  discard.dismiss();
  list->count = count;
  return RAV_OK;
}
