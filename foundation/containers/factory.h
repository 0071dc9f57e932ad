// The nodes that a container takes from its factory.
#pragma once

#include "quietframe/foundation/factory.h"

namespace qf {

/// Null without a factory that has a node, and a large enough one.
template <class Node>
Node* takeNode(const Container& container) {
  Factory* const factory = container.factory;
  if (!factory || factory->nodeSize < int{sizeof(Node)}) return nullptr;
  return static_cast<Node*>(Factory_alloc(factory));
}

}  // namespace qf
