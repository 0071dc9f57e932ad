/** A growable array and a growable ring of fixed-size elements; see element.h.
 *
 *  Storage grows to the next power of two, which moves the elements. An operation that cannot grow
 *  it returns RAV_OUT_OF_MEMORY and changes nothing. The element to add may be one of the
 *  container's own. */
#ifndef QUIETFRAME_FOUNDATION_ARRAY_LIST_H
#define QUIETFRAME_FOUNDATION_ARRAY_LIST_H

#include "quietframe/foundation/element.h"
#include "quietframe/foundation/env.h"

RAV_BEGIN_DECLS

/** Element i is at `data + i * elementSize`, where callers read and write it. */
typedef struct ArrayList {
  Env* env;
  uint8_t* data;
  int32_t size;
  int32_t capacity;
  int32_t minCapacity; /**< At first 4. */
  int32_t elementSize;
  ElementFunctions functions;
} ArrayList;

RavStatus construct_ArrayList(ArrayList* list, Env* env, int32_t elementSize)
    RAV_EXPORT(construct_ArrayList);
RavStatus destruct_ArrayList(ArrayList* list) RAV_EXPORT(destruct_ArrayList);
/** These three destruct the elements and free the array; the functions stay. */
RavStatus ArrayList_clear(ArrayList* list) RAV_EXPORT(ArrayList_clear);
RavStatus ArrayList_init(ArrayList* list) RAV_EXPORT(ArrayList_init);
RavStatus ArrayList_recycle(ArrayList* list) RAV_EXPORT(ArrayList_recycle);
RavStatus ArrayList_setElementFunc(ArrayList* list, void* context, ElementConstruct construct,
                                   ElementDestruct destruct, ElementCopy copy)
    RAV_EXPORT(ArrayList_setElementFunc);

/** Constructs or destructs elements at the end. The array shrinks, if the arena allows, when less
 *  than a quarter of it is used. RAV_INVALID_ARGUMENT for a negative size. */
RavStatus ArrayList_resize(ArrayList* list, int32_t size) RAV_EXPORT(ArrayList_resize);
RavStatus ArrayList_add(ArrayList* list, const void* element) RAV_EXPORT(ArrayList_add);
/** RAV_INVALID_ARGUMENT unless 0 <= index <= size. */
RavStatus ArrayList_insert(ArrayList* list, int32_t index, const void* element)
    RAV_EXPORT(ArrayList_insert);
/** RAV_INVALID_ARGUMENT unless 0 <= index < size. */
RavStatus ArrayList_erase(ArrayList* list, int32_t index) RAV_EXPORT(ArrayList_erase);
/** Copies the elements and the minimum capacity. RAV_INVALID_ARGUMENT unless the element sizes, the
 *  functions and their contexts are the same. */
RavStatus ArrayList_copy(ArrayList* destination, const ArrayList* source)
    RAV_EXPORT(ArrayList_copy);

/** Holds `tail - head` elements; position p is in slot p modulo the capacity. It never shrinks. */
typedef struct ArrayDeque {
  Env* env;
  uint8_t* data;
  int32_t head; /**< Below the capacity. */
  int32_t tail;
  int32_t capacity;
  int32_t minCapacity; /**< At first 4. */
  int32_t elementSize;
  ElementFunctions functions;
} ArrayDeque;

RavStatus construct_ArrayDeque(ArrayDeque* deque, Env* env, int32_t elementSize)
    RAV_EXPORT(construct_ArrayDeque);
RavStatus destruct_ArrayDeque(ArrayDeque* deque) RAV_EXPORT(destruct_ArrayDeque);
/** These three destruct the elements and free the slots; the functions stay. */
RavStatus ArrayDeque_clear(ArrayDeque* deque) RAV_EXPORT(ArrayDeque_clear);
RavStatus ArrayDeque_init(ArrayDeque* deque) RAV_EXPORT(ArrayDeque_init);
RavStatus ArrayDeque_recycle(ArrayDeque* deque) RAV_EXPORT(ArrayDeque_recycle);
RavStatus ArrayDeque_setElementFunc(ArrayDeque* deque, void* context, ElementConstruct construct,
                                    ElementDestruct destruct, ElementCopy copy)
    RAV_EXPORT(ArrayDeque_setElementFunc);

RavStatus ArrayDeque_addFirst(ArrayDeque* deque, const void* element)
    RAV_EXPORT(ArrayDeque_addFirst);
RavStatus ArrayDeque_addLast(ArrayDeque* deque, const void* element) RAV_EXPORT(ArrayDeque_addLast);
/** The element, valid until the next addition; NULL when the deque is empty. */
void* ArrayDeque_getFirst(const ArrayDeque* deque) RAV_EXPORT(ArrayDeque_getFirst);
void* ArrayDeque_getLast(const ArrayDeque* deque) RAV_EXPORT(ArrayDeque_getLast);
/** RAV_INVALID_STATE when the deque is empty. */
RavStatus ArrayDeque_popFirst(ArrayDeque* deque) RAV_EXPORT(ArrayDeque_popFirst);
RavStatus ArrayDeque_popLast(ArrayDeque* deque) RAV_EXPORT(ArrayDeque_popLast);
/** As ArrayList_copy; the destination also takes the source's capacity. */
RavStatus ArrayDeque_copy(ArrayDeque* destination, const ArrayDeque* source)
    RAV_EXPORT(ArrayDeque_copy);

RAV_END_DECLS

#endif
