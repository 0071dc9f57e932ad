#include <utility>

#include "foundation/containers/factory.h"
#include "quietframe/foundation/set_and_list.h"

using namespace qf;

namespace {

/// Makes two nodes neighbours. Null stands for the end of the list on that side.
void join(List& list, ListNode* left, ListNode* right) {
  (left ? left->next : list.head) = right;
  (right ? right->previous : list.tail) = left;
}

}  // namespace

RavStatus construct_ListFactory(Factory* factory, Env* env) {
  return construct_Factory(factory, env);
}

RavStatus construct_List(List* list, Env* env) {
  *list = {};
  return construct_Container(&list->container, env);
}

RavStatus List_clear(List* list) {
  while (list->head) List_erase(list, list->head);
  return RAV_OK;
}

RavStatus List_recycle(List* list) {
  List_clear(list);
  return Container_recycle(&list->container);
}

RavStatus destruct_List(List* list) {
  List_recycle(list);
  *list = {};
  return RAV_OK;
}

ListNode* List_insert(List* list, intptr_t value, ListNode* before) {
  auto* const node = takeNode<ListNode>(list->container);
  if (!node) return nullptr;
  node->value = value;
  join(*list, before ? before->previous : list->tail, node);
  join(*list, node, before);
  ++list->count;
  return node;
}

RavStatus List_erase(List* list, ListNode* node) {
  join(*list, node->previous, node->next);
  --list->count;
  return Factory_free(list->container.factory, node);
}

ListNode* List_find(const List* list, intptr_t value) {
  ListNode* node = list->head;
  while (node && node->value != value) node = node->next;
  return node;
}

RavStatus List_swap(List* a, List* b) {
  std::swap(a->head, b->head);
  std::swap(a->tail, b->tail);
  std::swap(a->count, b->count);
  return RAV_OK;
}
