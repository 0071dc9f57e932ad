// The element that follows a tree's node in memory, and the copy of a whole tree.
#pragma once

#include "foundation/containers/elements.h"
#include "quietframe/foundation/tree.h"

namespace qf {

inline uint8_t* elementOf(RedBlackTreeNode* node) {
  return node ? reinterpret_cast<uint8_t*>(node + 1) : nullptr;
}

/// Fills an empty tree with the shape, colours and elements of `source`, through its own element
/// functions. It is empty again when memory runs out.
Status copyNodes(RedBlackTree& destination, const RedBlackTree& source);

}  // namespace qf
