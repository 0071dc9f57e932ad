/** Ordered containers of fixed-size elements over a red-black tree; see element.h.
 *
 *  An element stays where it is until it is removed, and an iterator is valid until the element
 *  that it would return next is removed. The statuses of the element functions are ORed into the
 *  result, and the operation takes place all the same. RAV_OUT_OF_MEMORY leaves a container as it
 *  was, except that a failed copy leaves its destination empty. */
#ifndef QUIETFRAME_FOUNDATION_TREE_H
#define QUIETFRAME_FOUNDATION_TREE_H

#include "quietframe/foundation/element.h"
#include "quietframe/foundation/env.h"

RAV_BEGIN_DECLS

/* RedBlackTree */

/** The element follows the node directly, at `node + 1`. */
typedef struct RedBlackTreeNode {
  struct RedBlackTreeNode* parent;
  struct RedBlackTreeNode* left;
  struct RedBlackTreeNode* right;
  int32_t red;
} RedBlackTreeNode;

typedef struct RedBlackTree {
  Env* env;
  int32_t count;
  RedBlackTreeNode* root;
  int32_t elementSize;
  ElementFunctions functions;
  ElementCompare compare; /**< Called with the key first. */
} RedBlackTree;

typedef struct RedBlackTreeIterator {
  const RedBlackTree* tree;
  RedBlackTreeNode* next;
} RedBlackTreeIterator;

RavStatus construct_RedBlackTree(RedBlackTree* tree, Env* env, int32_t elementSize)
    RAV_EXPORT(construct_RedBlackTree);
/** These four destruct and free every element; the functions stay. */
RavStatus RedBlackTree_clear(RedBlackTree* tree) RAV_EXPORT(RedBlackTree_clear);
RavStatus RedBlackTree_init(RedBlackTree* tree) RAV_EXPORT(RedBlackTree_init);
RavStatus RedBlackTree_recycle(RedBlackTree* tree) RAV_EXPORT(RedBlackTree_recycle);
RavStatus destruct_RedBlackTree(RedBlackTree* tree) RAV_EXPORT(destruct_RedBlackTree);
RavStatus RedBlackTree_setElementFunc(RedBlackTree* tree, void* context, ElementConstruct construct,
                                      ElementDestruct destruct, ElementCopy copy,
                                      ElementCompare compare)
    RAV_EXPORT(RedBlackTree_setElementFunc);

/** The element that equals the key, or NULL. */
void* RedBlackTree_get(const RedBlackTree* tree, const void* key) RAV_EXPORT(RedBlackTree_get);
/** An equal element that is already there is overwritten if `replace` is not 0, and else kept. */
RavStatus RedBlackTree_insert(RedBlackTree* tree, const void* element, int32_t replace)
    RAV_EXPORT(RedBlackTree_insert);
/** RAV_INVALID_ARGUMENT when no element equals the key. */
RavStatus RedBlackTree_delete(RedBlackTree* tree, const void* key) RAV_EXPORT(RedBlackTree_delete);
/** The destination also takes the source's element size, context and functions. */
RavStatus RedBlackTree_copy(RedBlackTree* destination, const RedBlackTree* source)
    RAV_EXPORT(RedBlackTree_copy);
/** Does nothing: the library has no text output. */
RavStatus RedBlackTree_print(const RedBlackTree* tree) RAV_EXPORT(RedBlackTree_print);

/** Starts a walk in ascending order. */
RavStatus RedBlackTree_iterator(const RedBlackTree* tree, RedBlackTreeIterator* iterator)
    RAV_EXPORT(RedBlackTree_iterator);
int32_t RedBlackTreeIterator_hasNext(const RedBlackTreeIterator* iterator)
    RAV_EXPORT(RedBlackTreeIterator_hasNext);
/** The next node (not its element), or NULL. */
RedBlackTreeNode* RedBlackTreeIterator_next(RedBlackTreeIterator* iterator)
    RAV_EXPORT(RedBlackTreeIterator_next);

/* TreeSet: the tree's operations under the names of a set. */

typedef struct TreeSet {
  void* reserved;
  RedBlackTree tree;
} TreeSet;

typedef RedBlackTreeIterator TreeSetIterator;

RavStatus construct_TreeSet(TreeSet* set, Env* env, int32_t elementSize)
    RAV_EXPORT(construct_TreeSet);
RavStatus destruct_TreeSet(TreeSet* set) RAV_EXPORT(destruct_TreeSet);
/** These three remove every element. */
RavStatus TreeSet_clear(TreeSet* set) RAV_EXPORT(TreeSet_clear);
RavStatus TreeSet_init(TreeSet* set) RAV_EXPORT(TreeSet_init);
RavStatus TreeSet_recycle(TreeSet* set) RAV_EXPORT(TreeSet_recycle);
RavStatus TreeSet_setElementFunc(TreeSet* set, void* context, ElementConstruct construct,
                                 ElementDestruct destruct, ElementCopy copy, ElementCompare compare)
    RAV_EXPORT(TreeSet_setElementFunc);

/** Keeps an equal element that is already there, and returns RAV_OK. */
RavStatus TreeSet_add(TreeSet* set, const void* element) RAV_EXPORT(TreeSet_add);
int32_t TreeSet_contains(const TreeSet* set, const void* key) RAV_EXPORT(TreeSet_contains);
/** RAV_INVALID_ARGUMENT when no element equals the key. */
RavStatus TreeSet_remove(TreeSet* set, const void* key) RAV_EXPORT(TreeSet_remove);
RavStatus TreeSet_copy(TreeSet* destination, const TreeSet* source) RAV_EXPORT(TreeSet_copy);

RavStatus TreeSet_iterator(const TreeSet* set, TreeSetIterator* iterator)
    RAV_EXPORT(TreeSet_iterator);
int32_t TreeSetIterator_hasNext(const TreeSetIterator* iterator)
    RAV_EXPORT(TreeSetIterator_hasNext);
/** The next element, or NULL. */
void* TreeSetIterator_next(TreeSetIterator* iterator) RAV_EXPORT(TreeSetIterator_next);

/* TreeMap */

/** `tree.count` may be read. The record must not be moved: its entries point back to it. Even a
 *  look-up writes to the map, since keys pass through its scratch entries. */
typedef struct TreeMap {
  RedBlackTree tree;
  int32_t keySize;
  ElementFunctions keyFunctions;
  ElementCompare keyCompare;
  int32_t valueSize;
  ElementFunctions valueFunctions;
  void* reserved;
  uint8_t* probeBuffer;
  uint8_t* entryBuffer;
} TreeMap;

typedef struct TreeMapIterator {
  RedBlackTreeIterator entries;
  const TreeMap* map;
} TreeMapIterator;

RavStatus construct_TreeMap(TreeMap* map, Env* env, int32_t keySize, int32_t valueSize)
    RAV_EXPORT(construct_TreeMap);
RavStatus destruct_TreeMap(TreeMap* map) RAV_EXPORT(destruct_TreeMap);
/** Allocates the scratch entries, which otherwise the first put, get or remove does. */
RavStatus TreeMap_init(TreeMap* map) RAV_EXPORT(TreeMap_init);
RavStatus TreeMap_clear(TreeMap* map) RAV_EXPORT(TreeMap_clear);
/** Clears and, unless a destruct function failed, frees the scratch entries. */
RavStatus TreeMap_recycle(TreeMap* map) RAV_EXPORT(TreeMap_recycle);
RavStatus TreeMap_setKeyFunc(TreeMap* map, void* context, ElementConstruct construct,
                             ElementDestruct destruct, ElementCopy copy, ElementCompare compare)
    RAV_EXPORT(TreeMap_setKeyFunc);
RavStatus TreeMap_setValueFunc(TreeMap* map, void* context, ElementConstruct construct,
                               ElementDestruct destruct, ElementCopy copy)
    RAV_EXPORT(TreeMap_setValueFunc);

/** An entry with an equal key is overwritten, key and value. */
RavStatus TreeMap_put(TreeMap* map, const void* key, const void* value) RAV_EXPORT(TreeMap_put);
/** The stored value; NULL when there is none, or no memory for the scratch entries. */
void* TreeMap_get(TreeMap* map, const void* key) RAV_EXPORT(TreeMap_get);
/** RAV_INVALID_ARGUMENT when the key is absent. */
RavStatus TreeMap_remove(TreeMap* map, const void* key) RAV_EXPORT(TreeMap_remove);
/** The destination also takes the source's contexts and functions. RAV_INVALID_ARGUMENT, with
 *  nothing changed, unless their key sizes and their value sizes are the same. */
RavStatus TreeMap_copy(TreeMap* destination, const TreeMap* source) RAV_EXPORT(TreeMap_copy);

RavStatus TreeMap_iterator(const TreeMap* map, TreeMapIterator* iterator)
    RAV_EXPORT(TreeMap_iterator);
int32_t TreeMapIterator_hasNext(const TreeMapIterator* iterator)
    RAV_EXPORT(TreeMapIterator_hasNext);
/** Points at the next entry's key and value. At the end: two NULLs and RAV_INVALID_STATE. */
RavStatus TreeMapIterator_next(TreeMapIterator* iterator, void** key, void** value)
    RAV_EXPORT(TreeMapIterator_next);

RAV_END_DECLS

#endif
