#include "foundation/containers/red_black_tree.h"

#include <utility>

#include "foundation/containers/binary_tree.h"

using namespace qf;
using tree::child;
using tree::opposite;
using tree::rotateUp;
using tree::Side;
using tree::sideOf;

namespace {

using Node = RedBlackTreeNode;

/// After each element. They count in the arena sizes that callers plan with.
constexpr int kSpareBytes = 4;
constexpr int32_t kMinElementBytes = 4;

bool isRed(const Node* node) { return node && node->red; }

tree::Place<Node> find(const RedBlackTree& self, const void* key) {
  const Elements elements = elementsOf(self);
  return tree::search(
      self.root, [&](Node* node) { return elements.compare(self.compare, key, elementOf(node)); });
}

/// A red, counted node without links, or null. The element functions report to `status`.
Node* makeNode(RedBlackTree& self, const void* element, Status& status) {
  if (self.elementSize < 0) return nullptr;
  const int64_t bytes =
      int64_t{sizeof(Node)} + std::max(self.elementSize, kMinElementBytes) + kSpareBytes;
  auto* const node = reinterpret_cast<Node*>(allocate<uint8_t>(self.env, bytes));
  if (!node) return nullptr;
  *node = {nullptr, nullptr, nullptr, true};
  status |= elementsOf(self).constructCopy(elementOf(node), element);
  ++self.count;
  return node;
}

Status freeNode(RedBlackTree& self, Node* node) {
  const Status status = elementsOf(self).destruct(elementOf(node));
  release(self.env, node);
  --self.count;
  return status;
}

Status freeSubtree(RedBlackTree& self, Node* node) {
  if (!node) return RAV_OK;
  Status status = freeSubtree(self, node->left);
  status |= freeSubtree(self, node->right);
  return status | freeNode(self, node);
}

/// False when memory ran out; what was copied until then is linked in.
bool copySubtree(RedBlackTree& self, const tree::Place<Node>& place, Node* original,
                 Status& status) {
  if (!original) return true;
  Node* const node = makeNode(self, elementOf(original), status);
  if (!node) return false;
  node->red = original->red;
  place.fill(self.root, node);
  return copySubtree(self, {nullptr, node, Side::kLeft}, original->left, status) &&
         copySubtree(self, {nullptr, node, Side::kRight}, original->right, status);
}

/// Lifts a node above its parent, and the two exchange their colours.
void rotateAndRecolour(Node*& root, Node* node) {
  std::swap(node->red, node->parent->red);
  rotateUp(root, node);
}

/// Restores the rule that no red node has a red parent.
void repairAfterInsert(Node*& root, Node* node) {
  while (isRed(node->parent)) {
    Node* parent = node->parent;
    Node* const grandparent = parent->parent;
    Node* const uncle = child(grandparent, opposite(sideOf(parent)));
    if (!isRed(uncle)) {
      if (sideOf(node) != sideOf(parent)) {
        rotateUp(root, node);
        parent = node;
      }
      rotateAndRecolour(root, parent);
      break;
    }
    parent->red = uncle->red = false;
    grandparent->red = true;
    node = grandparent;
  }
  root->red = false;
}

/// The paths through one side of `parent` have lost a black node.
void repairAfterDelete(Node*& root, Node* parent, Side side) {
  Node* node = parent ? child(parent, side) : root;
  while (parent && !isRed(node)) {
    const Side far = opposite(side);
    if (isRed(child(parent, far))) rotateAndRecolour(root, child(parent, far));
    Node* sibling = child(parent, far);
    if (isRed(sibling->left) || isRed(sibling->right)) {
      if (!isRed(child(sibling, far))) {
        sibling = child(sibling, side);
        rotateAndRecolour(root, sibling);
      }
      rotateAndRecolour(root, sibling);
      child(sibling, far)->red = false;
      return;
    }
    sibling->red = true;
    node = std::exchange(parent, parent->parent);
    if (parent) side = sideOf(node);
  }
  if (node) node->red = false;
}

}  // namespace

Status qf::copyNodes(RedBlackTree& destination, const RedBlackTree& source) {
  Status status = RAV_OK;
  if (copySubtree(destination, {}, source.root, status)) return status;
  return status | RedBlackTree_clear(&destination) | RAV_OUT_OF_MEMORY;
}

RavStatus construct_RedBlackTree(RedBlackTree* tree, Env* env, int32_t elementSize) {
  *tree = {env, 0, nullptr, elementSize, defaultFunctions(env), nullptr};
  return RAV_OK;
}

RavStatus RedBlackTree_clear(RedBlackTree* tree) {
  return freeSubtree(*tree, std::exchange(tree->root, nullptr));
}

RavStatus RedBlackTree_init(RedBlackTree* tree) { return RedBlackTree_clear(tree); }
RavStatus RedBlackTree_recycle(RedBlackTree* tree) { return RedBlackTree_clear(tree); }
RavStatus destruct_RedBlackTree(RedBlackTree* tree) { return RedBlackTree_clear(tree); }

RavStatus RedBlackTree_setElementFunc(RedBlackTree* tree, void* context, ElementConstruct construct,
                                      ElementDestruct destruct, ElementCopy copy,
                                      ElementCompare compare) {
  tree->compare = compare;
  return setFunctions(tree->functions, {context, construct, destruct, copy});
}

void* RedBlackTree_get(const RedBlackTree* tree, const void* key) {
  return elementOf(find(*tree, key).node);
}

RavStatus RedBlackTree_insert(RedBlackTree* tree, const void* element, int32_t replace) {
  const auto place = find(*tree, element);
  if (place.node) return replace ? elementsOf(*tree).copy(elementOf(place.node), element) : RAV_OK;
  Status status = RAV_OK;
  Node* const node = makeNode(*tree, element, status);
  if (!node) return RAV_OUT_OF_MEMORY;
  place.fill(tree->root, node);
  repairAfterInsert(tree->root, node);
  return status;
}

RavStatus RedBlackTree_delete(RedBlackTree* tree, const void* key) {
  Node* const node = find(*tree, key).node;
  if (!node) return RAV_INVALID_ARGUMENT;
  const auto removal = qf::tree::unlink(tree->root, node, Side::kLeft);
  // A predecessor takes over the colour with the place, so it is its own colour that goes.
  if (node->left && node->right) std::swap(node->red, removal.replacement->red);
  if (!node->red) repairAfterDelete(tree->root, removal.shortened, removal.side);
  return freeNode(*tree, node);
}

RavStatus RedBlackTree_copy(RedBlackTree* destination, const RedBlackTree* source) {
  if (destination == source) return RAV_OK;
  const Status status = RedBlackTree_clear(destination);
  destination->elementSize = source->elementSize;
  destination->functions = source->functions;
  destination->compare = source->compare;
  return status | copyNodes(*destination, *source);
}

RavStatus RedBlackTree_print(const RedBlackTree* /*tree*/) { return RAV_OK; }

RavStatus RedBlackTree_iterator(const RedBlackTree* tree, RedBlackTreeIterator* iterator) {
  *iterator = {tree, qf::tree::outermost(tree->root, Side::kLeft)};
  return RAV_OK;
}

int32_t RedBlackTreeIterator_hasNext(const RedBlackTreeIterator* iterator) {
  return iterator->next != nullptr;
}

RedBlackTreeNode* RedBlackTreeIterator_next(RedBlackTreeIterator* iterator) {
  Node* const node = iterator->next;
  if (node) iterator->next = tree::successor(node);
  return node;
}
