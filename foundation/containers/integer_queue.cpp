/*
 * Implements max-heaps of 32-bit and 64-bit integers with one set of templates, from which a macro
 * makes the public functions. The largest value is at index 0, and the children of index i are at
 * 2i + 1 and 2i + 2. Insertion and removal move a hole through the array and write the waiting
 * value once, where the hole stops. Taking from an empty queue gives -1, just as a stored -1
 * would.
 */
#include <algorithm>
#include <type_traits>

#include "foundation/containers/heap.h"
#include "foundation/memory/allocate.h"
#include "quietframe/foundation/priority_queue.h"

using namespace qf;

namespace {

constexpr int32_t kGrowthStep = 4096;

// The type of `data` tells the two queues apart, so the templates need no second parameter.
template <class Queue>
using ValueOf = std::remove_pointer_t<decltype(Queue::data)>;

/// The waiting value passes an equal one.
template <class Value>
struct IntegerHeap {
  Value* values;
  Value waiting;

  bool belongsAbove(int32_t index) const { return waiting >= values[index]; }
  bool belongsBelow(int32_t index) const { return waiting <= values[index]; }
  bool prefersRightSiblingOf(int32_t left) const { return values[left + 1] > values[left]; }
  void move(int32_t to, int32_t from) const { values[to] = values[from]; }
};

template <class Queue>
Status reset(Queue& queue, Env* env) {
  queue = {env, nullptr, 0, 0};
  return RAV_OK;
}

template <class Queue>
Status freeAndReset(Queue& queue, Env* env) {
  release(queue.env, queue.data);
  return reset(queue, env);
}

// Only ever grows: a capacity at or below the present one changes nothing, and a failed allocation
// leaves the queue as it was.
template <class Queue>
Status setCapacity(Queue& queue, int32_t capacity) {
  if (capacity <= queue.capacity) return RAV_OK;
  auto* const data = allocate<ValueOf<Queue>>(queue.env, capacity);
  if (!data) return RAV_OUT_OF_MEMORY;
  std::copy_n(queue.data, queue.size, data);
  release(queue.env, queue.data);
  queue.data = data;
  queue.capacity = capacity;
  return RAV_OK;
}

template <class Queue>
Status add(Queue& queue, ValueOf<Queue> value) {
  if (queue.size == queue.capacity) {
    RETURN_IF_FAILED(setCapacity(queue, queue.capacity + kGrowthStep));
  }
  const IntegerHeap<ValueOf<Queue>> heap{queue.data, value};
  // The hole opens behind the last value. Adding 9 to [8, 5, 7] moves 5 to index 3 and 8 to index
  // 1, giving [9, 8, 7, 5].
  queue.data[raiseHole(heap, queue.size++)] = value;
  return RAV_OK;
}

/// The last value fills the gap. It comes from another branch, so it may have to go either way.
template <class Queue>
ValueOf<Queue> removeAt(Queue& queue, int32_t index) {
  const auto removed = queue.data[index];
  if (index == --queue.size) return removed;
  // The last value now lies just past the shortened heap, where it can still be read.
  const IntegerHeap<ValueOf<Queue>> heap{queue.data, queue.data[queue.size]};
  const int32_t hole = sinkHole(heap, index, queue.size);
  // A value that sank has no need to rise, so only one that stayed is tried upwards. Removing 1
  // from [9, 3, 8, 1, 2, 7, 6] puts 6 in its place at index 3, where it has no children; it then
  // passes 3, giving [9, 6, 8, 3, 2, 7].
  queue.data[hole == index ? raiseHole(heap, index) : hole] = heap.waiting;
  return removed;
}

template <class Queue>
Status removeValue(Queue* queue, ValueOf<Queue> value) {
  if (!queue) return RAV_INVALID_ARGUMENT;
  // A heap is not sorted, so this looks through the whole array and takes the first match; equal
  // values further on stay.
  const auto index =
      static_cast<int32_t>(std::find(queue->data, queue->data + queue->size, value) - queue->data);
  if (index == queue->size) return RAV_NOT_FOUND;
  removeAt(*queue, index);
  return RAV_OK;
}

}  // namespace

// NOLINTBEGIN(bugprone-macro-parentheses): the arguments are types.
#define DEFINE_INTEGER_QUEUE(Queue, Value)                                                  \
  RavStatus construct_##Queue(Queue* queue, Env* env) { return reset(*queue, env); }        \
  RavStatus destruct_##Queue(Queue* queue) { return freeAndReset(*queue, nullptr); }        \
  RavStatus Queue##_clear(Queue* queue) { return freeAndReset(*queue, queue->env); }        \
  RavStatus Queue##_init(Queue* queue) { return Queue##_clear(queue); }                     \
  RavStatus Queue##_recycle(Queue* queue) { return Queue##_clear(queue); }                  \
  RavStatus Queue##_setCapacity(Queue* queue, int32_t capacity) {                           \
    return setCapacity(*queue, capacity);                                                   \
  }                                                                                         \
  RavStatus Queue##_add(Queue* queue, Value value) { return add(*queue, value); }           \
  Value Queue##_remove(Queue* queue) { return queue->size > 0 ? removeAt(*queue, 0) : -1; } \
  RavStatus Queue##_removeX(Queue* queue, Value value) { return removeValue(queue, value); }
// NOLINTEND(bugprone-macro-parentheses)

DEFINE_INTEGER_QUEUE(PriorityQueueInt32, int32_t)
DEFINE_INTEGER_QUEUE(PriorityQueueInt64, int64_t)
