/** A doubly linked list of fixed-size elements; see element.h. Its nodes share one array and are
 *  linked by index, so iterators survive additions although element pointers do not. */
#ifndef QUIETFRAME_FOUNDATION_LINKED_LIST_H
#define QUIETFRAME_FOUNDATION_LINKED_LIST_H

#include "quietframe/foundation/array_list.h"

RAV_BEGIN_DECLS

typedef struct LinkedListEnds {
  int32_t first;
  int32_t last;
} LinkedListEnds;

/** `count` may be read. The record must not be moved: its nodes point back to it. */
typedef struct LinkedList {
  Env* env;
  int32_t count;
  ArrayList nodes;
  ArrayDeque freeSlots;
  LinkedListEnds* ends;
  int32_t elementSize;
  ElementConstruct construct;
  ElementDestruct destruct;
  ElementCopy copy;
} LinkedList;

typedef struct LinkedListIterator {
  LinkedList* list;
  int32_t index; /**< -1 is both before the first element and after the last. */
} LinkedListIterator;

RavStatus construct_LinkedList(LinkedList* list, Env* env, int32_t elementSize)
    RAV_EXPORT(construct_LinkedList);
RavStatus destruct_LinkedList(LinkedList* list) RAV_EXPORT(destruct_LinkedList);
/** These two empty the list, make it ready for use and forget the element functions.
 *  RAV_OUT_OF_MEMORY. */
RavStatus LinkedList_init(LinkedList* list) RAV_EXPORT(LinkedList_init);
RavStatus LinkedList_clear(LinkedList* list) RAV_EXPORT(LinkedList_clear);
/** The same, but the list holds no memory afterwards and needs another init. */
RavStatus LinkedList_recycle(LinkedList* list) RAV_EXPORT(LinkedList_recycle);
/** Call it after init. `context` is not used: `construct` receives the list's Env. */
RavStatus LinkedList_setElementFunc(LinkedList* list, void* context, ElementConstruct construct,
                                    ElementDestruct destruct, ElementCopy copy)
    RAV_EXPORT(LinkedList_setElementFunc);

/** Appends. RAV_INVALID_STATE before init; RAV_OUT_OF_MEMORY changes nothing. */
RavStatus LinkedList_add(LinkedList* list, const void* element) RAV_EXPORT(LinkedList_add);
/** The same, but before the iterator's element, if it is on one. */
RavStatus LinkedList_insert(LinkedList* list, const LinkedListIterator* iterator,
                            const void* element) RAV_EXPORT(LinkedList_insert);
/** Removes the iterator's element and moves the iterator to the one before. RAV_INVALID_STATE when
 *  it is on none. The element is gone even when its destruct function fails or, with
 *  RAV_OUT_OF_MEMORY, when its slot cannot be noted for reuse. */
RavStatus LinkedList_erase(LinkedList* list, LinkedListIterator* iterator)
    RAV_EXPORT(LinkedList_erase);
/** Copies the elements, in order, onto `count` constructed ones. RAV_INVALID_STATE for an empty
 *  list, RAV_INVALID_ARGUMENT for a null array. */
RavStatus LinkedList_toArray(const LinkedList* list, void* array) RAV_EXPORT(LinkedList_toArray);

/** Both place the iterator at -1. RAV_INVALID_ARGUMENT for a null iterator. */
RavStatus LinkedList_first(LinkedList* list, LinkedListIterator* iterator)
    RAV_EXPORT(LinkedList_first);
RavStatus LinkedList_last(LinkedList* list, LinkedListIterator* iterator)
    RAV_EXPORT(LinkedList_last);
int32_t LinkedListIterator_hasNext(const LinkedListIterator* iterator)
    RAV_EXPORT(LinkedListIterator_hasNext);
int32_t LinkedListIterator_hasPrev(const LinkedListIterator* iterator)
    RAV_EXPORT(LinkedListIterator_hasPrev);
/** Moves to the next element and returns it, or stays and returns NULL. */
void* LinkedListIterator_next(LinkedListIterator* iterator) RAV_EXPORT(LinkedListIterator_next);

RAV_END_DECLS

#endif
