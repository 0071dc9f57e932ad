/** An ordered set and a doubly linked list of integers or pointers.
 *
 *  Both need a factory, through Container_init or Container_setFactory on their `container`, whose
 *  nodes are at least as large as theirs. An insert that gets no node returns NULL and changes
 *  nothing. A node stays where it is until it is erased. */
#ifndef QUIETFRAME_FOUNDATION_SET_AND_LIST_H
#define QUIETFRAME_FOUNDATION_SET_AND_LIST_H

#include "quietframe/foundation/factory.h"

RAV_BEGIN_DECLS

/* Set: an AVL tree. Erasing keeps the order, but may leave it less strictly balanced. */

typedef struct SetNode {
  intptr_t value;
  int32_t height;
  struct SetNode* parent;
  struct SetNode* left;
  struct SetNode* right;
} SetNode;

typedef struct Set {
  Container container;
  /** -1, 0 or 1 as `a` orders before, with or after `b`. The owner sets it after construction. */
  int32_t (*compare)(intptr_t a, intptr_t b);
  SetNode* root;
  int32_t count;
} Set;

/** The same as construct_Factory. */
RavStatus construct_SetFactory(Factory* factory, Env* env) RAV_EXPORT(construct_SetFactory);
RavStatus construct_Set(Set* set, Env* env) RAV_EXPORT(construct_Set);
/** Erases every node. */
RavStatus Set_clear(Set* set) RAV_EXPORT(Set_clear);
/** Both also give up the factory. */
RavStatus Set_recycle(Set* set) RAV_EXPORT(Set_recycle);
RavStatus destruct_Set(Set* set) RAV_EXPORT(destruct_Set);

/** The node that holds the value now. One with an equal value is overwritten. */
SetNode* Set_insert(Set* set, intptr_t value) RAV_EXPORT(Set_insert);
/** The node with an equal value, or NULL. */
SetNode* Set_find(const Set* set, intptr_t value) RAV_EXPORT(Set_find);
/** `node` must be in the set. */
RavStatus Set_erase(Set* set, SetNode* node) RAV_EXPORT(Set_erase);
/** The node with the smallest value, and the one with the next larger; NULL when there is none. */
SetNode* Set_getFront(const Set* set) RAV_EXPORT(Set_getFront);
SetNode* SetIterator_getNext(const SetNode* node) RAV_EXPORT(SetIterator_getNext);

/* List */

typedef struct ListNode {
  intptr_t value;
  struct ListNode* previous;
  struct ListNode* next;
} ListNode;

typedef struct List {
  Container container;
  ListNode* head;
  ListNode* tail;
  int32_t count;
} List;

/** The same as construct_Factory. */
RavStatus construct_ListFactory(Factory* factory, Env* env) RAV_EXPORT(construct_ListFactory);
RavStatus construct_List(List* list, Env* env) RAV_EXPORT(construct_List);
/** Erases every node. */
RavStatus List_clear(List* list) RAV_EXPORT(List_clear);
/** Both also give up the factory. */
RavStatus List_recycle(List* list) RAV_EXPORT(List_recycle);
RavStatus destruct_List(List* list) RAV_EXPORT(destruct_List);

/** Returns a new node in front of `before`, or at the end when that is NULL. */
ListNode* List_insert(List* list, intptr_t value, ListNode* before) RAV_EXPORT(List_insert);
/** `node` must be in the list. */
RavStatus List_erase(List* list, ListNode* node) RAV_EXPORT(List_erase);
/** The first node with that value, or NULL. */
ListNode* List_find(const List* list, intptr_t value) RAV_EXPORT(List_find);
/** Exchanges the contents of two lists, which must share one factory. */
RavStatus List_swap(List* a, List* b) RAV_EXPORT(List_swap);

RAV_END_DECLS

#endif
