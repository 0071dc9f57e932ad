/*
 * Keeps elements in one growing and shrinking array. Insertion and erasure shift elements and
 * leave the change of size to ArrayList_resize, which destroys surplus elements, moves the rest to
 * a better array if needed, and constructs the new ones. Slots below `size` are thus constructed
 * and the others raw, and element addresses last only until the next change of size.
 */
#include "foundation/containers/array_list.h"

using namespace qf;

namespace {

/// The array shrinks only when it is this many times too large, so that a size that goes back and
/// forth does not reallocate each time.
constexpr int64_t kShrinkFactor = 4;

/// Moves the elements to an array that suits `size`, if the arena has one.
void reallocateFor(ArrayList& list, int32_t size) {
  const int64_t capacity = capacityAbove(size, list.minCapacity);
  if (capacity == list.capacity) return;
  const Elements elements = elementsOf(list);
  uint8_t* const data = elements.allocateArray(list.env, capacity);
  // The list is still whole here. A failed shrink does no harm, and ArrayList_resize notices a
  // failed growth by the capacity.
  if (!data) return;
  elements.relocate(data, list.data, list.size);
  release(list.env, list.data);
  list.data = data;
  list.capacity = static_cast<int32_t>(capacity);
}

}  // namespace

Status qf::growByOne(ArrayList& list, const void*& incoming) {
  // Measured before the resize, which may release the array that `incoming` points into.
  const ptrdiff_t offset = elementsOf(list).offsetWithin(list.data, list.size, incoming);
  RETURN_IF_FAILED(ArrayList_resize(&list, list.size + 1));
  if (offset >= 0) incoming = list.data + offset;
  return RAV_OK;
}

RavStatus construct_ArrayList(ArrayList* list, Env* env, int32_t elementSize) {
  *list = {env, nullptr, 0, 0, kDefaultMinCapacity, elementSize, defaultFunctions(env)};
  return RAV_OK;
}

RavStatus destruct_ArrayList(ArrayList* list) {
  ArrayList_clear(list);
  *list = {};
  return RAV_OK;
}

// Gives the array back as well, whereas a resize to 0 can keep one of the minimum capacity.
RavStatus ArrayList_clear(ArrayList* list) {
  elementsOf(*list).destruct(list->data, list->size);
  release(list->env, list->data);
  list->size = list->capacity = 0;
  return RAV_OK;
}

RavStatus ArrayList_init(ArrayList* list) { return ArrayList_clear(list); }
RavStatus ArrayList_recycle(ArrayList* list) { return ArrayList_clear(list); }

RavStatus ArrayList_setElementFunc(ArrayList* list, void* context, ElementConstruct construct,
                                   ElementDestruct destruct, ElementCopy copy) {
  return setFunctions(list->functions, {context, construct, destruct, copy});
}

RavStatus ArrayList_resize(ArrayList* list, int32_t size) {
  if (size < 0) return RAV_INVALID_ARGUMENT;
  const Elements elements = elementsOf(*list);
  // Surplus elements go first, so that a move to a smaller array carries only the survivors.
  if (size < list->size) {
    elements.destruct(elementAt(*list, size), list->size - size);
    list->size = size;
  }
  // With capacity 16 and a minimum of 4, size 4 keeps the array, since 16 is not above 4 * 4,
  // while size 3 moves it to one of 4.
  if (list->capacity < size || list->capacity > kShrinkFactor * size) reallocateFor(*list, size);
  if (list->capacity < size) return RAV_OUT_OF_MEMORY;
  elements.construct(elementAt(*list, list->size), size - list->size);
  list->size = size;
  return RAV_OK;
}

RavStatus ArrayList_add(ArrayList* list, const void* element) {
  return ArrayList_insert(list, list->size, element);
}

RavStatus ArrayList_insert(ArrayList* list, int32_t index, const void* element) {
  if (index < 0 || index > list->size) return RAV_INVALID_ARGUMENT;
  const int32_t following = list->size - index;
  RETURN_IF_FAILED(growByOne(*list, element));
  const Elements elements = elementsOf(*list);
  uint8_t* const slot = elementAt(*list, index);
  if (elements.functions.copy) {
    // Back to front, because Elements::copy runs front to back and would overwrite each element
    // before it had been moved. The last target is the slot that growByOne constructed.
    for (int32_t i = following; i > 0; --i) {
      elements.copy(elements.at(slot, i), elements.at(slot, i - 1));
    }
  } else {
    elements.copy(elements.at(slot, 1), slot, following);
  }
  // One of the list's own elements may just have moved up.
  if (const ptrdiff_t offset = elements.offsetWithin(slot, following, element); offset >= 0) {
    element = elements.at(slot, 1) + offset;
  }
  elements.copy(slot, element);
  return RAV_OK;
}

RavStatus ArrayList_erase(ArrayList* list, int32_t index) {
  if (index < 0 || index >= list->size) return RAV_INVALID_ARGUMENT;
  // Moving down suits the front-to-back order. The last element is left over, and the resize
  // destroys it.
  elementsOf(*list).copy(elementAt(*list, index), elementAt(*list, index + 1),
                         list->size - index - 1);
  return ArrayList_resize(list, list->size - 1);
}

RavStatus ArrayList_copy(ArrayList* destination, const ArrayList* source) {
  if (elementsOf(*destination) != elementsOf(*source)) return RAV_INVALID_ARGUMENT;
  // Working on a copy of the record keeps the destination intact if memory runs out: that happens
  // only when growing, before any element is touched.
  ArrayList resized = *destination;
  resized.minCapacity = source->minCapacity;
  RETURN_IF_FAILED(ArrayList_resize(&resized, source->size));
  *destination = resized;
  elementsOf(*source).copy(destination->data, source->data, source->size);
  return RAV_OK;
}
