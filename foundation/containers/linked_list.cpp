#include "quietframe/foundation/linked_list.h"

#include <cstddef>

#include "foundation/containers/array_list.h"
#include "foundation/math/integer.h"
#include "foundation/memory/unaligned.h"

using namespace qf;

namespace {

constexpr int32_t kNone = -1;

/// Precedes the element in each slot, and is only as aligned as the element size leaves it.
struct Header {
  const LinkedList* list;
  int32_t index;  ///< kNone while the slot is free; its element is then not constructed.
  int32_t next;
  int32_t previous;
};

Elements valuesOf(const LinkedList& list) {
  return {list.elementSize, {list.env, list.construct, list.destruct, list.copy}};
}

uint8_t* valueIn(void* slot) { return static_cast<uint8_t*>(slot) + sizeof(Header); }

Header headerOf(const LinkedList& list, int32_t index) {
  return loadUnaligned<Header>(elementAt(list.nodes, index));
}

// The element functions of the node array. It copies only to relocate, so always onto a free slot.

Status constructSlot(void* slot, void* list) {
  storeUnaligned(slot, Header{static_cast<LinkedList*>(list), kNone, kNone, kNone});
  return RAV_OK;
}

Status destructSlot(void* slot) {
  const auto header = loadUnaligned<Header>(slot);
  return header.index == kNone ? RAV_OK : valuesOf(*header.list).destruct(valueIn(slot));
}

Status copySlot(void* to, const void* from) {
  const auto header = loadUnaligned<Header>(from);
  storeUnaligned(to, header);
  if (header.index == kNone) return RAV_OK;
  return valuesOf(*header.list)
      .constructCopy(valueIn(to), static_cast<const uint8_t*>(from) + sizeof header);
}

// The list is a ring through kNone, whose two links are the ends.

int32_t nextOf(const LinkedList& list, int32_t index) {
  if (!list.ends) return kNone;
  return index == kNone ? list.ends->first : headerOf(list, index).next;
}

int32_t previousOf(const LinkedList& list, int32_t index) {
  if (!list.ends) return kNone;
  return index == kNone ? list.ends->last : headerOf(list, index).previous;
}

void join(LinkedList& list, int32_t left, int32_t right) {
  const auto link = [&](int32_t index, size_t field, int32_t& end) -> void* {
    return index == kNone ? static_cast<void*>(&end) : elementAt(list.nodes, index) + field;
  };
  storeUnaligned(link(left, offsetof(Header, next), list.ends->first), right);
  storeUnaligned(link(right, offsetof(Header, previous), list.ends->last), left);
}

Status insertBefore(LinkedList& list, int32_t successor, const void* element) {
  if (!list.ends) return RAV_INVALID_STATE;
  int32_t index = list.nodes.size;
  if (const void* const freed = ArrayDeque_getFirst(&list.freeSlots)) {
    index = loadUnaligned<int32_t>(freed);
    ArrayDeque_popFirst(&list.freeSlots);
  } else {
    RETURN_IF_FAILED(growByOne(list.nodes, element));
  }
  uint8_t* const slot = elementAt(list.nodes, index);
  storeUnaligned(slot, Header{&list, index, kNone, kNone});
  valuesOf(list).constructCopy(valueIn(slot), element);
  join(list, previousOf(list, successor), index);
  join(list, index, successor);
  ++list.count;
  return RAV_OK;
}

}  // namespace

RavStatus construct_LinkedList(LinkedList* list, Env* env, int32_t elementSize) {
  *list = {};
  list->env = env;
  list->elementSize = elementSize;
  // An impossible size gives a negative one, for which no slot can be allocated.
  const int32_t slotSize = elementSize < 0 ? -1 : wrappingAdd(elementSize, sizeof(Header));
  construct_ArrayList(&list->nodes, env, slotSize);
  ArrayList_setElementFunc(&list->nodes, list, constructSlot, destructSlot, copySlot);
  return construct_ArrayDeque(&list->freeSlots, env, sizeof(int32_t));
}

RavStatus destruct_LinkedList(LinkedList* list) {
  LinkedList_recycle(list);
  *list = {};
  return RAV_OK;
}

RavStatus LinkedList_init(LinkedList* list) {
  LinkedList_recycle(list);
  list->ends = allocate<LinkedListEnds>(list->env, 1);
  if (!list->ends) return RAV_OUT_OF_MEMORY;
  *list->ends = {kNone, kNone};
  return RAV_OK;
}

RavStatus LinkedList_clear(LinkedList* list) { return LinkedList_init(list); }

RavStatus LinkedList_recycle(LinkedList* list) {
  ArrayList_clear(&list->nodes);
  ArrayDeque_clear(&list->freeSlots);
  release(list->env, list->ends);
  list->count = 0;
  return LinkedList_setElementFunc(list, nullptr, nullptr, nullptr, nullptr);
}

RavStatus LinkedList_setElementFunc(LinkedList* list, void* /*context*/, ElementConstruct construct,
                                    ElementDestruct destruct, ElementCopy copy) {
  list->construct = construct;
  list->destruct = destruct;
  list->copy = copy;
  return RAV_OK;
}

RavStatus LinkedList_add(LinkedList* list, const void* element) {
  return insertBefore(*list, kNone, element);
}

RavStatus LinkedList_insert(LinkedList* list, const LinkedListIterator* iterator,
                            const void* element) {
  return insertBefore(*list, iterator->index, element);
}

RavStatus LinkedList_erase(LinkedList* list, LinkedListIterator* iterator) {
  const int32_t index = iterator->index;
  if (index == kNone) return RAV_INVALID_STATE;
  const Header header = headerOf(*list, index);
  join(*list, header.previous, header.next);
  --list->count;
  iterator->index = header.previous;

  uint8_t* const slot = elementAt(list->nodes, index);
  const Status status = destructSlot(slot);
  constructSlot(slot, list);
  return status | ArrayDeque_addLast(&list->freeSlots, &index);
}

RavStatus LinkedList_toArray(const LinkedList* list, void* array) {
  if (list->count == 0) return RAV_INVALID_STATE;
  if (!array) return RAV_INVALID_ARGUMENT;
  const Elements values = valuesOf(*list);
  int32_t index = kNone;
  for (int32_t i = 0; i < list->count; ++i) {
    index = nextOf(*list, index);
    values.copy(values.at(array, i), valueIn(elementAt(list->nodes, index)));
  }
  return RAV_OK;
}

RavStatus LinkedList_first(LinkedList* list, LinkedListIterator* iterator) {
  if (!iterator) return RAV_INVALID_ARGUMENT;
  *iterator = {list, kNone};
  return RAV_OK;
}

RavStatus LinkedList_last(LinkedList* list, LinkedListIterator* iterator) {
  return LinkedList_first(list, iterator);
}

int32_t LinkedListIterator_hasNext(const LinkedListIterator* iterator) {
  return nextOf(*iterator->list, iterator->index) != kNone;
}

int32_t LinkedListIterator_hasPrev(const LinkedListIterator* iterator) {
  return previousOf(*iterator->list, iterator->index) != kNone;
}

void* LinkedListIterator_next(LinkedListIterator* iterator) {
  const int32_t next = nextOf(*iterator->list, iterator->index);
  if (next == kNone) return nullptr;
  iterator->index = next;
  return valueIn(elementAt(iterator->list->nodes, next));
}
