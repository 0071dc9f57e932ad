/** How the containers that store elements by value treat them.
 *
 *  A slot is constructed when it comes into use, copied into any number of times, and destructed
 *  when it goes out of use. So a copy is an assignment, and an element moves by construct, copy and
 *  destruct. Without the functions a new slot keeps the bytes it has and elements are copied as
 *  bytes. A setter replaces every function, NULL restoring the default, but the context only when
 *  it is not NULL. Only the trees and LinkedList_erase pass the functions' statuses on.
 *
 *  No container takes a lock, and none accepts a null record unless it says so. */
#ifndef QUIETFRAME_FOUNDATION_ELEMENT_H
#define QUIETFRAME_FOUNDATION_ELEMENT_H

#include "quietframe/base.h"

RAV_BEGIN_DECLS

typedef RavStatus (*ElementConstruct)(void* element, void* context);
typedef RavStatus (*ElementDestruct)(void* element);
typedef RavStatus (*ElementCopy)(void* destination, const void* source);

/** Negative, zero or positive as `a` orders before, with or after `b`. The default compares the
 *  first 32-bit words as signed numbers; an element of fewer than four bytes is zero-extended. */
typedef int32_t (*ElementCompare)(const void* a, const void* b);

typedef struct ElementFunctions {
  void* context; /**< At first the container's Env. */
  ElementConstruct construct;
  ElementDestruct destruct;
  ElementCopy copy;
} ElementFunctions;

RAV_END_DECLS

#endif
