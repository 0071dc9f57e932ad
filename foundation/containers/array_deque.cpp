/*
 * Keeps a double-ended queue in a circular array. `head` and `tail` are positions rather than
 * slots: the size is their difference, and slotOf folds a position past the end back to the front.
 * Between calls `head` stays below the capacity, or at 0 without an array, so one subtraction is
 * enough to fold. Both insertions make room first, and both removals leave the array at its size.
 */
#include "foundation/containers/elements.h"
#include "quietframe/foundation/array_list.h"

using namespace qf;

namespace {

/// Positions stay below twice the capacity.
uint8_t* slotOf(const ArrayDeque& deque, int32_t position) {
  return elementsOf(deque).at(deque.data,
                              position < deque.capacity ? position : position - deque.capacity);
}

bool isEmpty(const ArrayDeque& deque) { return deque.head == deque.tail; }

/// Grows a full deque; the elements keep their positions. If `incoming` points into one of them,
/// it moves along.
Status makeRoom(ArrayDeque& deque, const void*& incoming) {
  // An empty deque without an array counts as full, 0 - 0 being no less than 0, so the first
  // insertion allocates here.
  if (deque.tail - deque.head < deque.capacity) return RAV_OK;
  const Elements elements = elementsOf(deque);
  const int64_t capacity = capacityAbove(deque.capacity, deque.minCapacity);
  ArrayDeque grown = deque;
  grown.data = elements.allocateArray(deque.env, capacity);
  if (!grown.data) return RAV_OUT_OF_MEMORY;
  grown.capacity = static_cast<int32_t>(capacity);
  // A wrapped run unrolls by itself. With capacity 4, head 3 and tail 7, positions 4 to 6 lie in
  // slots 0 to 2; in the new array of 8 they lie in slots 4 to 6.
  for (int32_t position = deque.head; position < deque.tail; ++position) {
    uint8_t* const from = slotOf(deque, position);
    uint8_t* const to = slotOf(grown, position);
    elements.relocate(to, from, 1);
    if (const ptrdiff_t offset = elements.offsetWithin(from, 1, incoming); offset >= 0) {
      incoming = to + offset;
    }
  }
  release(deque.env, deque.data);
  deque = grown;
  return RAV_OK;
}

void shiftPositions(ArrayDeque& deque, int32_t distance) {
  deque.head += distance;
  deque.tail += distance;
}

}  // namespace

RavStatus construct_ArrayDeque(ArrayDeque* deque, Env* env, int32_t elementSize) {
  *deque = {env, nullptr, 0, 0, 0, kDefaultMinCapacity, elementSize, defaultFunctions(env)};
  return RAV_OK;
}

RavStatus destruct_ArrayDeque(ArrayDeque* deque) {
  ArrayDeque_clear(deque);
  *deque = {};
  return RAV_OK;
}

RavStatus ArrayDeque_clear(ArrayDeque* deque) {
  while (!isEmpty(*deque)) ArrayDeque_popFirst(deque);
  release(deque->env, deque->data);
  deque->head = deque->tail = deque->capacity = 0;
  return RAV_OK;
}

RavStatus ArrayDeque_init(ArrayDeque* deque) { return ArrayDeque_clear(deque); }
RavStatus ArrayDeque_recycle(ArrayDeque* deque) { return ArrayDeque_clear(deque); }

RavStatus ArrayDeque_setElementFunc(ArrayDeque* deque, void* context, ElementConstruct construct,
                                    ElementDestruct destruct, ElementCopy copy) {
  return setFunctions(deque->functions, {context, construct, destruct, copy});
}

RavStatus ArrayDeque_addFirst(ArrayDeque* deque, const void* element) {
  RETURN_IF_FAILED(makeRoom(*deque, element));
  // Makes room below position 0. With capacity 4, head 0 and tail 2 become 4 and 6, and the new
  // element goes to position 3, the last slot. This has to follow makeRoom, which may change the
  // capacity.
  if (deque->head == 0) shiftPositions(*deque, deque->capacity);
  elementsOf(*deque).constructCopy(slotOf(*deque, --deque->head), element);
  return RAV_OK;
}

RavStatus ArrayDeque_addLast(ArrayDeque* deque, const void* element) {
  RETURN_IF_FAILED(makeRoom(*deque, element));
  elementsOf(*deque).constructCopy(slotOf(*deque, deque->tail++), element);
  return RAV_OK;
}

// The pointer leads into the array, so it holds only until the deque next grows or is cleared.
void* ArrayDeque_getFirst(const ArrayDeque* deque) {
  return isEmpty(*deque) ? nullptr : slotOf(*deque, deque->head);
}

void* ArrayDeque_getLast(const ArrayDeque* deque) {
  return isEmpty(*deque) ? nullptr : slotOf(*deque, deque->tail - 1);
}

RavStatus ArrayDeque_popFirst(ArrayDeque* deque) {
  if (isEmpty(*deque)) return RAV_INVALID_STATE;
  elementsOf(*deque).destruct(slotOf(*deque, deque->head++));
  // Brings `head` back below the capacity. With capacity 4, head 4 and tail 5 become 0 and 1,
  // which name the same slots.
  if (deque->head == deque->capacity) shiftPositions(*deque, -deque->capacity);
  return RAV_OK;
}

RavStatus ArrayDeque_popLast(ArrayDeque* deque) {
  if (isEmpty(*deque)) return RAV_INVALID_STATE;
  elementsOf(*deque).destruct(slotOf(*deque, --deque->tail));
  return RAV_OK;
}

RavStatus ArrayDeque_copy(ArrayDeque* destination, const ArrayDeque* source) {
  const Elements elements = elementsOf(*source);
  if (elementsOf(*destination) != elements) return RAV_INVALID_ARGUMENT;
  if (destination == source) return RAV_OK;
  // The new array is obtained before the destination is cleared, so running out of memory leaves
  // the destination as it was.
  uint8_t* data = nullptr;
  if (source->capacity > 0) {
    data = elements.allocateArray(destination->env, source->capacity);
    if (!data) return RAV_OUT_OF_MEMORY;
  }
  ArrayDeque_clear(destination);
  destination->data = data;
  destination->capacity = source->capacity;
  destination->minCapacity = source->minCapacity;
  // Clearing has set the destination's positions to 0, so the copy starts at slot 0 however the
  // source is wrapped.
  for (int32_t position = source->head; position < source->tail; ++position) {
    elements.constructCopy(slotOf(*destination, destination->tail++), slotOf(*source, position));
  }
  return RAV_OK;
}
