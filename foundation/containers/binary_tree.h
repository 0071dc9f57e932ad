// The links of a search tree, for any node with `parent`, `left` and `right`. Whatever has a mirror
// image takes a Side.
#pragma once

namespace qf::tree {

enum class Side { kLeft, kRight };

constexpr Side opposite(Side side) { return side == Side::kLeft ? Side::kRight : Side::kLeft; }

template <class Node>
Node*& child(Node* node, Side side) {
  return side == Side::kLeft ? node->left : node->right;
}

/// On which side of its parent a node hangs.
template <class Node>
Side sideOf(const Node* node) {
  return node->parent->left == node ? Side::kLeft : Side::kRight;
}

/// `node` may be null.
template <class Node>
void attach(Node* parent, Side side, Node* node) {
  child(parent, side) = node;
  if (node) node->parent = parent;
}

/// Hangs `replacement`, which may be null, where `node` hangs. The links of `node` stay.
template <class Node>
void replace(Node*& root, const Node* node, Node* replacement) {
  (node->parent ? child(node->parent, sideOf(node)) : root) = replacement;
  if (replacement) replacement->parent = node->parent;
}

/// The rotation that lifts a node above its parent.
template <class Node>
void rotateUp(Node*& root, Node* node) {
  Node* const parent = node->parent;
  const Side side = sideOf(node);
  replace(root, parent, node);
  attach(parent, side, child(node, opposite(side)));
  attach(node, opposite(side), parent);
}

/// The first or the last node of a subtree; null for an empty one.
template <class Node>
Node* outermost(Node* node, Side side) {
  while (node && child(node, side)) node = child(node, side);
  return node;
}

template <class Node>
Node* successor(const Node* node) {
  if (node->right) return outermost(node->right, Side::kLeft);
  while (node->parent && sideOf(node) == Side::kRight) node = node->parent;
  return node->parent;
}

/// Where a search ends: at a node, or at the empty place where the key belongs.
template <class Node>
struct Place {
  Node* node;
  Node* parent;
  Side side;

  void fill(Node*& root, Node* leaf) const {
    (parent ? child(parent, side) : root) = leaf;
    leaf->parent = parent;
  }
};

/// `compareKeyWith(node)` is negative when the key orders before the node.
template <class Node, class Compare>
Place<Node> search(Node* root, Compare compareKeyWith) {
  Place<Node> place{root, nullptr, Side::kLeft};
  while (place.node) {
    const int order = compareKeyWith(place.node);
    if (order == 0) break;
    const Side side = order < 0 ? Side::kLeft : Side::kRight;
    place = {child(place.node, side), place.node, side};
  }
  return place;
}

/// What taking a node out has done.
template <class Node>
struct Removal {
  Node* replacement;  ///< Hangs where the node hung; may be null.
  Node* shortened;    ///< The lowest node that lost a descendant; null above the root.
  Side side;          ///< On which side it lost it.
};

/// Takes a node out and moves no contents. One with two children gives way to its neighbour in
/// order on `heirSide`.
template <class Node>
Removal<Node> unlink(Node*& root, Node* node, Side heirSide) {
  if (!node->left || !node->right) {
    const Removal<Node> removal{node->left ? node->left : node->right, node->parent,
                                node->parent ? sideOf(node) : Side::kLeft};
    replace(root, node, removal.replacement);
    return removal;
  }
  const Side otherSide = opposite(heirSide);
  Node* const heir = outermost(child(node, heirSide), otherSide);
  Removal<Node> removal{heir, heir, heirSide};
  if (heir->parent != node) {
    removal = {heir, heir->parent, otherSide};
    attach(heir->parent, otherSide, child(heir, heirSide));
    attach(heir, heirSide, child(node, heirSide));
  }
  attach(heir, otherSide, child(node, otherSide));
  replace(root, node, heir);
  return removal;
}

}  // namespace qf::tree
