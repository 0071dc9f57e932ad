#include "quietframe/foundation/priority_queue.h"

#include "foundation/containers/array_list.h"
#include "foundation/containers/heap.h"

using namespace qf;

namespace {

/// The waiting element does not pass an equal one, which saves copies.
struct ElementHeap {
  const PriorityQueue& queue;
  const void* waiting;

  uint8_t* at(int32_t index) const { return elementAt(queue.list, index); }
  bool less(const void* a, const void* b) const {
    return elementsOf(queue.list).compare(queue.compare, a, b) < 0;
  }

  bool belongsAbove(int32_t index) const { return less(at(index), waiting); }
  bool belongsBelow(int32_t index) const { return less(waiting, at(index)); }
  bool prefersRightSiblingOf(int32_t left) const { return !less(at(left + 1), at(left)); }
  void move(int32_t to, int32_t from) const { elementsOf(queue.list).copy(at(to), at(from)); }
  void fill(int32_t hole) const { elementsOf(queue.list).copy(at(hole), waiting); }
};

}  // namespace

RavStatus construct_PriorityQueue(PriorityQueue* queue, Env* env, int32_t elementSize) {
  queue->compare = nullptr;
  return construct_ArrayList(&queue->list, env, elementSize);
}

RavStatus destruct_PriorityQueue(PriorityQueue* queue) { return destruct_ArrayList(&queue->list); }
RavStatus PriorityQueue_clear(PriorityQueue* queue) { return ArrayList_clear(&queue->list); }
RavStatus PriorityQueue_init(PriorityQueue* queue) { return PriorityQueue_clear(queue); }
RavStatus PriorityQueue_recycle(PriorityQueue* queue) { return PriorityQueue_clear(queue); }

RavStatus PriorityQueue_setElementFunc(PriorityQueue* queue, void* context,
                                       ElementConstruct construct, ElementDestruct destruct,
                                       ElementCopy copy, ElementCompare compare) {
  queue->compare = compare;
  return ArrayList_setElementFunc(&queue->list, context, construct, destruct, copy);
}

RavStatus PriorityQueue_add(PriorityQueue* queue, const void* element) {
  RETURN_IF_FAILED(growByOne(queue->list, element));
  const ElementHeap heap{*queue, element};
  heap.fill(raiseHole(heap, queue->list.size - 1));
  return RAV_OK;
}

void* PriorityQueue_front(const PriorityQueue* queue) { return queue->list.data; }

RavStatus PriorityQueue_pop(PriorityQueue* queue) {
  if (queue->list.size == 0) return RAV_INVALID_STATE;
  const int32_t last = queue->list.size - 1;
  const ElementHeap heap{*queue, elementAt(queue->list, last)};
  heap.fill(sinkHole(heap, 0, last));
  return ArrayList_resize(&queue->list, last);
}
