// The queue of Michael and Scott. The head is a dummy node; the tail may lag one node behind, and
// whoever finds it so moves it on.
#include <algorithm>

#include "foundation/concurrent/tagged_index.h"
#include "foundation/memory/allocate.h"

using namespace qf;
using tagged::indexOf;
using tagged::kNone;
using tagged::swing;

namespace {

/// A node's one link serves the queue and the stack of free nodes in turn. Its counter runs on
/// through both, so that a late offer cannot attach to a node that has been reused.
struct NodeLinks {
  uint32_t* next;

  int32_t get(int32_t node) const { return indexOf(atomicLoad(next[node])); }
  void set(int32_t node, int32_t target) const {
    atomically(next[node]).store(tagged::make(target, atomicLoad(next[node])));
  }
};

/// The value 0 marks the dummy. kNone when all nodes are in use.
int32_t takeNode(ConcurrentLinkedQueue& queue, uint32_t value) {
  const NodeLinks links{queue.next};
  const int32_t node = tagged::pop(queue.freeHead, links);
  if (node != kNone) {
    atomically(queue.values[node]).store(value);
    links.set(node, kNone);
  }
  return node;
}

}  // namespace

int32_t ConcurrentLinkedQueue_getBufferSize(int32_t capacity) {
  return tagged::isValidCapacity(capacity) ? 2 * (capacity + 1) * int{sizeof(uint32_t)} : -1;
}

RavStatus construct_ConcurrentLinkedQueue(ConcurrentLinkedQueue* queue, Env* env) {
  if (!queue) return RAV_INVALID_ARGUMENT;
  *queue = {};
  queue->env = env;
  return RAV_OK;
}

RavStatus ConcurrentLinkedQueue_init(ConcurrentLinkedQueue* queue, int32_t capacity) {
  if (!tagged::isValidCapacity(capacity)) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(ConcurrentLinkedQueue_recycle(queue));
  const int32_t nodes = capacity + 1;
  queue->capacity = capacity;
  queue->array = allocateZeroed<uint32_t>(queue->env, 2 * nodes);
  if (!queue->array) return RAV_OUT_OF_MEMORY;
  queue->values = queue->array;
  queue->next = queue->array + nodes;
  tagged::fill(queue->freeHead, NodeLinks{queue->next}, nodes);
  queue->head = queue->tail = tagged::make(takeNode(*queue, 0), 0);
  return RAV_OK;
}

RavStatus ConcurrentLinkedQueue_recycle(ConcurrentLinkedQueue* queue) {
  if (!queue) return RAV_INVALID_ARGUMENT;
  release(queue->env, queue->array);
  return construct_ConcurrentLinkedQueue(queue, queue->env);
}

RavStatus destruct_ConcurrentLinkedQueue(ConcurrentLinkedQueue* queue) {
  RETURN_IF_FAILED(ConcurrentLinkedQueue_recycle(queue));
  *queue = {};
  return RAV_OK;
}

int32_t ConcurrentLinkedQueue_getCapacity(const ConcurrentLinkedQueue* queue) {
  return queue ? queue->capacity : -1;
}

int32_t ConcurrentLinkedQueue_size(const ConcurrentLinkedQueue* queue) {
  // A poll can count a value out before its offer has counted it in.
  return queue ? std::max(atomicLoad(queue->size), 0) : -1;
}

int32_t ConcurrentLinkedQueue_offer(ConcurrentLinkedQueue* queue, uint32_t value) {
  if (!queue || !queue->array || value == 0) return 0;
  const int32_t node = takeNode(*queue, value);
  if (node == kNone) return 0;
  for (;;) {
    const uint32_t tail = atomicLoad(queue->tail);
    uint32_t& link = queue->next[indexOf(tail)];
    const uint32_t next = atomicLoad(link);
    if (tail != atomicLoad(queue->tail)) continue;
    if (indexOf(next) != kNone) {
      swing(queue->tail, tail, indexOf(next));
    } else if (swing(link, next, node)) {
      ++atomically(queue->size);
      swing(queue->tail, tail, node);
      return 1;
    }
  }
}

uint32_t ConcurrentLinkedQueue_poll(ConcurrentLinkedQueue* queue) {
  if (!queue || !queue->array) return 0;
  const NodeLinks links{queue->next};
  for (;;) {
    const uint32_t head = atomicLoad(queue->head);
    const uint32_t tail = atomicLoad(queue->tail);
    const int32_t first = links.get(indexOf(head));
    if (head != atomicLoad(queue->head)) continue;
    if (first == kNone) return 0;
    if (indexOf(head) == indexOf(tail)) {
      swing(queue->tail, tail, first);
      continue;
    }
    // Read before the head moves: from then on another poll may free the node.
    const uint32_t value = atomicLoad(queue->values[first]);
    if (swing(queue->head, head, first)) {
      --atomically(queue->size);
      tagged::push(queue->freeHead, links, indexOf(head));
      return value;
    }
  }
}
