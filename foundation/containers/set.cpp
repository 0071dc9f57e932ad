#include <algorithm>

#include "foundation/containers/binary_tree.h"
#include "foundation/containers/factory.h"
#include "quietframe/foundation/set_and_list.h"

using namespace qf;
using tree::Side;

namespace {

int32_t heightOf(const SetNode* node) { return node ? node->height : 0; }

void updateHeight(SetNode* node) {
  if (node) node->height = 1 + std::max(heightOf(node->left), heightOf(node->right));
}

/// The child or inner grandchild that has to take the place of a lopsided node, or null. Between
/// grandchildren of equal height the two sides choose differently.
SetNode* pivotOf(const SetNode* node) {
  SetNode* const left = node->left;
  SetNode* const right = node->right;
  if (right && heightOf(left) + 1 < right->height) {
    return right->left && heightOf(right->left) >= heightOf(right->right) ? right->left : right;
  }
  if (left && heightOf(right) + 1 < left->height) {
    return heightOf(left->right) > heightOf(left->left) ? left->right : left;
  }
  return nullptr;
}

/// Climbs until a node keeps its height. After an erase that can be too early, which costs some
/// balance but never the order.
void rebalanceFrom(Set& set, SetNode* node) {
  while (node) {
    const int32_t oldHeight = node->height;
    SetNode* const parent = node->parent;
    updateHeight(node);
    if (SetNode* const pivot = pivotOf(node)) {
      if (pivot->parent != node) tree::rotateUp(set.root, pivot);
      tree::rotateUp(set.root, pivot);
      updateHeight(pivot->left);
      updateHeight(pivot->right);
      updateHeight(pivot);
    }
    if (node->height == oldHeight) return;
    node = parent;
  }
}

tree::Place<SetNode> find(const Set& set, intptr_t value) {
  return tree::search(set.root,
                      [&](const SetNode* node) { return set.compare(value, node->value); });
}

}  // namespace

RavStatus construct_SetFactory(Factory* factory, Env* env) {
  return construct_Factory(factory, env);
}

RavStatus construct_Set(Set* set, Env* env) {
  *set = {};
  return construct_Container(&set->container, env);
}

RavStatus Set_clear(Set* set) {
  while (SetNode* const front = Set_getFront(set)) Set_erase(set, front);
  return RAV_OK;
}

RavStatus Set_recycle(Set* set) {
  Set_clear(set);
  return Container_recycle(&set->container);
}

RavStatus destruct_Set(Set* set) {
  Set_recycle(set);
  *set = {};
  return RAV_OK;
}

SetNode* Set_insert(Set* set, intptr_t value) {
  const auto place = find(*set, value);
  if (place.node) {
    place.node->value = value;
    return place.node;
  }
  auto* const node = takeNode<SetNode>(set->container);
  if (!node) return nullptr;
  *node = {value, 0, nullptr, nullptr, nullptr};
  place.fill(set->root, node);
  rebalanceFrom(*set, node);
  ++set->count;
  return node;
}

SetNode* Set_find(const Set* set, intptr_t value) { return find(*set, value).node; }

RavStatus Set_erase(Set* set, SetNode* node) {
  const auto removal = tree::unlink(set->root, node, Side::kRight);
  rebalanceFrom(*set, removal.shortened);
  rebalanceFrom(*set, removal.replacement);
  --set->count;
  return Factory_free(set->container.factory, node);
}

SetNode* Set_getFront(const Set* set) { return tree::outermost(set->root, Side::kLeft); }

SetNode* SetIterator_getNext(const SetNode* node) { return tree::successor(node); }
