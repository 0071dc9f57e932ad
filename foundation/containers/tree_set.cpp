#include "foundation/containers/red_black_tree.h"

using namespace qf;

RavStatus construct_TreeSet(TreeSet* set, Env* env, int32_t elementSize) {
  set->reserved = nullptr;
  return construct_RedBlackTree(&set->tree, env, elementSize);
}

RavStatus destruct_TreeSet(TreeSet* set) {
  const Status status = TreeSet_clear(set);
  *set = {};
  return status;
}

RavStatus TreeSet_clear(TreeSet* set) { return RedBlackTree_clear(&set->tree); }
RavStatus TreeSet_init(TreeSet* set) { return TreeSet_clear(set); }
RavStatus TreeSet_recycle(TreeSet* set) { return TreeSet_clear(set); }

RavStatus TreeSet_setElementFunc(TreeSet* set, void* context, ElementConstruct construct,
                                 ElementDestruct destruct, ElementCopy copy,
                                 ElementCompare compare) {
  return RedBlackTree_setElementFunc(&set->tree, context, construct, destruct, copy, compare);
}

RavStatus TreeSet_add(TreeSet* set, const void* element) {
  return RedBlackTree_insert(&set->tree, element, /*replace=*/0);
}

int32_t TreeSet_contains(const TreeSet* set, const void* key) {
  return RedBlackTree_get(&set->tree, key) != nullptr;
}

RavStatus TreeSet_remove(TreeSet* set, const void* key) {
  return RedBlackTree_delete(&set->tree, key);
}

RavStatus TreeSet_copy(TreeSet* destination, const TreeSet* source) {
  return RedBlackTree_copy(&destination->tree, &source->tree);
}

RavStatus TreeSet_iterator(const TreeSet* set, TreeSetIterator* iterator) {
  return RedBlackTree_iterator(&set->tree, iterator);
}

int32_t TreeSetIterator_hasNext(const TreeSetIterator* iterator) {
  return RedBlackTreeIterator_hasNext(iterator);
}

void* TreeSetIterator_next(TreeSetIterator* iterator) {
  return elementOf(RedBlackTreeIterator_next(iterator));
}
